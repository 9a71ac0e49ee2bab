// What the abort costs while none is requested: four scripts (a numeric
// loop, fib(30), building strings, building tables) as tasks of a session,
// on a worker with the abort guard, against the stock lua5.4 interpreter
// running the same text. Both sides are timed in CPU seconds (the task's
// process, the interpreter's child), which a machine busy with other work
// disturbs far less than wall time; the task's side includes setting up
// the session's state and closing it, the interpreter's its start.

#include "BenchRatio.h"
#include "BenchScriptHost.h"

#include <QFile>
#include <QString>

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <string>

extern char** environ;

namespace {

constexpr char kNumericLoop[] = "local n = 0 for i = 1, 50000000 do n = n + i end return n";
constexpr char kFib[] = "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end\n"
                        "return fib(30)";
constexpr char kStrings[] = "local parts = {}\n"
                            "for i = 1, 400000 do parts[i] = string.format('%d:%s', i, 'x') .. i end\n"
                            "return #table.concat(parts, ',')";
constexpr char kTables[] = "local t = {}\n"
                           "for i = 1, 1000000 do t[i] = {i, i * 2, name = 'n' .. (i % 100)} end\n"
                           "return #t";

double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void BM_Task(benchmark::State& state, const char* code)
{
    oscbench::BenchScriptHost& host = oscbench::scriptHost();
    const QString text = QString::fromUtf8(code);
    for (auto _ : state) {
        const double before = cpuSeconds(RUSAGE_SELF);
        const int id = host.api->execute(QStringLiteral("bench"), text, {}, 0x10000004, 1);
        if (id == 0) {
            state.SkipWithError("the task did not start");
            return;
        }
        host.waitFor(id);
        state.SetIterationTime(cpuSeconds(RUSAGE_SELF) - before);
    }
}

void BM_StockLua(benchmark::State& state, const char* code)
{
    const QString path = oscbench::scratchDir().filePath(QStringLiteral("script%1.lua").arg(qHash(code)));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(code) < 0) {
        state.SkipWithError("cannot write the script");
        return;
    }
    file.close();
    const std::string interpreter = OSC_LUA_INTERPRETER;
    const std::string script = path.toStdString();
    char* argv[] = {const_cast<char*>(interpreter.c_str()), const_cast<char*>(script.c_str()), nullptr};
    for (auto _ : state) {
        const double before = cpuSeconds(RUSAGE_CHILDREN);
        pid_t child = 0;
        int status = 0;
        if (posix_spawn(&child, argv[0], nullptr, nullptr, argv, environ) != 0 || waitpid(child, &status, 0) < 0 ||
            !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("lua5.4 failed");
            return;
        }
        state.SetIterationTime(cpuSeconds(RUSAGE_CHILDREN) - before);
    }
}

#define OSC_LUA_PAIR(name, code)                                                                           \
    BENCHMARK_CAPTURE(BM_Task, name, code)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5); \
    BENCHMARK_CAPTURE(BM_StockLua, name, code)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)

OSC_LUA_PAIR(numeric_loop, kNumericLoop);
OSC_LUA_PAIR(fib30, kFib);
OSC_LUA_PAIR(strings, kStrings);
OSC_LUA_PAIR(tables, kTables);

OSC_BENCH_RATIO("BM_Task/numeric_loop/iterations:5/manual_time", "BM_StockLua/numeric_loop/iterations:5/manual_time",
                1.15);
OSC_BENCH_RATIO("BM_Task/fib30/iterations:5/manual_time", "BM_StockLua/fib30/iterations:5/manual_time", 1.15);
OSC_BENCH_RATIO("BM_Task/strings/iterations:5/manual_time", "BM_StockLua/strings/iterations:5/manual_time", 1.15);
OSC_BENCH_RATIO("BM_Task/tables/iterations:5/manual_time", "BM_StockLua/tables/iterations:5/manual_time", 1.15);

} // namespace
