/*
 * Implements LiveTelemetry. The constructor builds the scripted creators from the test's script
 * and a silent line device. connectPort opens a PortHolder on that device's address as a terminal.
 * create and start build the telemetry from the holder's values and port, so connectPort must run
 * first. sendResult posts a poll result into the port's thread and blocks until a queued marker
 * shows the application thread has handled it.
 */
#include "tests/session/LiveTelemetry.h"

#include "device/DeviceKind.h"

#include <QCoreApplication>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <atomic>

LiveTelemetry::LiveTelemetry()
    : m_creators(std::make_unique<ScriptedCreators>(script))
    , m_device(std::make_unique<LineDevice>(LineDevice::Mode::Silent))
{}

LiveTelemetry::~LiveTelemetry()
{
    // m_holder is null when connectPort was never called; otherwise the port is stopped before any
    // member is destroyed.
    if (m_holder)
        m_holder->stop();
    // The telemetry stays with the test; the port it followed is gone.
}

ParameterDefinition LiveTelemetry::quantity(const char* name, const char* archetype, const char* displayUnits,
                                            bool timeSeries)
{
    ParameterDefinition definition;
    definition.name = name;
    definition.isPrivate = false;
    definition.readonly = true;
    definition.timeSeries = timeSeries;
    // The archetype and display unit are both parsed from text. The value type comes from the
    // archetype, and the starting value is the archetype itself.
    definition.archetype = kest::Value::parseNumber(archetype, 0);
    definition.valueType = definition.archetype.type();
    definition.displayUnits = kest::Value::parseNumber(displayUnits, 0);
    definition.value = definition.archetype;
    return definition;
}

bool LiveTelemetry::connectPort()
{
    m_holder = std::make_unique<PortHolder>(m_device->address(), DeviceKind::Terminal);
    return m_holder->connectAndWait();
}

Telemetry* LiveTelemetry::create()
{
    m_telemetry = Telemetry::createFromPort(vars(), port());
    return m_telemetry;
}

Telemetry* LiveTelemetry::start()
{
    create();
    // With no telemetry from the port there is nothing to wait for.
    if (m_telemetry == nullptr)
        return nullptr;
    Telemetry* telemetry = m_telemetry;
    // The first sample is the poll result the telemetry asks for, which sets x = 0. If it does not
    // arrive within 10 s, start returns null.
    if (!QTest::qWaitFor([telemetry] { return telemetry->sampleCount() == 1; }, 10000))
        return nullptr;
    return telemetry;
}

void LiveTelemetry::sendResult(qint64 msFromStart, const QStringList& names, const QList<QtValue>& values)
{
    // Timestamps are relative to the telemetry's start time; for example, msFromStart 1500 gives
    // startTime plus 1.5 s.
    const QDateTime timestamp = m_telemetry->startTime().addMSecs(msFromStart);
    // The flag is shared so that it outlives this call if the wait times out while the posted
    // lambda is still pending.
    auto delivered = std::make_shared<std::atomic<bool>>(false);
    QObject* receiver = QCoreApplication::instance();
    m_holder->post([timestamp, names, values, delivered, receiver](DevicePort* port) {
        emit port->valuesUpdated(timestamp, names, values);
        // Queued behind the result on the same receiving thread.
        QMetaObject::invokeMethod(
            receiver, [delivered] { delivered->store(true); }, Qt::QueuedConnection);
    });
    // qWaitFor processes events, and that is what lets both queued calls run on this thread. On
    // timeout the test is marked failed but execution goes on.
    if (!QTest::qWaitFor([delivered] { return delivered->load(); }, 10000))
        ADD_FAILURE() << "the poll result did not arrive";
}
