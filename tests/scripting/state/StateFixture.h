#pragma once

// What the tests of the session state share: a door to the application that
// answers the scripts' service questions from fields and records the
// sessions they open, a session with its Lua gateway, and helpers that run
// a task to its end or a chunk in a fresh state on the test's thread.

#include "../TaskTestSupport.h"

#include "scripting/SessionLuaAPI.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <gtest/gtest.h>

#include <optional>

class StateHost : public RecordingScriptHost
{
public:
    struct OpenedDevice {
        QString address;
        uint hint;
        bool factory;
        bool visible;
    };

    QVariant preference(const QString& key) override { return preferences.value(key); }
    QVariant deviceCapability(Session&, const QString& name) override { return capabilities.value(name); }
    QString dataFolder() override { return dataPath; }
    QString scriptFolder() override { return scriptsPath; }
    void findSessions(const kest::Value& criteria, QList<int>& out) override
    {
        lastCriteria = criteria;
        out += matches;
    }
    int openFile(const QUrl& url) override
    {
        openedFiles.append(url);
        return openFileResult;
    }
    int openDevice(const QString& address, uint hint, bool factory, bool visible) override
    {
        openedDevices.append({address, hint, factory, visible});
        return openDeviceResult;
    }
    int parseDetectHints(const QByteArray& names) override { return detectHints.value(names, 0); }
    std::optional<bool> connectModeAcceptsBaud(int hint) override
    {
        lastModeHint = hint;
        return baudAccepted;
    }

    QMap<QString, QVariant> preferences;
    QMap<QString, QVariant> capabilities;
    QString dataPath;
    QString scriptsPath;
    QList<int> matches;
    kest::Value lastCriteria;
    QList<QUrl> openedFiles;
    int openFileResult = 0;
    QList<OpenedDevice> openedDevices;
    int openDeviceResult = 0;
    QMap<QByteArray, int> detectHints;
    std::optional<bool> baudAccepted;
    int lastModeHint = -1;
};

struct LogLine {
    QString text;
    quint32 attributes;
    int verbosity;
    bool operator==(const LogLine&) const = default;
};

void PrintTo(const LogLine& line, std::ostream* os);

class SessionState : public ::testing::Test
{
protected:
    SessionState();
    ~SessionState() override;

    // A further session with its gateway.
    SessionLuaAPI* addSession(int id);

    // Runs code as a task of the session (attributes as the console's
    // tasks) and waits for its end: its result, null when it did not start.
    kest::Value run(const QString& code, const QList<kest::Value>& args = {});
    // Waits for the end of a started task; its result.
    kest::Value finish(int taskId);

    // The session's log from entry first on.
    QList<LogLine> lines(int first = 0) const;

    StateHost host;
    TaskManager manager;
    Session* session = nullptr;
    SessionLuaAPI* api = nullptr;
    QMap<int, kest::Value> finished;
};

// The text of a string value; "" for any other.
std::string textOf(const kest::Value& value);
