// What a task's state holds after setup: the libraries, what was taken out of
// them, the modules, and the limits a script meets.

#include "StateFixture.h"

#include "scripting/LuaSessionState.h"

#include <QFile>
#include <QTemporaryDir>

#include <lua.hpp>

namespace {

using StateShape = SessionState;

TEST_F(StateShape, TheRemovedNamesAreGone)
{
    const char* removed[] = {"os.exit",       "os.getenv", "os.remove",        "os.setlocale", "io.stderr",
                             "io.stdin",      "io.stdout", "string.dump",      "warn",         "base",
                             "debug.sethook", "_sid",      "debug.getregistry"};
    for (const char* name : removed)
        EXPECT_TRUE(run(QStringLiteral("return %1 == nil").arg(QLatin1String(name))).toBool(false)) << name;
    const char* kept[] = {"io.open",   "os.execute",     "load",       "dofile",       "debug.traceback",
                          "utf8.char", "coroutine.wrap", "math.floor", "table.concat", "_G"};
    for (const char* name : kept)
        EXPECT_TRUE(run(QStringLiteral("return %1 ~= nil").arg(QLatin1String(name))).toBool(false)) << name;
}

TEST_F(StateShape, TheModulesAreRegistered)
{
    // package.loaded is the registry's _LOADED, which holds every module.
    const char* checks[] = {
        "local loaded = package.loaded; return loaded.os == os and loaded.string == string",
        "return package.loaded.globals == true and globals == nil",
        "return package.loaded.task == task and app == package.loaded.app",
        "return type(Console) == 'table' and getmetatable(console) == Console.mt and console.sid == 1",
        "return task.sid == 1",
        "return type(vector) == 'table'",
        "local loaded = package.loaded; return loaded.tdb == tdb and type(tdb.keys) == 'function'",
        "local loaded = package.loaded; return loaded.lmfit == lmfit and type(lmfit.lorentzian) == 'function'",
        "return type(require) == 'function'",
        "return getmetatable(device) == Device.mt and device.sid == 1 and package.loaded.Device == Device",
        "local loaded = package.loaded; return loaded.Telemetry == Telemetry and "
        "getmetatable(telemetry) == Telemetry.mt and telemetry.sid == 1",
        "local loaded = package.loaded; return loaded.Session == Session and getmetatable(session) == "
        "Session.mt and session.sid == 1 and getmetatable(session.vars) == Session.Vars.mt",
        "return type(DataSeries) == 'table' and type(DataSeries.points_mt) == 'table' and "
        "package.loaded.DataSeries == nil",
        "task.newKey = 1; return task.newKey == nil",
    };
    for (const char* check : checks)
        EXPECT_TRUE(run(QString::fromUtf8(check)).toBool(false)) << check;
}

// A binary chunk of "return 1", as luac5.4 writes it.
QByteArray binaryChunk()
{
    lua_State* L = luaL_newstate();
    luaL_loadstring(L, "return 1");
    QByteArray bytes;
    lua_dump(
        L,
        [](lua_State*, const void* data, size_t size, void* out) {
            static_cast<QByteArray*>(out)->append(static_cast<const char*>(data), qsizetype(size));
            return 0;
        },
        &bytes, 0);
    lua_close(L);
    return bytes;
}

TEST_F(StateShape, BinaryChunksAreRefused)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("chunk.luac"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(binaryChunk());
    file.close();

    const QList<kest::Value> args{kest::Value::makeString(binaryChunk().constData(), int(binaryChunk().size())),
                                  kest::Value::makeString(path.toUtf8().constData())};
    const char* attempts[] = {
        "local chunk = ...; return select(2, load(chunk))",
        "local chunk = ...; return select(2, load(chunk, 'c', 'b'))",
        "local _, path = ...; return select(2, loadfile(path))",
        "local _, path = ...; return select(2, loadfile(path, 'b'))",
        "local _, path = ...; return select(2, pcall(dofile, path))",
    };
    for (const char* attempt : attempts) {
        const std::string message = textOf(run(QString::fromUtf8(attempt), args));
        EXPECT_NE(message.find("attempt to load a binary chunk"), std::string::npos) << attempt << ": " << message;
    }
    EXPECT_EQ(run(QStringLiteral("return load('return 3')()")).toInt(0), 3);
    EXPECT_EQ(run(QStringLiteral("local env = {y = 4}; return load('return y', 'c', 't', env)()")).toInt(0), 4);
}

TEST_F(StateShape, AScriptThatAllocatesWithoutEndMeetsTheLimit)
{
    const std::size_t saved = luaMemoryLimit();
    setLuaMemoryLimit(std::size_t(32) << 20);
    const kest::Value result =
        run(QStringLiteral("local t = {} while true do t[#t + 1] = string.rep('x', 4096) .. #t end"));
    setLuaMemoryLimit(saved);
    EXPECT_EQ(result.errorCode(), 32);
    ASSERT_FALSE(lines().isEmpty());
    EXPECT_TRUE(lines().last().text.contains(QStringLiteral("not enough memory"))) << lines().last().text.toStdString();
    EXPECT_EQ(run(QStringLiteral("return 'still here'")).isString(), true);
}

} // namespace
