/*
 * A test fixture that opens device sessions. The constructor saves the program's device creator
 * table and the destructor puts it back, so creators installed by a test do not leak into the next
 * one. addPortSession opens a port on the peer's address, and addConnectedSession also waits until
 * the peer accepts and the port reports connected. start and runOn run code as a task of the
 * session.
 */
#include "DeviceSessions.h"

#include "device/DeviceKind.h"
#include "device/LogEntry.h"
#include "scripting/SessionLuaAPI.h"
#include "session/DevicePortController.h"

// LogEntryVector is registered as a meta type so it can travel through queued signals.
DeviceSessions::DeviceSessions() : m_saved(installedDeviceCreators()) { qRegisterMetaType<LogEntryVector>(); }

DeviceSessions::~DeviceSessions() { installedDeviceCreators() = m_saved; }

Session* DeviceSessions::addPortSession(int id, Loopback& peer)
{
    SessionLuaAPI* gateway = addSession(id);
    Session* target = gateway->session();
    target->openDevice(peer.address(), DeviceKind::Terminal, false);
    return target;
}

Session* DeviceSessions::addConnectedSession(int id, Loopback& peer)
{
    Session* target = addPortSession(id, peer);
    target->device()->beginConnecting();
    EXPECT_TRUE(peer.accept());
    EXPECT_TRUE(waitUntil([&] { return target->device()->isConnected(); })) << "session " << id;
    return target;
}

int DeviceSessions::start(Session* target, const QString& code)
{
    // The attributes word is the same as kConsoleTask, with verbosity 1.
    return SessionLuaAPI::of(target)->execute(QStringLiteral("test"), code, {}, 0x10000004, 1);
}

kest::Value DeviceSessions::runOn(Session* target, const QString& code)
{
    const int id = start(target, code);
    EXPECT_NE(id, 0) << code.toStdString();
    // An id of 0 yields a null value without waiting.
    return id == 0 ? kest::Value() : finish(id);
}
