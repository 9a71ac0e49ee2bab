// The terminal's "sendFile": a file read whole (with the firmware reader's
// size bound) goes out with XMODEM, XMODEM-1K, or as plain bytes paced at
// one second of line time per chunk.

#include "device/TerminalInterface.h"

#include "core/value/Status.h"
#include "device/TerminalArguments.h"
#include "device/XModem.h"

#include <algorithm>

// The transfer as a scoped job: it begins when made, and its end is
// reported exactly once, as success when the job leaves without a result.
class TerminalInterface::TransferOperation
{
public:
    TransferOperation(const TransferReport& report, const QString& name) : m_report(report)
    {
        if (m_report.began)
            m_report.began(name);
    }
    ~TransferOperation() { finish(kest::Value(true)); }
    TransferOperation(const TransferOperation&) = delete;
    TransferOperation& operator=(const TransferOperation&) = delete;

    void setState(const QString& text)
    {
        if (!m_finished && m_report.state)
            m_report.state(text);
    }
    void setProgress(double fraction)
    {
        if (!m_finished && m_report.progress)
            m_report.progress(fraction);
    }
    void finish(const kest::Value& result)
    {
        if (m_finished)
            return;
        m_finished = true;
        if (m_report.finished)
            m_report.finished(result);
    }

private:
    const TransferReport& m_report;
    bool m_finished = false;
};

namespace {

// What XMODEM pads the last block with.
constexpr char kPadByte = 0x1A;
// A line without a baud rate (TCP) gets chunks of this size.
constexpr int kUnpacedChunkBytes = 1024;

kest::Value unsupportedProtocol() { return kest::Value::makeError(kest::StatusUnsupported, "Unsupported protocol"); }

} // namespace

kest::Value TerminalInterface::sendFile(const QList<QVariant>& arguments)
{
    using TerminalArguments::isNull;
    if (arguments.size() < 2)
        return kest::Value::makeError(kest::StatusInsufficientArguments, "Expected 2 arguments");
    const QVariant& path = arguments.at(0);
    const QVariant& protocolName = arguments.at(1);
    if (isNull(path) || isNull(protocolName) || !path.canConvert<QString>() || !protocolName.canConvert<QString>())
        return kest::Value::makeError(kest::StatusInvalidArguments, "Invalid args");

    QByteArray data;
    const kest::Value readResult = readFirmwareFile(path.toString(), data);
    if (readResult.isError())
        return readResult;

    TransferOperation operation(m_report, QStringLiteral("sendFile"));
    const QString protocol = protocolName.toString().toUpper();
    kest::Value result;
    if (protocol == QLatin1String("XMODEM1K"))
        result = sendWithXModem(data, true, operation);
    else if (protocol == QLatin1String("XMODEM"))
        result = sendWithXModem(data, false, operation);
    else if (protocol == QLatin1String("BINARY"))
        result = sendBinary(data, operation);
    else
        result = unsupportedProtocol();
    operation.finish(result);
    return result;
}

kest::Value TerminalInterface::sendWithXModem(const QByteArray& data, bool use1K, TransferOperation& operation)
{
    auto* sender = new XModem(this);
    const QMetaObject::Connection forwarding = connect(
        sender, &XModem::progressChanged, this, [&operation, sender] { operation.setProgress(sender->progress()); });

    kest::Value result(true);
    operation.setState(QStringLiteral("Syncing XMODEM..."));
    if (!sender->begin(connection())) {
        result = kest::Value::makeError(kest::StatusSynchronizationError, "Failed to start");
    } else {
        sender->setUse1K(use1K);
        operation.setState(QStringLiteral("Sending file..."));
        if (!sender->send(data, kPadByte))
            result = kest::Value::makeError(kest::StatusCancelledByClient, "Transfer failed");
        if (!sender->finish() && !result.isError())
            result = kest::Value::makeError(kest::StatusSynchronizationError, "Transfer failed");
    }

    disconnect(forwarding);
    sender->deleteLater();
    return result;
}

kest::Value TerminalInterface::sendBinary(const QByteArray& data, TransferOperation& operation)
{
    operation.setState(QStringLiteral("Sending file..."));
    // One second of line time per chunk, and never nothing.
    const int baud = connection()->serialConfig().baud;
    const qsizetype chunk = baud > 0 ? std::max(1, baud / 10) : kUnpacedChunkBytes;
    const qint64 size = data.size();
    qint64 shownPercent = 0;
    for (qsizetype sent = 0; sent < size;) {
        const QByteArray piece = data.mid(sent, chunk);
        if (writeToLine(piece) != piece.size())
            return kest::Value::makeError(kest::StatusCommunicationFailed, "Transfer failed");
        sent += piece.size();
        const qint64 percent = qint64(sent) * 100 / size;
        if (percent > shownPercent) {
            shownPercent = percent;
            operation.setProgress(std::min(1.0, double(percent) / 100.0));
        }
    }
    return kest::Value(true);
}
