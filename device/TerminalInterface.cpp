#include "device/TerminalInterface.h"

#include "core/value/Status.h"
#include "device/DeviceCreators.h"
#include "device/ParameterManager.h"
#include "device/TerminalArguments.h"
#include "device/ValueTable.h"
#include "qtvalue/QtValue.h"

#include <QDateTime>
#include <QMetaObject>

#include <algorithm>

namespace {

// The receive handler reads in pieces of this size until a piece comes
// back short: the line has nothing more for now.
constexpr int kReadPieceBytes = 1024;

ParameterDefinition readOnlyParameter(const char* name, kest::Value::Type type)
{
    ParameterDefinition definition;
    definition.name = name;
    definition.isPrivate = false;
    definition.readonly = true;
    definition.timeSeries = false;
    definition.valueType = type;
    return definition;
}

} // namespace

TerminalInterface::TerminalInterface(QSharedPointer<ValueTable> values, DeviceConnection* connection, QObject* parent)
    : DeviceInterface(std::move(values), connection, parent)
{
    registerMetaCommand("drain", &TerminalInterface::drain);
    registerMetaCommand("read", &TerminalInterface::read);
    registerMetaCommand("sendFile", &TerminalInterface::sendFile);
    registerMetaCommand("setSerial", &TerminalInterface::setSerial);
    // Waiting for bytes is the scripting layer's business: it calls this
    // again until bytes came or its time ran out.
    registerMetaCommand("terminal:blockingRead", &TerminalInterface::read);
}

TerminalInterface::~TerminalInterface() = default;

bool TerminalInterface::initialize()
{
    if (ParameterManager* manager = parameterManager()) {
        kest::Value record = kest::Value::makeMap();
        const auto put = [&record](const char* key, const kest::Value& item) {
            record.set(kest::Value::fromStatic(key), item, true);
        };
        put("name", kest::Value::fromStatic("Terminal"));
        put("type", kest::Value::fromStatic("terminal"));
        for (const char* key : {"app", "platform", "part", "serial", "hwRev", "swRev"})
            put(key, kest::Value::fromStatic(""));
        put("hasTimeSeries", kest::Value(false));
        put("hasTelemetry", kest::Value(false));
        manager->setDeviceInfo(record);

        manager->defineParameter(QStringLiteral("SerialBaud"),
                                 readOnlyParameter("SerialBaud", kest::Value::TypeNumber));
        manager->defineParameter(QStringLiteral("SerialBits"),
                                 readOnlyParameter("SerialBits", kest::Value::TypeNumber));
        manager->defineParameter(QStringLiteral("SerialStop"),
                                 readOnlyParameter("SerialStop", kest::Value::TypeNumber));
        manager->defineParameter(QStringLiteral("SerialParity"),
                                 readOnlyParameter("SerialParity", kest::Value::TypeString));
        const SerialConfig config = connection()->serialConfig();
        storeSerialParameters(config.baud, config.dataBits, TerminalArguments::parityName(config.parity),
                              config.stopBits, false);
    }
    connect(connection(), &DeviceConnection::readyRead, this, &TerminalInterface::onReadyRead, Qt::UniqueConnection);
    return true;
}

void TerminalInterface::storeSerialParameters(int baud, int dataBits, const QString& parity, int stopBits, bool publish)
{
    ParameterManager* manager = parameterManager();
    if (!manager)
        return;
    manager->setValue(QStringLiteral("SerialBaud"), kest::Value(int32_t(baud)));
    manager->setValue(QStringLiteral("SerialBits"), kest::Value(int32_t(dataBits)));
    manager->setValue(QStringLiteral("SerialParity"), QtValue::fromString(parity));
    manager->setValue(QStringLiteral("SerialStop"), kest::Value(int32_t(stopBits)));
    if (publish)
        manager->publishChanged(QDateTime::currentDateTimeUtc());
}

kest::Value TerminalInterface::command(const QByteArray& command, const QList<QByteArray>&)
{
    const int written = writeToLine(command);
    if (written < 0) {
        const kest::Value error = kest::Value::makeError(kest::StatusCommunicationFailed, "Write error");
        logError(error, 3);
        return error;
    }
    return kest::Value(int32_t(written));
}

