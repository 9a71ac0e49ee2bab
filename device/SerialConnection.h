#pragma once

// A device connection over a serial port: "COM3", "COM3:9600,8N1", or on
// Linux a device path with the same settings suffix ("/dev/ttyUSB0:9600"),
// also a path elsewhere that links to a device ("/home/lab/rig/nimb").
// The port runs in a thread of its own (BlockingSerialPort), so reads and
// writes may block this thread while the port keeps receiving.

#include "device/DeviceConnection.h"

class BlockingSerialPort;

class SerialConnection : public DeviceConnection
{
    Q_OBJECT

public:
    // Whether create makes a serial connection for address: it begins with
    // "COM" in any letter case, or it is a file system path (outside
    // Windows, one that begins with "/"); open refuses a path that names
    // no character device.
    static bool isSerialAddress(const QString& address);

    // The port name is the address up to its first colon, upper-cased for
    // COM ports (a path keeps its case); the settings after the colon apply
    // when they parse, else the line starts at 57600,8N1.
    explicit SerialConnection(const QString& address, QObject* parent = nullptr);
    ~SerialConnection() override;

    int open() override;
    void close() override;
    bool isOpen() override;
    // A negative timeoutMs waits without limit. A closed port simply yields
    // nothing, so its reads time out.
    int read(QByteArray& out, int maxBytes, int timeoutMs) override;
    int write(const QByteArray& data) override;
    // Always drains what arrives within 20 ms afterwards (bytes sent at the
    // old settings), also when the settings were already in force.
    void setSerialConfig(const SerialConfig& config) override;
    bool hasEnded() override;

protected:
    void onAbort() override;
    void onLogCommsChanged() override;

private:
    BlockingSerialPort* m_port = nullptr;
};
