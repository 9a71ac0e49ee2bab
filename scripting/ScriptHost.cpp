#include "scripting/ScriptHost.h"

#include <QByteArray>
#include <QUrl>

#include <atomic>

namespace {

std::atomic<ScriptHost*> installedHost{nullptr};

} // namespace

ScriptHost* ScriptHost::current() { return installedHost.load(); }

ScriptHost* ScriptHost::install(ScriptHost* host) { return installedHost.exchange(host); }

bool ScriptHost::withdraw(ScriptHost* host)
{
    ScriptHost* expected = host;
    return host && installedHost.compare_exchange_strong(expected, nullptr);
}

QVariant ScriptHost::preference(const QString&) { return {}; }

QVariant ScriptHost::deviceCapability(Session&, const QString&) { return {}; }

QString ScriptHost::dataFolder() { return {}; }

QString ScriptHost::scriptFolder() { return {}; }

QString ScriptHost::resolveScriptPath(const QString& path) { return path; }

void ScriptHost::findSessions(const kest::Value&, QList<int>&) {}

int ScriptHost::openFile(const QUrl&) { return 0; }

int ScriptHost::openDevice(const QString&, uint, bool, bool) { return 0; }

int ScriptHost::parseDetectHints(const QByteArray&) { return 0; }

std::optional<bool> ScriptHost::connectModeAcceptsBaud(int) { return std::nullopt; }
ScriptPack ScriptHost::packByName(const QString&) const { return {}; }

ScriptPack ScriptHost::packForDevice(const QString&) const { return {}; }

const TagDB* ScriptHost::tagDatabase() const { return nullptr; }

void ScriptHost::focusSessionTab(int) {}

void ScriptHost::highlightSessionTab(int) {}
