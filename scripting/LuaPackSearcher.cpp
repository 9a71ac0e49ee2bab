#include "scripting/LuaPackSearcher.h"

#include "scripting/LuaCrossing.h"
#include "scripting/LuaModule.h"
#include "scripting/ScriptHost.h"
#include "scripting/lua/LuaAbortGuard.h"
#include "scripting/lua/LuaBind.h"
#include "session/DeviceInfo.h"
#include "session/Session.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QtDebug>

#include <climits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char* kPackField = "_REQUIRE.PACK";
constexpr const char* kPackPathField = "_REQUIRE.PACKPATH";
constexpr const char* kPackNotFound = "Device support pack not found";
constexpr const char* kModuleNotFound = "Module not found: ";
// A module name holding one of these is never looked for: it would leave
// the folder or change the templates.
constexpr const char* kForbiddenInName = "/\\:;?";

// Where the pack of one call came from; it decides which fields a module
// found along package.path gets.
enum class ContextFrom { Name, Caller, Session, None };

struct PackContext {
    QString pack;
    QString searchPath; // templates, not the folder
    ContextFrom from = ContextFrom::None;
};

// Where a template of the search list came from.
enum class Place { Pack, Program, Path };

struct Template {
    QString text;
    Place place;
};

QString qText(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
std::string utf8(const QString& s)
{
    const QByteArray bytes = s.toUtf8();
    return std::string(bytes.constData(), size_t(bytes.size()));
}

QString templatesBelow(const QString& folder)
{
    return folder + QStringLiteral("/?.lua;") + folder + QStringLiteral("/?/init.lua");
}

QString packSearchPath(const ScriptPack& pack)
{
    return pack.name.isEmpty() ? QString() : templatesBelow(pack.folder + QStringLiteral("/scripts"));
}

void appendTemplates(std::vector<Template>& out, const QString& path, Place place)
{
    for (const QString& part : path.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        out.push_back({part, place});
}

// The string field key of the table or userdata at index; nothing when it
// is missing or holds anything else.
std::optional<std::string> stringField(lua_State* L, int index, const char* key)
{
    const bool isString = luabind::getField(L, index, key) == LUA_TSTRING;
    std::optional<std::string> text;
    if (isString) {
        size_t length = 0;
        const char* data = lua_tolstring(L, -1, &length);
        text = std::string(data, length);
    }
    lua_pop(L, 1);
    return text;
}

// Pushes the _ENV upvalue of the function that called require and returns
// true; false, and nothing pushed, when that function has none (a C
// function such as pcall, or a Lua function that reads no global).
bool pushCallerEnvironment(lua_State* L)
{
    lua_Debug frame;
    if (!lua_getstack(L, 1, &frame))
        return false;
    luabind::needStack(L, 3);
    lua_getinfo(L, "f", &frame);
    const int function = lua_gettop(L);
    for (int i = 1;; ++i) {
        const char* name = lua_getupvalue(L, function, i);
        if (!name)
            break;
        if (std::string_view(name) == "_ENV") {
            lua_remove(L, function);
            return true;
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return false;
}

// The type of the session's device, read on the GUI thread where the
// session lives; empty for an unknown session.
QString sessionDeviceType(lua_Integer sessionId)
{
    QString type;
    luamodule::runOnGui([&](ScriptHost& host) {
        Session* session = sessionId <= INT_MAX ? host.getSession(int(sessionId)) : nullptr;
        if (session && session->deviceInfo())
            type = session->deviceInfo()->type();
    });
    return type;
}

PackContext packContext(lua_State* L, const QString& name, QString& moduleName)
{
    const ScriptHost* host = ScriptHost::current();
    PackContext context;
    const qsizetype slash = name.indexOf(QLatin1Char('/'));
    if (slash >= 0) {
        moduleName = name.mid(slash + 1);
        const ScriptPack pack = host ? host->packByName(name.left(slash)) : ScriptPack{};
        if (pack.name.isEmpty())
            throw luabind::Error(kPackNotFound);
        return {pack.name, packSearchPath(pack), ContextFrom::Name};
    }
    moduleName = name;
    if (!pushCallerEnvironment(L))
        throw luabind::LayerError(luabind::kOptionalEmpty);
    const int environment = lua_gettop(L);
    const std::optional<std::string> pack = stringField(L, environment, kPackField);
    if (pack) {
        const std::string path = stringField(L, environment, kPackPathField).value_or(std::string());
        lua_pop(L, 1);
        return {qText(*pack), qText(path), ContextFrom::Caller};
    }
    lua_pop(L, 1);
    const lua_Integer sessionId = luamodule::ownSessionId(L);
    if (sessionId >= 1) {
        const QString type = sessionDeviceType(sessionId);
        const ScriptPack found = host ? host->packForDevice(type) : ScriptPack{};
        return {found.name, packSearchPath(found), ContextFrom::Session};
    }
    return context;
}

// The value of package.path now; empty when it is no string.
QString currentPackagePath(lua_State* L)
{
    luabind::needStack(L, 3);
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    lua_pushstring(L, "package");
    const int type = lua_rawget(L, -2);
    QString path;
    if (type == LUA_TTABLE || type == LUA_TUSERDATA)
        path = qText(stringField(L, -1, "path").value_or(std::string()));
    lua_pop(L, 2);
    return path;
}

std::vector<Template> searchList(lua_State* L, const PackContext& context, bool plainName)
{
    std::vector<Template> list;
    if (!context.pack.isEmpty())
        appendTemplates(list, context.searchPath, Place::Pack);
    if (plainName) {
        const QString programScripts =
            QDir::cleanPath(QCoreApplication::applicationDirPath()) + QDir::separator() + QStringLiteral("scripts");
        appendTemplates(list, templatesBelow(programScripts), Place::Program);
        appendTemplates(list, currentPackagePath(L), Place::Path);
    }
    return list;
}

// The first template whose candidate file exists, or none.
const Template* findModule(const std::vector<Template>& list, const QString& moduleName, QString& file)
{
    for (const char* c = kForbiddenInName; *c; ++c) {
        if (moduleName.contains(QLatin1Char(*c)))
            return nullptr;
    }
    QString converted = moduleName;
    converted.replace(QLatin1Char('.'), QDir::separator());
    for (const Template& t : list) {
        QString candidate = t.text;
        candidate.replace(QLatin1Char('?'), converted);
        const QFileInfo info(candidate);
        if (info.isNativePath() && info.exists()) {
            file = candidate;
            return &t;
        }
    }
    return nullptr;
}

void rawSetString(lua_State* L, int table, const char* key, const QString& value)
{
    lua_pushstring(L, key);
    const std::string text = utf8(value);
    lua_pushlstring(L, text.data(), text.size());
    lua_rawset(L, table);
}

// Gives the chunk on top a new environment that reads the globals and
// keeps the module's own global assignments, with the pack fields that its
// own require calls start from.
void installModuleEnvironment(lua_State* L, const PackContext& context, Place place)
{
    luabind::needStack(L, 4);
    lua_createtable(L, 0, 2);
    const int environment = lua_gettop(L);
    lua_createtable(L, 0, 1);
    lua_pushstring(L, "__index");
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    lua_rawset(L, -3);
    luabind::setMetatable(L, environment);
    if (place == Place::Pack || (place == Place::Path && context.from == ContextFrom::Caller)) {
        rawSetString(L, environment, kPackField, context.pack);
        rawSetString(L, environment, kPackPathField, context.searchPath);
    } else if (place == Place::Program) {
        rawSetString(L, environment, kPackField, QString());
        rawSetString(L, environment, kPackPathField, QString());
    }
    // A text chunk's only upvalue is its _ENV.
    if (!lua_setupvalue(L, environment - 1, 1))
        lua_pop(L, 1);
}

// Pushes the registry's _LOADED, made when the state has none yet (the
// registry has no metatable, so nothing else runs).
void pushLoaded(lua_State* L)
{
    luabind::needStack(L, 3);
    luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
}

// Runs the module file and leaves its first result on top; a failure is
// logged and raised with the module's message unchanged.
void runModule(lua_State* L, const QString& file, const PackContext& context, Place place, const std::string& name,
               const QString& moduleName)
{
    const QByteArray path = QFile::encodeName(file);
    if (luaL_loadfilex(L, path.constData(), "t") != LUA_OK) {
        const std::string message = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : std::string();
        throw luabind::LayerError(message);
    }
    installModuleEnvironment(L, context, place);
    const std::string module = utf8(moduleName);
    luabind::needStack(L, 2);
    lua_pushlstring(L, module.data(), module.size());
    lua_pushlstring(L, path.constData(), size_t(path.size()));
    if (luabind::callProtected(L, 2, 1) != LUA_OK) {
        size_t length = 0;
        const char* text = lua_type(L, -1) == LUA_TSTRING ? lua_tolstring(L, -1, &length) : "";
        const std::string message(text, length);
        qWarning("require('%s'): Lua error: %s", name.c_str(), message.c_str());
        throw luabind::LayerError(message);
    }
}

int requireBody(lua_State* L)
{
    const int arguments = lua_gettop(L);
    const std::string name = luabind::checkString(L, 1);
    const bool setGlobal = arguments >= 2 && lua_isboolean(L, arguments) && lua_toboolean(L, arguments);

    QString moduleName;
    const PackContext context = packContext(L, qText(name), moduleName);
    const QString key = context.pack.isEmpty() ? moduleName : context.pack + QLatin1Char('/') + moduleName;
    const std::string keyText = utf8(key);

    lua_settop(L, arguments);
    pushLoaded(L);
    const int loaded = lua_gettop(L);
    lua_pushlstring(L, keyText.data(), keyText.size());
    if (lua_rawget(L, loaded) != LUA_TNIL)
        return 1;
    lua_pop(L, 1);

    const std::vector<Template> list = searchList(L, context, name.find('/') == std::string::npos);
    QString file;
    const Template* found = findModule(list, moduleName, file);
    if (!found)
        throw luabind::Error(kModuleNotFound + keyText);
    runModule(L, file, context, found->place, name, moduleName);

    const int result = lua_gettop(L);
    lua_pushlstring(L, keyText.data(), keyText.size());
    if (!lua_isnil(L, result)) {
        lua_pushvalue(L, result);
        lua_rawset(L, loaded);
    } else if (lua_rawget(L, loaded) == LUA_TNIL) {
        lua_pop(L, 1);
        lua_pushlstring(L, keyText.data(), keyText.size());
        lua_pushboolean(L, 1);
        lua_rawset(L, loaded);
    } else {
        lua_pop(L, 1);
    }

    lua_pushlstring(L, keyText.data(), keyText.size());
    lua_rawget(L, loaded);
    if (setGlobal) {
        const int value = lua_gettop(L);
        luabind::needStack(L, 3);
        lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
        lua_pushlstring(L, keyText.data(), keyText.size());
        lua_pushvalue(L, value);
        lua_rawset(L, -3);
        lua_pop(L, 1);
    }
    return 1;
}

} // namespace

void installPackSearcher(lua_State* L)
{
    luabind::needStack(L, 4);
    luamodule::pushFunctionModule(L, {});
    const int module = lua_gettop(L);
    lua_pushstring(L, "loaded");
    pushLoaded(L);
    lua_rawset(L, module);
    ScriptHost* host = ScriptHost::current();
    const QString userScripts = host ? host->scriptFolder() : QString();
    rawSetString(L, module, "path", userScripts.isEmpty() ? QString() : templatesBelow(userScripts));
    luamodule::registerModule(L, "package");

    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    lua_pushstring(L, "require");
    lua_pushcfunction(L, luabind::wrap<requireBody>);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}
