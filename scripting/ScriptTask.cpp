#include "scripting/ScriptTask.h"

#include "core/value/Status.h"
#include "scripting/ScriptHost.h"
#include "scripting/SessionLuaAPI.h"
#include "scripting/TaskManager.h"
#include "session/SessionLog.h"
#include "session/Telemetry.h"

#include <QList>

#include <array>

namespace {

constexpr const char* kSetParameterCode = "device:setParam(...)";

TaskManager* taskManager()
{
    ScriptHost* host = ScriptHost::current();
    return host ? host->taskManager() : nullptr;
}

bool startsNumber(QChar c) { return c.isDigit() || c == u'+' || c == u'-'; }

kest::Value textValue(const QString& text) { return QtValue::fromString(text); }

} // namespace

ScriptTask::ScriptTask(QObject* parent) : QObject(parent) {}

void ScriptTask::setSession(Session* session)
{
    if (session == m_session)
        return;
    TaskManager* manager = taskManager();
    if (manager && !m_session) {
        connect(manager, &TaskManager::taskStarted, this, &ScriptTask::onTaskStarted);
        connect(manager, &TaskManager::taskFinished, this, &ScriptTask::onTaskFinished);
    }
    if (manager && !session)
        disconnect(manager, nullptr, this, nullptr);
    m_session = session;
    emit sessionChanged();
    if (m_taskId == 0)
        emit readyChanged();
}

QVariant ScriptTask::result() const { return QtValue::toVariant(m_result); }

QString ScriptTask::errorText() const
{
    if (!m_result.isError())
        return QString();
    if (m_result.errorMessageLength() > 0)
        return QString::fromUtf8(m_result.errorMessage(), m_result.errorMessageLength());
    const char* text = kest::errorText(m_result.errorCode());
    return text ? QString::fromUtf8(text) : QStringLiteral("Error %1").arg(m_result.errorCode());
}

bool ScriptTask::abort()
{
    TaskManager* manager = taskManager();
    if (!manager || !m_running)
        return false;
    manager->abortTask(m_taskId);
    return true;
}

void ScriptTask::setVerbosity(int verbosity)
{
    if (verbosity == m_verbosity)
        return;
    m_verbosity = verbosity;
    emit verbosityChanged();
}

bool ScriptTask::runScript(const QString& taskName, const QString& code, const QVariant& arg1, const QVariant& arg2,
                           const QVariant& arg3, const QVariant& arg4, const QVariant& arg5, const QVariant& arg6,
                           const QVariant& arg7, const QVariant& arg8, const QVariant& arg9, const QVariant& arg10,
                           const QVariant& arg11, const QVariant& arg12, const QVariant& arg13, const QVariant& arg14,
                           const QVariant& arg15, const QVariant& arg16)
{
    const std::array<const QVariant*, 16> given = {&arg1, &arg2,  &arg3,  &arg4,  &arg5,  &arg6,  &arg7,  &arg8,
                                                   &arg9, &arg10, &arg11, &arg12, &arg13, &arg14, &arg15, &arg16};
    QList<kest::Value> args;
    for (const QVariant* arg : given) {
        if (!arg->isValid())
            break;
        args.append(QtValue::fromVariant(*arg));
    }
    if (!m_session || m_taskId != 0)
        return false;
    if (!m_result.isNull()) {
        m_result = kest::Value();
        emit resultChanged();
    }
    if (code.isEmpty())
        return false;
    SessionLuaAPI* api = SessionLuaAPI::of(m_session);
    if (!api)
        return false;
    m_session->log()->append(taskName, kTaskAttributes, m_verbosity);
    m_taskId = api->execute(taskName, code, args, kTaskAttributes, m_verbosity);
    if (m_taskId != 0) {
        emit readyChanged();
        emit taskIdChanged();
    }
    return m_taskId != 0;
}

bool ScriptTask::setParameter(TelemetryParameter* parameter, const QVariant& value)
{
    if (!parameter || parameter->readonly())
        return false;
    return runScript(parameter->nameText(), QString::fromLatin1(kSetParameterCode), parameter->nameText(), value);
}

bool ScriptTask::setParameter(const QString& parameter, const QVariant& value)
{
    Telemetry* telemetry = m_session ? m_session->telemetry() : nullptr;
    if (!telemetry)
        return false;
    return setParameter(telemetry->findParameterByName(parameter.toUtf8()), value);
}

bool ScriptTask::setParameterFromText(TelemetryParameter* parameter, const QString& text)
{
    QString typed = text.trimmed();
    if (parameter && !typed.contains(u'['))
        typed += parameter->unitsText();
    return setParameter(parameter, QVariant::fromValue(QtValue(parseParameterText(typed))));
}

kest::Value ScriptTask::parseParameterText(const QString& t)
{
    if (t.compare(u"true", Qt::CaseInsensitive) == 0 || t.compare(u"on", Qt::CaseInsensitive) == 0)
        return kest::Value(true);
    if (t.compare(u"false", Qt::CaseInsensitive) == 0 || t.compare(u"off", Qt::CaseInsensitive) == 0)
        return kest::Value(false);
    bool ok = false;
    if (t.startsWith(u"0x", Qt::CaseInsensitive)) {
        const qulonglong number = t.toULongLong(&ok, 16);
        return ok ? QtValue::fromVariant(QVariant(number)) : textValue(t);
    }
    if (t.size() >= 2 && ((t.startsWith(u'"') && t.endsWith(u'"')) || (t.startsWith(u'\'') && t.endsWith(u'\''))))
        return textValue(t.mid(1, t.size() - 2));
    if (t.isEmpty() || !startsNumber(t.front()))
        return textValue(t);
    if (t.contains(u'[') && t.endsWith(u']')) {
        const QByteArray bytes = t.toUtf8();
        const kest::Value quantity = kest::Value::parseNumber(bytes.constData(), int(bytes.size()));
        return quantity.isVector() ? quantity : textValue(t);
    }
    if (t.contains(u'.') || t.contains(u'e', Qt::CaseInsensitive)) {
        const double number = t.toDouble(&ok);
        return ok ? kest::Value::fromDouble(number) : textValue(t);
    }
    const qlonglong number = t.toLongLong(&ok, 10);
    return ok ? kest::Value::fromInteger(number) : textValue(t);
}

void ScriptTask::onTaskStarted(int taskId)
{
    if (taskId == 0 || taskId != m_taskId)
        return;
    m_running = true;
    emit runningChanged();
    emit started();
}

void ScriptTask::onTaskFinished(int taskId, const QtValue& result)
{
    if (taskId == 0 || taskId != m_taskId)
        return;
    if (kest::Value::compare(result.value(), m_result) != 0) {
        m_result = result.value().clone();
        emit resultChanged();
    }
    m_taskId = 0;
    m_running = false;
    emit finished();
    emit runningChanged();
    emit taskIdChanged();
    emit readyChanged();
}
