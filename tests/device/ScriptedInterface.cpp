/*
 * A device interface whose behaviour a shared InterfaceScript decides. ScriptedCreators installs a
 * builder that makes ScriptedInterface objects for the terminal and t3 kinds. Each call on the
 * interface adds a text line to the script's list under its mutex, because the interface runs in
 * the port's thread while the test reads from its own. Meta commands registered in the constructor
 * let the test publish values, run an operation with progress, lose the device or run an upload
 * hook. The script's atomic release flag holds operate, and a build, until the test sets it.
 */
#include "tests/device/ScriptedInterface.h"

#include "core/value/Status.h"
#include "device/DeviceOperation.h"
#include "device/DevicePort.h"
#include "device/ParameterManager.h"
#include "qtvalue/QtValue.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QMutexLocker>
#include <QThread>

QStringList InterfaceScript::calls() const
{
    // Returns a copy, so the caller can iterate without holding the mutex.
    QMutexLocker lock(&m_mutex);
    return m_calls;
}

void InterfaceScript::note(const QString& call)
{
    QMutexLocker lock(&m_mutex);
    m_calls.append(call);
}

int InterfaceScript::built() const
{
    QMutexLocker lock(&m_mutex);
    return m_built;
}

void InterfaceScript::noteBuilt()
{
    QMutexLocker lock(&m_mutex);
    ++m_built;
}

ScriptedInterface::ScriptedInterface(QSharedPointer<ValueTable> values, DeviceConnection* connection,
                                     InterfaceScript& script)
    : DeviceInterface(std::move(values), connection)
    , m_script(script)
{
    registerMetaCommand("echo", &ScriptedInterface::echo);
    registerMetaCommand("publish", &ScriptedInterface::publish);
    registerMetaCommand("operate", &ScriptedInterface::operate);
    registerMetaCommand("uploadFirmware", &ScriptedInterface::runUpload);
    registerMetaCommand("lose", &ScriptedInterface::lose);
    m_script.noteBuilt();
}

kest::Value ScriptedInterface::command(const QByteArray& command, const QList<QByteArray>&)
{
    m_script.note(QStringLiteral("command:") + QString::fromUtf8(command));
    // A command "ID" is answered with "reply:ID".
    return QtValue::fromByteArray("reply:" + command);
}

void ScriptedInterface::poll(const QString& group)
{
    m_script.note(QStringLiteral("poll:") + group);
    ParameterManager* manager = parameterManager();
    if (manager == nullptr)
        return;
    // Each poll raises Level by one, from 7 to 8 after initialize. An unset Level counts as 0 and
    // becomes 1. The change is then published.
    manager->setValue(QStringLiteral("Level"),
                      kest::Value::fromInteger(manager->value(QStringLiteral("Level")).toInt(0) + 1));
    manager->publishChanged(QDateTime::currentDateTimeUtc());
}

kest::Value ScriptedInterface::setValue(const QString& name, const kest::Value& value)
{
    m_script.note(QStringLiteral("set:%1=%2").arg(name, QtValue::toDisplayString(value)));
    parameterManager()->setValue(name, value);
    // Returns what the manager holds afterwards, not the argument.
    return parameterManager()->value(name);
}

void ScriptedInterface::shutdown() { m_script.note(QStringLiteral("shutdown")); }

bool ScriptedInterface::initialize()
{
    m_script.note(QStringLiteral("initialize"));
    ParameterManager* manager = parameterManager();
    // Record::None sets no device info; Named also adds a name to the type.
    if (m_script.record != InterfaceScript::Record::None) {
        kest::Value record = kest::Value::makeMap();
        record.set(kest::Value::fromStatic("type"),
                   kest::Value::makeString(m_script.type.constData(), int(m_script.type.size())), false);
        if (m_script.record == InterfaceScript::Record::Named)
            record.set(kest::Value::fromStatic("name"), kest::Value::fromStatic("Scripted Clock"), false);
        manager->setDeviceInfo(record);
    }
    if (m_script.defineParameters) {
        // Each parameter is defined with a "%.3f" format and then given a value: Freq writable,
        // Level read-only and Secret private.
        auto define = [manager](const char* name, bool isPrivate, bool readonly, const kest::Value& value) {
            ParameterDefinition definition;
            definition.name = name;
            definition.isPrivate = isPrivate;
            definition.readonly = readonly;
            definition.format = QStringLiteral("%.3f");
            manager->defineParameter(QString::fromLatin1(name), definition);
            manager->setValue(QString::fromLatin1(name), value);
        };
        define("Freq", false, false, kest::Value::parseNumber("4[Hz]", 0));
        define("Level", false, true, kest::Value::fromInteger(7));
        define("Secret", true, false, kest::Value::fromInteger(1));
    }
    // The test's extra parameters are defined after the built-in ones, each with its own value.
    for (const ParameterDefinition& definition : m_script.extraParameters) {
        const QString name = QString::fromUtf8(definition.name);
        manager->defineParameter(name, definition);
        manager->setValue(name, definition.value);
    }
    // The script decides the result, so a test can make initialization fail.
    return m_script.initializeResult;
}

