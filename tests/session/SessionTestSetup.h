#pragma once

// What a session test over simulated devices starts from: the program's
// creator table with the clock, T3 and terminal families in it (the one the
// test found is put back afterwards), the types that cross threads queued,
// and a host whose data folder is a temporary one.

#include "device/DeviceCreators.h"
#include "device/LogEntry.h"
#include "device/TerminalInterface.h"
#include "device/families/NimbInterface.h"
#include "device/families/T3Interface.h"
#include "qtvalue/QtValue.h"
#include "tests/session/RecordingHost.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

struct SessionTestSetup : ::testing::Test {
    void SetUp() override
    {
        QtValue::registerMetaTypes();
        qRegisterMetaType<LogEntryVector>();
        m_saved = installedDeviceCreators();
        installedDeviceCreators() = DeviceCreators();
        registerNimbCreator(installedDeviceCreators());
        registerT3Creator(installedDeviceCreators());
        registerTerminalCreator(installedDeviceCreators());
        ASSERT_TRUE(dir.isValid());
        host.folder = dir.path();
    }
    void TearDown() override { installedDeviceCreators() = m_saved; }

    QTemporaryDir dir;
    RecordingHost host;

private:
    DeviceCreators m_saved;
};
