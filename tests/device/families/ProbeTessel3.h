#pragma once

// A Tessel3 interface with poll groups and a parameter write of the test's
// own, over four parameters, so that the registries and the dispatch can be
// driven against the simulator. Each handler counts its runs and sends one
// request, so that the transcript shows whether it ran.

#include "device/ParameterManager.h"
#include "device/families/Tessel3Interface.h"

class ProbeTessel3 : public Tessel3Interface
{
public:
    using Tessel3Interface::Tessel3Interface;

    bool initialize() override
    {
        if (!Tessel3Interface::initialize())
            return false;
        define("Count", kest::Value(int32_t(0)), false);
        define("Level", volts(1), true);
        define("Rail", volts(0.001), true); // the device counts in millivolts
        define("Flag", kest::Value(false), false);
        define("Label", kest::Value::makeString(""), false);
        registerPollHandler("Telemetry", &ProbeTessel3::readTelemetry);
        registerPollHandler("", &ProbeTessel3::readEverything);
        registerPollHandler("security", &ProbeTessel3::readSecurity);
        registerSetValueHandler("Count", &ProbeTessel3::writeCount);
        return true;
    }

    bool readTelemetry()
    {
        ++telemetryRuns;
        const kest::Value reply = transact(buildFrame("D*2", unitId(), ""), false);
        publishValue("Count", kest::Value(int32_t(telemetryRuns)));
        return reply.isString();
    }
    bool readEverything()
    {
        ++fullRuns;
        transact(buildFrame("A15", unitId(), "1"), false);
        publishValue("Label", kest::Value::makeString("full"));
        setInitialPollDone(true);
        return true;
    }
    bool readSecurity()
    {
        ++securityRuns;
        return true;
    }
    kest::Value writeCount(const QByteArray& name, const kest::Value& requested, const kest::Value& current)
    {
        ++writes;
        lastWrite = {name, requested, current};
        const kest::Value reply = transact(buildFrame("A15", unitId(), "2"), false);
        if (!reply.isString())
            return current;
        publishValue(QString::fromUtf8(name), requested);
        return requested;
    }

    // A second reader for a group, replacing the first.
    void replaceTelemetryReader() { registerPollHandler("TELEMETRY", &ProbeTessel3::readSecurity); }

    struct Write {
        QByteArray name;
        kest::Value requested, current;
    };

    int telemetryRuns = 0;
    int fullRuns = 0;
    int securityRuns = 0;
    int writes = 0;
    Write lastWrite;

private:
    static kest::Value volts(double magnitude)
    {
        kest::Unit volt;
        kest::Unit::parse("[V]", 3, volt);
        return kest::Value::makeVector(magnitude, volt);
    }

    // A public parameter of the archetype's kind, valued at the archetype
    // (a quantity at 0 of its unit).
    void define(const char* name, const kest::Value& archetype, bool readonly)
    {
        ParameterDefinition definition;
        definition.name = name;
        definition.isPrivate = false;
        definition.readonly = readonly;
        definition.valueType = archetype.type();
        definition.archetype = archetype.isVector() ? archetype : kest::Value();
        definition.value = archetype.isVector() ? kest::Value::multiply(archetype, kest::Value(int32_t(0))) : archetype;
        parameterManager()->defineParameter(QString::fromLatin1(name), definition);
    }
};
