/*
 * The base of every family interface: it keeps the session values and the connection, turns the
 * connection's resourceLost into a single disconnected signal, dispatches meta commands by name
 * and tags log entries as coming from the device. attach must be called before the line-loss watch
 * works; it then runs the subclass's initialize and returns that result.
 */
#include "device/DeviceInterface.h"

#include "core/value/Status.h"
#include "device/DeviceConnection.h"
#include "device/LogEntry.h"
#include "device/ValueTable.h"
#include "qtvalue/QtValue.h"

DeviceInterface::DeviceInterface(QSharedPointer<ValueTable> values, DeviceConnection* connection, QObject* parent)
    : QObject(parent)
    , m_values(std::move(values))
    , m_connection(connection)
{
    // Every interface starts with "uploadFirmware" refusing with StatusUnsupported.
    registerMetaCommand("uploadFirmware", &DeviceInterface::refuseFirmwareUpload);
}

DeviceInterface::~DeviceInterface() = default;

void DeviceInterface::shutdown() {}

bool DeviceInterface::initialize() { return true; }

bool DeviceInterface::attach(ParameterManager* manager)
{
    m_parameterManager = manager;
    if (m_connection != nullptr)
        connect(m_connection, &DeviceConnection::resourceLost, this, &DeviceInterface::onLineEnded,
                Qt::UniqueConnection);
    return initialize();
}

void DeviceInterface::onLineEnded()
{
    // The signal may be late: a line closed and opened again since then
    // has not ended.
    if (m_lineLost || !m_connection->hasEnded())
        return;
    m_lineLost = true;
    logMessage(QStringLiteral("Disconnecting; Lost device"), LogAttributes::NotStored | LogAttributes::Error,
               LogVerbosity::Message);
    emit disconnected();
}

kest::Value DeviceInterface::metaCommand(const QByteArray& name, const QList<QVariant>& arguments)
{
    const auto it = m_metaCommands.constFind(name);
    // An unknown name gives StatusInvalidCommand, not an exception.
    if (it == m_metaCommands.cend())
        return kest::Value::makeError(kest::StatusInvalidCommand, "Invalid meta command");
    return (*it)(arguments);
}

void DeviceInterface::insertMetaCommand(const QByteArray& name, MetaCommand function)
{
    m_metaCommands.insert(name, std::move(function));
}

kest::Value DeviceInterface::refuseFirmwareUpload(const QList<QVariant>&)
{
    return kest::Value::makeError(kest::StatusUnsupported, "Device does not support firmware upgrade");
}

bool DeviceInterface::logCommsRequested(const ValueTable* values)
{
    // A null table reads as off.
    return values != nullptr && values->value(QStringLiteral("connection.logComms")).toBool(false);
}

void DeviceInterface::syncLogComms()
{
    const bool on = logCommsRequested(m_values.data());
    if (m_connection != nullptr)
        m_connection->setLogComms(on);
}

void DeviceInterface::logMessage(const QString& text, uint attributes, int verbosity)
{
    emit logEntry(text, attributes | LogAttributes::Device, verbosity);
}

void DeviceInterface::logError(const kest::Value& error, int verbosity)
{
    const int code = error.errorCode();
    // Time-outs and communication failures are reported as this side's errors ("Client: "); any
    // other code is blamed on the device.
    const bool ourSide = code == kest::StatusTimedOut || code == kest::StatusCommunicationFailed;
    const QString prefix = ourSide ? QStringLiteral("Client: ") : QStringLiteral("Device: ");
    emit logEntry(prefix + QtValue::toDisplayString(error), LogAttributes::Device | LogAttributes::Error, verbosity);
}
