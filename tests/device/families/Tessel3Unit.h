#pragma once

// One simulated Tessel3 unit with its interface attached to a parameter
// manager over the device test pack, on a clock the test moves.

#include "DevtestEnvironment.h"
#include "TestClock.h"
#include "Tessel3Rig.h"

#include "device/ParameterManager.h"

#include <QCoreApplication>

struct Tessel3Unit {
    // What the detector's probe received.
    static constexpr const char* kProbe = "\x02\r\nC03 00000\r\nTessel3 Cesium Standard, Version 2.05\r\n\x03";

    DevtestEnvironment environment;
    ParameterManager parameters;
    TestClock clock;
    Tessel3Rig rig;
    Tessel3Interface* device = nullptr;

    // Starts the simulator with the options (over a pty at the settings
    // when given) and attaches the interface, in factory mode when asked.
    bool open(const QStringList& options, bool factory = false, const QString& serialSettings = QString())
    {
        if (!environment.isValid())
            return false;
        const bool started = serialSettings.isEmpty() ? rig.start(options) : rig.startSerial(serialSettings, options);
        if (!started)
            return false;
        rig.values->setValue(QStringLiteral("connection.useFactoryMode"), kest::Value(factory));
        device = rig.build(QByteArray(kProbe));
        device->setClock(clock.function());
        return device->attach(&parameters);
    }
    // Runs what the interface queued to itself (the full first poll).
    void runQueued() { QCoreApplication::processEvents(); }
    kest::Value value(const char* name) const { return parameters.value(QString::fromLatin1(name)); }
    kest::Value info(const char* key) const { return parameters.deviceInfo().get(kest::Value::fromStatic(key)); }
    bool defined(const char* name) const
    {
        ParameterDefinition definition;
        return parameters.findParameter(QString::fromLatin1(name), definition);
    }
};
