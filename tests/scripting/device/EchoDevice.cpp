#include "EchoDevice.h"

#include "core/value/Status.h"
#include "device/ParameterManager.h"
#include "qtvalue/QtValue.h"

#include <QMutexLocker>

// A copy is returned under the lock, so callers never see the list while a port thread appends to
// it.
QStringList EchoLog::calls() const
{
    QMutexLocker lock(&m_mutex);
    return m_calls;
}

void EchoLog::note(const QString& call)
{
    QMutexLocker lock(&m_mutex);
    m_calls.append(call);
}

EchoDevice::EchoDevice(QSharedPointer<ValueTable> values, DeviceConnection* connection, EchoLog& log)
    : DeviceInterface(std::move(values), connection)
    , m_log(log)
{
    insertMetaCommand("announce", [this](const QList<QVariant>& arguments) {
        for (const QVariant& argument : arguments)
            emit announcement(argument.toByteArray());
        return kest::Value(true);
    });
    insertMetaCommand("say", [this](const QList<QVariant>& arguments) {
        logMessage(arguments.value(0).toString(), 0, 2);
        return kest::Value(true);
    });
    insertMetaCommand("fail", [this](const QList<QVariant>&) {
        m_log.note(QStringLiteral("meta:fail"));
        // The call is noted before the error returns, so the tests see it even though it failed.
        return kest::Value::makeError(kest::StatusInvalidArguments, "Refused");
    });
}

kest::Value EchoDevice::command(const QByteArray& command, const QList<QByteArray>& arguments)
{
    // The list is sized for the command plus each argument. For example, command N with arguments
    // 1 and x gives [N, 1, x].
    kest::Value reply = kest::Value::makeList(int(arguments.size()) + 1);
    reply.append(QtValue::fromByteArray(command), false);
    for (const QByteArray& argument : arguments)
        reply.append(QtValue::fromByteArray(argument), false);
    return reply;
}

void EchoDevice::poll(const QString& group) { m_log.note(QStringLiteral("poll:") + group); }

kest::Value EchoDevice::setValue(const QString& name, const kest::Value& value)
{
    m_log.note(QStringLiteral("set:%1=%2").arg(name, QtValue::toDisplayString(value)));
    // The answer is what the manager holds after the write, not the value passed in. So a write
    // that does not take answers the old value; Level stays 7 in the tests.
    parameterManager()->setValue(name, value);
    return parameterManager()->value(name);
}

bool EchoDevice::initialize()
{
    ParameterManager* manager = parameterManager();
    kest::Value record = kest::Value::makeMap();
    record.set(kest::Value::fromStatic("type"), kest::Value::fromStatic("echo"), false);
    record.set(kest::Value::fromStatic("serial"), kest::Value::fromStatic("E-1"), false);
    manager->setDeviceInfo(record);
    // Each parameter is defined first and then given its starting value.
    auto define = [manager](const char* name, bool readonly, const kest::Value& value) {
        ParameterDefinition definition;
        definition.name = name;
        definition.isPrivate = false;
        definition.readonly = readonly;
        manager->defineParameter(QString::fromLatin1(name), definition);
        manager->setValue(QString::fromLatin1(name), value);
    };
    define("Freq", false, kest::Value::parseNumber("4[Hz]", 0));
    define("Level", true, kest::Value::fromInteger(7));
    return true;
}

EchoCreators::EchoCreators(EchoLog& log) : m_saved(installedDeviceCreators())
{
    // The log is captured by reference, so every device built here writes into the same log.
    installedDeviceCreators().terminal = [&log](DeviceCreators::Values values,
                                                DeviceConnection* connection) -> DeviceInterface* {
        return new EchoDevice(std::move(values), connection, log);
    };
}

EchoCreators::~EchoCreators() { installedDeviceCreators() = m_saved; }
