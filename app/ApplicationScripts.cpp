// The application's services as the Lua engine reaches them (ScriptHost).

#include "app/Application.h"

#include "app/PathSupport.h"
#include "app/devices/ConnectMode.h"
#include "app/devices/ConnectModesModel.h"
#include "app/devices/DeviceCapability.h"
#include "app/settings/Preferences.h"

QVariant Application::preference(const QString& key) { return m_preferences ? m_preferences->get(key) : QVariant(); }

QVariant Application::deviceCapability(Session& session, const QString& name)
{
    DeviceCapability capability;
    capability.setDeviceInfo(session.deviceInfo());
    capability.setName(name);
    return capability.value();
}

QString Application::dataFolder() { return PathSupport::dataFolder(); }

QString Application::scriptFolder() { return PathSupport::scriptFolder(); }

int Application::parseDetectHints(const QByteArray& names) { return ::parseDetectHints(names); }

std::optional<bool> Application::connectModeAcceptsBaud(int detectHint)
{
    // A model of its own: the device database may be read from any thread.
    const ConnectModesModel modes(&m_tagDB, nullptr);
    const ConnectMode* mode = modes.getMode(modes.findRowByHint(detectHint));
    if (!mode)
        return std::nullopt;
    return mode->baudAccepted();
}
