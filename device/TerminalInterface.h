#pragma once

// The raw terminal: the device protocol of a line the user opens "in
// terminal mode". It speaks no protocol. Raw commands go to the line as
// they are (in pieces of half a second of line time); every byte received
// goes into a ring for scripts and out as bytesRead for the terminal view.
// Meta commands read and drain that ring, change the serial settings and
// send files with XMODEM or as plain bytes. Its four read-only parameters
// report the serial settings.
//
// Everything runs in the port's thread, the receive handler included, so
// the ring needs no lock. A running "sendFile" blocks that thread; the
// XMODEM sender reads the line itself meanwhile.

#include "device/DeviceConnection.h"
#include "device/DeviceInterface.h"
#include "device/ReceiveRing.h"

#include <QByteArray>
#include <QString>

#include <functional>

struct DeviceCreators;

class TerminalInterface : public DeviceInterface
{
    Q_OBJECT

public:
    // The baud rates "setSerial" accepts.
    static const QList<int>& supportedBauds();

    // What a running "sendFile" tells the user: that it began (with its
    // name), its state texts, its progress from 0 to 1 and its result. The
    // device port shows them as its operation "sendFile", which does not
    // block the port; without a listener the transfer runs unreported.
    struct TransferReport {
        std::function<void(const QString& name)> began;
        std::function<void(const QString& state)> state;
        std::function<void(double fraction)> progress;
        std::function<void(const kest::Value& result)> finished;
    };

    TerminalInterface(QSharedPointer<ValueTable> values, DeviceConnection* connection, QObject* parent = nullptr);
    ~TerminalInterface() override;

    // Writes the command bytes as they are (the arguments are ignored): the
    // number of bytes written, or the error 5 "Write error", also logged.
    kest::Value command(const QByteArray& command, const QList<QByteArray>& arguments) override;
    // Publishes all four parameters; the group is ignored. The terminal has
    // no poll timer: polls come only when asked for.
    void poll(const QString& group) override;
    // Nothing is writable: the current value of a known parameter, null for
    // any other name.
    kest::Value setValue(const QString& name, const kest::Value& value) override;
    // Sets the record ("Terminal", type "terminal", no telemetry), defines
    // the four parameters from the line's settings and starts receiving.
    // Always true.
    bool initialize() override;

    void setTransferReport(TransferReport report) { m_report = std::move(report); }

    // The bytes waiting in the ring.
    int bufferedBytes() const { return m_ring.count(); }

private:
    // The "sendFile" job as the user sees it, reported through m_report.
    class TransferOperation;

    kest::Value drain(const QList<QVariant>& arguments);
    kest::Value read(const QList<QVariant>& arguments);
    kest::Value sendFile(const QList<QVariant>& arguments);
    kest::Value setSerial(const QList<QVariant>& arguments);

    // Everything received since the last call: into the ring, through the
    // echo filter, out as one bytesRead.
    void onReadyRead();
    // Writes data in pieces of half a second of line time; the count
    // written, or the negative result of the piece that failed.
    int writeToLine(const QByteArray& data);
    bool localEchoOn() const;
    // Takes off the start of received what the device echoed of our own
    // writes, as far as it matches.
    void filterEcho(QByteArray& received);

    kest::Value sendWithXModem(const QByteArray& data, bool use1K, TransferOperation& operation);
    kest::Value sendBinary(const QByteArray& data, TransferOperation& operation);
    // Sets the four parameters (parity as its upper-case name) and, with
    // publish, publishes the changed ones.
    void storeSerialParameters(int baud, int dataBits, const QString& parity, int stopBits, bool publish);

    QByteArray m_pendingEcho; // written with local echo on, not echoed back yet
    ReceiveRing m_ring;
    TransferReport m_report;
};

// Makes the table build a TerminalInterface for a line detected as a
// terminal.
void registerTerminalCreator(DeviceCreators& creators);
