#pragma once

// The signals of a session's port controller, by name, in the order they
// reached the test's thread: "connecting", "isConnectingChanged", ...,
// "operationComplete:true".

#include "session/DevicePortController.h"

#include <QObject>
#include <QStringList>
#include <QtTest/QTest>

#include <utility>

class ControllerRecorder : public QObject
{
public:
    explicit ControllerRecorder(DevicePortController* controller)
    {
        const std::pair<void (DevicePortController::*)(), const char*> plain[] = {
            {&DevicePortController::blockedChanged, "blockedChanged"},
            {&DevicePortController::busyChanged, "busyChanged"},
            {&DevicePortController::connectionDetailsChanged, "connectionDetailsChanged"},
            {&DevicePortController::isConnectedChanged, "isConnectedChanged"},
            {&DevicePortController::isConnectingChanged, "isConnectingChanged"},
            {&DevicePortController::idleChanged, "idleChanged"},
            {&DevicePortController::lastErrorChanged, "lastErrorChanged"},
            {&DevicePortController::operationChanged, "operationChanged"},
            {&DevicePortController::progressChanged, "progressChanged"},
            {&DevicePortController::stateChanged, "stateChanged"},
            {&DevicePortController::connected, "connected"},
            {&DevicePortController::disconnected, "disconnected"},
            {&DevicePortController::connecting, "connecting"},
            {&DevicePortController::disconnecting, "disconnecting"},
            {&DevicePortController::operationBegan, "operationBegan"},
        };
        for (const auto& [signal, name] : plain)
            connect(controller, signal, this, [this, n = QString::fromLatin1(name)] { events.append(n); });
        connect(controller, &DevicePortController::operationComplete, this, [this](bool success) {
            events.append(success ? QStringLiteral("operationComplete:true")
                                  : QStringLiteral("operationComplete:false"));
        });
    }

    // The events after the first n, which are dropped.
    QStringList since(qsizetype n) const { return events.mid(n); }
    // Processes events until the text has been recorded count times (true)
    // or timeoutMs has passed.
    bool waitFor(const QString& event, int count = 1, int timeoutMs = 15000)
    {
        return QTest::qWaitFor([&] { return events.count(event) >= count; }, timeoutMs);
    }

    QStringList events;
};
