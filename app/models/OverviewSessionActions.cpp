#include "app/models/OverviewSessionActions.h"

#include "device/ValueTable.h"
#include "scripting/SessionLuaAPI.h"
#include "session/DevicePortController.h"

#include <algorithm>

namespace {

const QString kDetectHint = QStringLiteral("connection.detectHint");
const QString kUseFactoryMode = QStringLiteral("connection.useFactoryMode");
// What the session's controls take while the variables are unset.
constexpr qint64 kDefaultDetectHint = 15;
constexpr bool kDefaultUseFactoryMode = true;

} // namespace

OverviewSessionActions::OverviewSessionActions(Session* session, const ConnectModesModel* modes, QObject* parent)
    : QObject(parent)
    , m_session(session)
    , m_modes(modes)
    , m_task(new ScriptTask(this))
{
    m_task->setSession(session);
    if (!session)
        return;
    const auto changed = [this] { emit conditionsChanged(); };
    connect(session, &Session::autoReconnectChanged, this, changed);
    connect(session, &Session::closableChanged, this, changed);
    DevicePortController* device = session->device();
    connect(device, &DevicePortController::busyChanged, this, changed);
    connect(device, &DevicePortController::isConnectingChanged, this, changed);
    connect(device, &DevicePortController::isConnectedChanged, this, changed);
}

bool OverviewSessionActions::canReconnect() const
{
    if (!m_session)
        return false;
    const DevicePortController* device = m_session->device();
    return !device->busy() && !m_session->autoReconnect() && !device->isConnecting();
}

bool OverviewSessionActions::canChangeFactoryMode() const
{
    return canReconnect() && !m_session->device()->isConnected();
}

bool OverviewSessionActions::canClose() const { return m_session && m_session->closable(); }

bool OverviewSessionActions::startReconnect()
{
    if (!canReconnect())
        return false;
    m_session->setAutoReconnect(true);
    return true;
}

bool OverviewSessionActions::setConnectMode(int modeIndex)
{
    if (!canReconnect() || !m_modes)
        return false;
    const ConnectMode* wanted = m_modes->getMode(modeIndex);
    if (!wanted)
        return false;
    const qint64 hint = m_session->vars()->value(kDetectHint).toInt64(kDefaultDetectHint);
    const int shown = std::max(0, m_modes->findRowByHint(int(hint)));
    if (shown == modeIndex)
        return false;
    m_session->vars()->setValue(kDetectHint, kest::Value::fromInteger(wanted->hint()));
    return true;
}

bool OverviewSessionActions::useFactoryMode(bool useIt)
{
    if (!canChangeFactoryMode())
        return false;
    if (m_session->vars()->value(kUseFactoryMode).toBool(kDefaultUseFactoryMode) == useIt)
        return false;
    m_session->vars()->setValue(kUseFactoryMode, kest::Value(useIt));
    return true;
}

bool OverviewSessionActions::close()
{
    if (!canClose())
        return false;
    m_session->close();
    return true;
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
