#include "scripting/LuaStringModule.h"

#include "scripting/LuaModule.h"
#include "scripting/lua/LuaBind.h"

#include <QString>
#include <QStringList>

namespace {

// string.split(s, separator [, keepEmpty]): plain text, case-sensitive;
// empty parts are kept unless keepEmpty is false.
int split(lua_State* L)
{
    const QString text = QString::fromStdString(luabind::checkString(L, 1));
    const QString separator = QString::fromStdString(luabind::checkString(L, 2));
    const bool keepEmpty = luabind::optBoolean(L, 3).value_or(true);
    const QStringList parts =
        text.split(separator, keepEmpty ? Qt::KeepEmptyParts : Qt::SkipEmptyParts, Qt::CaseSensitive);
    luabind::needStack(L, 2);
    lua_createtable(L, int(parts.size()), 0);
    lua_Integer index = 0;
    for (const QString& part : parts) {
        const QByteArray bytes = part.toUtf8();
        lua_pushlstring(L, bytes.constData(), std::size_t(bytes.size()));
        lua_rawseti(L, -2, ++index);
    }
    return 1;
}

constexpr luabind::Member kFunctions[] = {{"split", luabind::wrap<split>}};

} // namespace

void pushStringModule(lua_State* L) { luamodule::pushExtendedStandardTable(L, "string", kFunctions); }
