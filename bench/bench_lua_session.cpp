// A console Lua line against a bare Lua state: the GUI thread's share of
// runLua("1") (a state set up with the program's modules, the line loaded,
// the task handed to a worker) and the whole round trip to the task's end,
// each against luaL_newstate + luaL_openlibs + load + lua_close.

#include "BenchRatio.h"

#include "qtvalue/QtValue.h"
#include "scripting/ScriptHost.h"
#include "scripting/SessionLuaAPI.h"
#include "scripting/TaskManager.h"
#include "session/Session.h"

#include <QCoreApplication>
#include <QObject>

#include <benchmark/benchmark.h>
#include <lua.hpp>

namespace {

QCoreApplication& application()
{
    static int argc = 1;
    static char name[] = "bench_lua_session";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// One session and the task manager, as the application would lend them.
class BenchHost : public ScriptHost
{
public:
    BenchHost() : session(1)
    {
        application();
        QtValue::registerMetaTypes();
        // The echo and result lines would go to the console otherwise.
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        api = new SessionLuaAPI(&session);
        ScriptHost::install(this);
    }
    ~BenchHost()
    {
        manager.abortAll();
        ScriptHost::withdraw(this);
    }
    QObject* guiContext() override { return &context; }
    Session* getSession(int id) override { return id == 1 ? &session : nullptr; }
    Session* acquireSession(int id) override
    {
        if (id != 1)
            return nullptr;
        session.lifetimeLock().lockForRead();
        return &session;
    }
    TaskManager* taskManager() const override { return const_cast<TaskManager*>(&manager); }

    // Runs events until the task has ended.
    void waitFor(int taskId)
    {
        while (lastFinished != taskId)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

    QObject context;
    Session session;
    TaskManager manager;
    SessionLuaAPI* api = nullptr;
    int lastFinished = 0;
};

BenchHost& host()
{
    static BenchHost instance;
    static const bool connected = [] {
        QObject::connect(&instance.manager, &TaskManager::taskFinished,
                         [](int id, const QtValue&) { instance.lastFinished = id; });
        return true;
    }();
    (void)connected;
    return instance;
}

void BM_BareLuaState(benchmark::State& state)
{
    for (auto _ : state) {
        lua_State* L = luaL_newstate();
        luaL_openlibs(L);
        luaL_loadstring(L, "return 1");
        lua_close(L);
    }
}
BENCHMARK(BM_BareLuaState);

void BM_RunLuaGuiThread(benchmark::State& state)
{
    BenchHost& h = host();
    for (auto _ : state) {
        const int id = h.api->runLua(QStringLiteral("1"));
        state.PauseTiming();
        h.waitFor(id);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RunLuaGuiThread);

void BM_RunLuaRoundTrip(benchmark::State& state)
{
    BenchHost& h = host();
    for (auto _ : state)
        h.waitFor(h.api->runLua(QStringLiteral("1")));
}
BENCHMARK(BM_RunLuaRoundTrip);

OSC_BENCH_RATIO("BM_RunLuaGuiThread", "BM_BareLuaState", 5.0);
OSC_BENCH_RATIO("BM_RunLuaRoundTrip", "BM_BareLuaState", 20.0);

} // namespace