kest::Value ScriptedInterface::echo(const QList<QVariant>& arguments)
{
    m_script.note(QStringLiteral("meta:echo"));
    // With no arguments the result is an empty Value.
    return arguments.isEmpty() ? kest::Value() : QtValue::fromVariant(arguments.first());
}

kest::Value ScriptedInterface::publish(const QList<QVariant>& arguments)
{
    ParameterManager* manager = parameterManager();
    // An odd count is rejected before any value is set. The pairs ("A", 1, "B", 2) set A and B,
    // followed by a single publishChanged.
    if (manager == nullptr || arguments.size() % 2 != 0)
        return kest::Value::makeError(kest::StatusInvalidArgument, "publish: name, value pairs");
    for (qsizetype i = 0; i + 1 < arguments.size(); i += 2) {
        const QString name = arguments.at(i).toString();
        const kest::Value value = QtValue::fromVariant(arguments.at(i + 1));
        m_script.note(QStringLiteral("publish:%1=%2").arg(name, QtValue::toDisplayString(value)));
        manager->setValue(name, value);
    }
    manager->publishChanged(QDateTime::currentDateTimeUtc());
    return kest::Value(true);
}

kest::Value ScriptedInterface::operate(const QList<QVariant>& arguments)
{
    // Takes exactly four arguments: name, blocking flag, list of progress fractions, success flag.
    if (arguments.size() != 4)
        return kest::Value::makeError(kest::StatusInvalidArgument, "operate: name, blocking, fractions, success");
    const QString name = arguments.at(0).toString();
    m_script.note(QStringLiteral("operate:") + name);
    kest::Value result = arguments.at(3).toBool()
                             ? kest::Value(true)
                             : kest::Value::makeError(kest::StatusInvalidOperation, "Scripted failure");
    DeviceOperation operation(qobject_cast<DevicePort*>(parent()), name, arguments.at(1).toBool());
    // Reports each fraction as progress, in the order given.
    for (const QVariant& fraction : arguments.at(2).toList())
        operation.setProgress(fraction.toDouble());
    // Serves the port's queued requests meanwhile, as a transfer does.
    while (!m_script.release.exchange(false)) {
        // exchange(false) uses up the release, so the next operate waits again. Events are served
        // for up to 20 ms per turn, with a 2 ms sleep between turns.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    // The operation ends with the scripted result, which is also returned to the caller.
    operation.finish(result);
    return result;
}

kest::Value ScriptedInterface::lose(const QList<QVariant>&)
{
    m_script.note(QStringLiteral("meta:lose"));
    loseDevice();
    return kest::Value(true);
}

kest::Value ScriptedInterface::runUpload(const QList<QVariant>& arguments)
{
    m_script.note(QStringLiteral("upload"));
    // Without a hook the upload succeeds.
    return m_script.upload ? m_script.upload(*this, arguments) : kest::Value(true);
}

// Saves the installed creators so the destructor can put them all back.
ScriptedCreators::ScriptedCreators(InterfaceScript& script) : m_saved(installedDeviceCreators())
{
    // script is captured by reference, so it must outlive these creators and every interface they
    // build. The build wait uses load, not exchange, so the release stays set and a later operate
    // returns without waiting.
    auto build = [&script](DeviceCreators::Values values, DeviceConnection* connection) -> DeviceInterface* {
        if (script.serveWhileBuilding) {
            script.note(QStringLiteral("building"));
            while (!script.release.load())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return new ScriptedInterface(std::move(values), connection, script);
    };
    installedDeviceCreators().terminal = build;
    installedDeviceCreators().t3 = build;
}

// Restores the whole saved set, both entries included.
ScriptedCreators::~ScriptedCreators() { installedDeviceCreators() = m_saved; }
