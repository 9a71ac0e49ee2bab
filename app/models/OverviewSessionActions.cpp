#include "app/models/OverviewSessionActions.h"

#include "scripting/SessionLuaAPI.h"
#include "session/DevicePortController.h"

OverviewSessionActions::OverviewSessionActions(Session* session, QObject* parent)
    : QObject(parent)
    , m_session(session)
    , m_task(new ScriptTask(this))
{
    m_task->setSession(session);
}

bool OverviewSessionActions::uploadFirmware(const QString& filePath)
{
    if (!m_session || m_session->device()->busy())
        return false;
    m_session->device()->disconnectPort();
    // The task checks again: an operation may have begun meanwhile.
    return m_task->runScript(
        QStringLiteral("overview.uploadFirmware"),
        QStringLiteral("local d=Device();if not d:isBusy() then d:metaCmd('uploadFirmware',...); end;"), filePath);
}

bool OverviewSessionActions::deviceCommand(const QString& command)
{
    if (!m_session || !m_session->device()->isConnected())
        return false;
    SessionLuaAPI* api = SessionLuaAPI::of(m_session);
    return api && api->runDeviceCommand(command) != 0;
}

bool OverviewSessionActions::runLua(const QString& source)
{
    SessionLuaAPI* api = SessionLuaAPI::of(m_session);
    return api && api->runLua(source) != 0;
}

bool OverviewSessionActions::setParameterName(const QString& name)
{
    if (!connectedWithTelemetry())
        return false;
    return m_task->runScript(QStringLiteral("overview.bulkSetParameterName"),
                             QStringLiteral("Session().vars.overviewParameter=...;"), name);
}

bool OverviewSessionActions::setPollInterval(int interval)
{
    if (!connectedWithTelemetry())
        return false;
    return m_task->runScript(QStringLiteral("overview.bulkSetPollInterval"),
                             QStringLiteral("Session().vars['connection.pollInterval']=...;"), interval);
}

bool OverviewSessionActions::connectedWithTelemetry() const
{
    return m_session && m_session->device()->isConnected() && m_session->telemetry();
}
