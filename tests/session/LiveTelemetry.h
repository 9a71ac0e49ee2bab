#pragma once

// A live telemetry over a real device port in its thread: a scripted
// interface behind a silent loopback line, so that the port connects and
// lists the parameters the test defines. Poll results with chosen
// timestamps are emitted as the port's own valuesUpdated from the port's
// thread, and reach the telemetry queued, as they do in the program.

#include "core/value/Value.h"
#include "device/ParameterDefinition.h"
#include "session/Telemetry.h"
#include "tests/device/LineDevice.h"
#include "tests/device/PortTestSupport.h"
#include "tests/device/ScriptedInterface.h"

#include <QDateTime>
#include <QStringList>
#include <memory>

class LiveTelemetry
{
public:
    LiveTelemetry();
    ~LiveTelemetry();

    InterfaceScript script;

    // A definition of a quantity whose native unit is the archetype's and
    // display unit displayUnits's (unit texts like "[mV]").
    static ParameterDefinition quantity(const char* name, const char* archetype, const char* displayUnits,
                                        bool timeSeries);

    // Connects the port with the script's definitions; false when it did
    // not connect.
    bool connectPort();
    DevicePort* port() const { return m_holder->port(); }
    const QSharedPointer<ValueTable>& vars() const { return m_holder->values(); }

    // The telemetry of the connected port, at once.
    Telemetry* create();
    // The telemetry of the connected port, once its first poll result (the
    // one it asks for) has arrived; x = 0 is then that result's time.
    Telemetry* start();
    // Asks the port's thread to disconnect the device.
    void disconnectPort() { m_holder->disconnectDevice(); }
    // Emits a poll result msFromStart after the first one, from the port's
    // thread, and returns once the telemetry's thread has had it.
    void sendResult(qint64 msFromStart, const QStringList& names = {}, const QList<QtValue>& values = {});

private:
    std::unique_ptr<ScriptedCreators> m_creators;
    std::unique_ptr<LineDevice> m_device;
    std::unique_ptr<PortHolder> m_holder;
    Telemetry* m_telemetry = nullptr;
};

// The number a text reads as ("2.5", "1e3").
inline kest::Value number(const char* text) { return kest::Value::parseNumber(text, 0); }