void TerminalInterface::poll(const QString&)
{
    if (ParameterManager* manager = parameterManager())
        manager->publishAll(QDateTime::currentDateTimeUtc());
}

kest::Value TerminalInterface::setValue(const QString& name, const kest::Value&)
{
    const ParameterManager* manager = parameterManager();
    return manager ? manager->value(name) : kest::Value();
}

int TerminalInterface::writeToLine(const QByteArray& data)
{
    if (data.isEmpty())
        return 0;
    // Half a second of line time at ten bits a byte, and never nothing.
    const int baud = connection()->serialConfig().baud;
    const qsizetype piece = baud > 0 ? std::max(1, baud / 20) : data.size();
    for (qsizetype at = 0; at < data.size(); at += piece) {
        const int written = connection()->write(data.mid(at, piece));
        if (written < 0)
            return written;
    }
    emit bytesWritten(data);
    if (localEchoOn()) {
        // The view shows what was typed at once; the device's own echo of
        // it is held back when it comes.
        emit bytesRead(data);
        m_pendingEcho.append(data);
    } else {
        m_pendingEcho.clear();
    }
    return int(data.size());
}

bool TerminalInterface::localEchoOn() const
{
    if (!values())
        return false;
    const kest::Value echo = values()->value(QStringLiteral("connection.localEcho"));
    return echo.type() == kest::Value::TypeBoolean && echo.toBool(false);
}

void TerminalInterface::onReadyRead()
{
    // Everything the line holds now: one readyRead may stand for many
    // pieces, and no further one may come.
    QByteArray received;
    QByteArray piece;
    for (;;) {
        const int got = connection()->read(piece, kReadPieceBytes, 0);
        if (got > 0)
            received.append(piece);
        if (got < kReadPieceBytes)
            break;
        if (received.size() >= ReceiveRing::kSize) {
            // A line that never pauses: hand this much on and come back
            // for the rest once the thread has seen to its other work.
            QMetaObject::invokeMethod(this, &TerminalInterface::onReadyRead, Qt::QueuedConnection);
            break;
        }
    }
    if (received.isEmpty())
        return;
    const bool wasEmpty = m_ring.isEmpty();
    m_ring.append(received);
    filterEcho(received);
    emit bytesRead(received);
    if (wasEmpty)
        emit bytesAvailable();
}

void TerminalInterface::filterEcho(QByteArray& received)
{
    if (m_pendingEcho.isEmpty())
        return;
    const qsizetype limit = std::min(m_pendingEcho.size(), received.size());
    qsizetype matched = 0;
    while (matched < limit && m_pendingEcho.at(matched) == received.at(matched))
        ++matched;
    if (matched < limit)
        m_pendingEcho.clear(); // the device echoes something else
    else
        m_pendingEcho.remove(0, matched);
    received.remove(0, matched);
}

kest::Value TerminalInterface::drain(const QList<QVariant>&)
{
    m_ring.clear();
    return kest::Value(true);
}

kest::Value TerminalInterface::read(const QList<QVariant>& arguments)
{
    if (arguments.isEmpty())
        return kest::Value::makeError(kest::StatusInsufficientArguments, "Expected 1 argument");
    const QVariant& argument = arguments.at(0);
    if (TerminalArguments::isNull(argument) || !argument.canConvert<double>() || !argument.canConvert<QString>())
        return kest::Value::makeError(kest::StatusInvalidArguments, "Invalid args");
    int count = ReceiveRing::kSize;
    // Letter case counts: "*ALL" is a text that is no number, so it reads 0.
    if (argument.toString() != QLatin1String("*all")) {
        bool ok = false;
        const double asked = argument.toDouble(&ok);
        if (!ok || !(asked >= 1))
            return kest::Value();
        count = asked >= ReceiveRing::kSize ? ReceiveRing::kSize : int(asked);
    }
    if (m_ring.isEmpty())
        return kest::Value();
    return QtValue::fromByteArray(m_ring.take(count));
}

void registerTerminalCreator(DeviceCreators& creators)
{
    creators.terminal = [](DeviceCreators::Values values, DeviceConnection* connection) -> DeviceInterface* {
        return new TerminalInterface(std::move(values), connection);
    };
}
