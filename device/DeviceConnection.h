#pragma once

// The byte transport under every device protocol: open, close, a blocking
// read with a time-out, a blocking write, serial reconfiguration, an abort
// flag any thread may set, and two signals. Two transports exist: a serial
// port (addresses that begin with "COM" in any letter case, or Linux paths:
// "/dev/..." and links to devices) and a TCP socket (every other address,
// "host:port").
//
// A connection lives in its device port's thread and every call but abort
// is made there. Results are the status codes of the core library: open
// gives 0, 80 "Failed to connect", 84 "Port is busy", 85 "Address not
// found" or, for a path that is no serial line, 22 "Unsupported"; reads give the byte count, 0 on a time-out and -1 on
// failure; writes give the byte count or -1. The reason for a failure reaches only the application log, and only while
// logComms is on.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>

// Line settings of a serial connection. The numbers are those of Qt's serial
// port: parity 0 none, 2 even, 3 odd, 4 space, 5 mark; stop bits 1 one, 2 two,
// 3 one and a half. A baud rate of 0 marks a connection that is not serial.
struct SerialConfig {
    int baud = 0;
    int dataBits = 8;
    int parity = 0;
    int stopBits = 1;

    friend bool operator==(const SerialConfig&, const SerialConfig&) = default;
};

class DeviceConnection : public QObject
{
    Q_OBJECT

public:
    // The status codes open gives on failure.
    static constexpr int FailedToConnect = 80;
    static constexpr int PortIsBusy = 84;
    static constexpr int AddressNotFound = 85;
    // A path that names something other than a serial line.
    static constexpr int NotASerialPort = 22;

    // A serial connection for an address that begins with "COM" (any letter
    // case) or is a path ("/dev/...", outside Windows any that begins with
    // "/"), a TCP connection for any other. Never fails: a bad address shows
    // only when it is opened.
    static DeviceConnection* create(const QString& address, QObject* parent = nullptr);

    // Fills config from the settings after a serial address's port name:
    // "COM4:9600" gives 9600,8N1, "COM4:9600,7E2" 9600,7E2, "/dev/ttyUSB0:
    // 19200,8O1" 19200,8O1. The port name must be "COM" and digits (any
    // case) or a "/dev/" path, the baud a decimal number above 0, and the
    // frame after a comma exactly three characters (data bits 7 or else 8;
    // "O" odd, "E" even, else none; stop bits 2 or else 1). False, with
    // config untouched, for anything else (a bare "COM3" too).
    static bool parseSerialAddress(const QString& address, SerialConfig& config);

    // "COM3:57600,8N1": port name, baud, data bits, parity letter ("N" none,
    // "O" odd, "E" every other) and stop bits.
    static QString serialDisplayName(const QString& portName, const SerialConfig& config);

    ~DeviceConnection() override;

    // Serial: the port name (COM ports upper-cased). TCP: the address given.
    QString address() const { return m_address; }
    // Serial: as serialDisplayName. TCP: the address.
    QString displayName() const { return m_displayName; }
    // Serial: the line settings in force (57600,8N1 at first). TCP: 0,8N1.
    SerialConfig serialConfig() const { return m_serialConfig; }

    virtual int open() = 0;
    // Harmless on a closed connection. Clears the abort flag.
    virtual void close() = 0;
    virtual bool isOpen() = 0;
    // Clears out, then reads at most maxBytes. Bytes already received come
    // back at once; otherwise the call waits up to timeoutMs for the first
    // ones (not at all for 0; serial: without limit when negative). Never
    // waits to fill maxBytes.
    virtual int read(QByteArray& out, int maxBytes, int timeoutMs) = 0;
    // Blocks until every byte has been handed to the transport.
    virtual int write(const QByteArray& data) = 0;
    // Serial only: reconfigures the line, open or not. On success
    // serialConfig and displayName follow; on a refused setting both stay
    // (callers compare serialConfig with what they asked for).
    virtual void setSerialConfig(const SerialConfig& config);
    // Whether the line ended by itself since it was opened, as resourceLost
    // told: nothing will come over it any more. False again once it is
    // closed or opened. The base: a line that never ends by itself.
    virtual bool hasEnded();

    // Traffic and failure lines in the application log; off at first.
    bool logComms() const { return m_logComms; }
    void setLogComms(bool on);
    // While on, traffic lines carry the byte count instead of the bytes
    // (logins, passwords); what goes over the wire is the same.
    bool isSensitive() const { return m_sensitive; }
    void setSensitive(bool on) { m_sensitive = on; }

    // Makes reads and writes fail until the next close or open, also one
    // blocked right now. Any thread.
    void abort();
    bool isAborted() const { return m_aborted.load(); }

    // Sends a last command on an aborted, still open connection (a device
    // port shutting down). Does nothing unless the connection is open and
    // aborted, and while another forceWrite runs.
    void forceWrite(const QByteArray& data);

signals:
    // Bytes have arrived: call read. Queued, in the connection's thread.
    void readyRead();
    // The line ended by itself: the serial device vanished (an unplugged
    // adapter, the far end of a pty gone), or the TCP peer closed or reset
    // the connection. Queued, in the connection's thread.
    void resourceLost();

protected:
    explicit DeviceConnection(QObject* parent);

    // Whether the abort flag stops reads and writes now (not while
    // forceWrite runs).
    bool stoppedByAbort() const { return m_aborted.load() && !m_forcing; }
    bool isForcing() const { return m_forcing; }
    // For a wait in another thread that ends when the flag is set.
    const std::atomic<bool>* abortFlag() const { return &m_aborted; }
    void clearAbort() { m_aborted.store(false); }
    // For the serial connection: wakes a read blocked in another thread.
    virtual void onAbort() {}
    virtual void onLogCommsChanged() {}

    // One line in the application log while logComms is on.
    void logLine(const QString& line) const;
    // "<verb> '<escaped bytes>'<suffix>", or "<verb> <n> bytes<suffix>" in
    // sensitive mode.
    void logTraffic(const char* verb, const QByteArray& bytes, const char* suffix = "") const;

    QString m_address;
    QString m_displayName;
    SerialConfig m_serialConfig;

private:
    bool m_logComms = false;
    bool m_sensitive = false;
    bool m_forcing = false;
    std::atomic<bool> m_aborted{false};
};
