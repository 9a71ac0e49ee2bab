#pragma once

// The start of most device-port tests: a scripted interface that the
// program's creator table builds, a keep-awake counter and a silent line
// device to connect to; and a request's result as text.

#include "core/value/Value.h"
#include "qtvalue/QtValue.h"
#include "tests/device/LineDevice.h"
#include "tests/device/PortTestSupport.h"
#include "tests/device/ScriptedInterface.h"

#include <QString>

#include <gtest/gtest.h>

struct ScriptedPortTest : ::testing::Test {
    InterfaceScript script;
    ScriptedCreators creators{script};
    KeepAwakeCounter awake;
    LineDevice device{LineDevice::Mode::Silent};
};

// "error 81 Not connected" for an error value, else its display form.
inline QString resultText(const kest::Value& value)
{
    if (value.isError())
        return QStringLiteral("error %1 %2").arg(value.errorCode()).arg(QString::fromUtf8(value.errorMessage()));
    return QtValue::toDisplayString(value);
}
