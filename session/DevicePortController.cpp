#include "session/DevicePortController.h"

#include "platform/SerialAddress.h"
#include "session/Session.h"

DevicePortController::DevicePortController(Session* session)
    : QObject(session)
    , m_session(session)
{
}

bool DevicePortController::matchesAddress(const QString& address) const
{
    return platform::sameDeviceAddress(m_address, address);
}

bool DevicePortController::disconnectPort()
{
    // Only a port can be connecting or connected, and a controller without
    // one never is.
    return false;
}
