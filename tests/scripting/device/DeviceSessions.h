#pragma once

// The session-state fixture with device sessions: each is opened on a
// loopback TCP peer through the program's creator table, as the program
// opens a device, and connected before the test goes on.

#include "../state/StateFixture.h"

#include "device/DeviceCreators.h"
#include "tests/device/Loopback.h"

#include <QElapsedTimer>

#include <memory>

class DeviceSessions : public SessionState
{
protected:
    DeviceSessions();
    ~DeviceSessions() override;

    // A new session with its gateway, whose port is made for the peer's
    // address (the terminal hint) but not connected.
    Session* addPortSession(int id, Loopback& peer);
    // The same, connected: the peer has accepted the port's connection.
    Session* addConnectedSession(int id, Loopback& peer);

    // Starts code as a task of the session; its id.
    int start(Session* target, const QString& code);
    // Runs code as a task of the session and waits for its end.
    kest::Value runOn(Session* target, const QString& code);

private:
    DeviceCreators m_saved;
};
