/*
 * Defines the Lua side of two test modules and registers them for a script state. Probe is an
 * object module: probeNew returns an object for a session id, and its methods log and title find
 * their session through that object and reach it with luamodule::withSession. probe is a function
 * module whose functions take a session id as argument 1 (post, port) or none at all (gui, fail).
 * The two globals are shared with the tests: probeGuiSteps counts gui steps that actually ran, and
 * probePortStep is an optional hook that probe.port runs on the port before it reads the address.
 */
#include "ProbeModule.h"

#include "device/DevicePort.h"
#include "qtvalue/QtValue.h"
#include "scripting/LuaModule.h"
#include "scripting/lua/LuaValue.h"
#include "session/Session.h"

#include <QString>

std::atomic<int> probeGuiSteps{0};
std::function<void(DevicePort& port)> probePortStep;

namespace {

// beginConstruction works out the session id from the call's arguments, with no extra check
// (nullptr). The constructor then returns exactly one value, the object pushed for that id; next
// is filled in but never read.
int probeNew(lua_State* L)
{
    int next = 0;
    const lua_Integer sessionId = luamodule::beginConstruction(L, "Probe", nullptr, next);
    luamodule::pushObject(L, sessionId);
    return 1;
}

int probeLog(lua_State* L)
{
    // A method takes its session id from the object itself, so argument 1 is the object and the
    // text is argument 2.
    const lua_Integer sessionId = luamodule::methodSessionId(L);
    const QString text = QString::fromStdString(luabind::checkString(L, 2));
    luamodule::withSession(sessionId, [&](Session& session) { session.log()->append(text, 0, 2); });
    return 0;
}

int probeTitle(lua_State* L)
{
    const lua_Integer sessionId = luamodule::methodSessionId(L);
    QByteArray title;
    // The title is converted to UTF-8 inside the step, while the session is reached. If the step
    // never runs, an empty string is pushed. The explicit length keeps embedded NUL bytes.
    luamodule::withSession(sessionId, [&](Session& session) { title = session.title().toUtf8(); });
    lua_pushlstring(L, title.constData(), std::size_t(title.size()));
    return 1;
}

int probePost(lua_State* L)
{
    const lua_Integer sessionId = luabind::checkInteger(L, 1);
    const QString text = QString::fromStdString(luabind::checkString(L, 2));
    // text is captured by value, so the posted step does not depend on this stack frame still
    // existing when it runs.
    luamodule::postToSession(sessionId, [text](Session& session) { session.log()->append(text, 0, 2); });
    return 0;
}

int probeGui(lua_State*)
{
    // The counter is atomic because the step runs on the GUI thread while the test reads it from
    // elsewhere.
    luamodule::runOnGui([](ScriptHost&) { ++probeGuiSteps; });
    return 0;
}

int probeFail(lua_State*)
{
    luamodule::runOnGui([](ScriptHost&) { throw luabind::Error("thrown on the GUI thread"); });
    return 0;
}

int probePort(lua_State* L)
{
    const lua_Integer sessionId = luabind::checkInteger(L, 1);
    // The hook, when set, runs on the port first. The port's address is then turned into a
    // kest::Value, which pushValue hands to Lua and whose push count it returns.
    const kest::Value address = luamodule::callPort(sessionId, [](DevicePort& port) {
        if (probePortStep)
            probePortStep(port);
        return QtValue::fromString(port.address());
    });
    return pushValue(L, address);
}

// Methods are looked up on Probe objects; the functions below form the plain probe table.
const luabind::Member probeMethods[] = {
    {"log", luabind::wrap<probeLog>},
    {"title", luabind::wrap<probeTitle>},
};

const luabind::Member probeFunctions[] = {
    {"post", luabind::wrap<probePost>},
    {"gui", luabind::wrap<probeGui>},
    {"fail", luabind::wrap<probeFail>},
    {"port", luabind::wrap<probePort>},
};

} // namespace

void registerProbeModules(lua_State* L)
{
    // Each push leaves one value on the stack, and registerModule files it under the name given.
    // For "nothing" that value is nil.
    luamodule::pushObjectModule(L, luabind::wrap<probeNew>, probeMethods);
    luamodule::registerModule(L, "Probe");
    luamodule::pushFunctionModule(L, probeFunctions);
    luamodule::registerModule(L, "probe");
    lua_pushnil(L);
    luamodule::registerModule(L, "nothing");
}
