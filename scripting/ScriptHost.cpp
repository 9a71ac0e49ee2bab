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
