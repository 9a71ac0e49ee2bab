#include "scripting/ScriptHost.h"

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

ScriptPack ScriptHost::packByName(const QString&) const { return {}; }

ScriptPack ScriptHost::packForDevice(const QString&) const { return {}; }

const TagDB* ScriptHost::tagDatabase() const { return nullptr; }

QString ScriptHost::userScriptFolder() const { return {}; }
