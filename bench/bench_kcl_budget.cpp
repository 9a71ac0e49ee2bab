// How long programs that never end run before the step budget stops them
// with 41 "Step limit exceeded": a plain endless loop (the baseline, about
// kStepLimit instructions) against loops whose instructions do much work
// each (a list that grows, copies of a long string) and a store handler
// that reads, a million times, a key whose own handler loops a million
// times. The budget counts work, so each of them ends within a bounded
// multiple of the plain loop's time.
#include "BenchRatio.h"
#include "core/kcl/Evaluator.h"
#include "core/kcl/Kcl_Compiler.h"
#include "core/nvdb/NVDB.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

kest::Value compiled(const std::string& text)
{
    kest::Kcl_Compiler compiler;
    return compiler.compileFunction(text.data(), int(text.size()));
}

// The call must end with the step limit; anything else is no measurement.
bool endsAtTheLimit(const kest::Value& result)
{
    return result.isError() && result.errorMessageLength() > 0 &&
           std::string(result.errorMessage()) == "Step limit exceeded";
}

void runToTheLimit(benchmark::State& state, const char* text)
{
    const kest::Value f = compiled(text);
    kest::Evaluator evaluator(nullptr, 64);
    for (auto _ : state) {
        const kest::Value result = evaluator.call(f, 0, nullptr);
        if (!endsAtTheLimit(result)) {
            state.SkipWithError("the program did not end at the step limit");
            return;
        }
    }
}

void BM_KclPlainEndlessLoop(benchmark::State& state)
{
    runToTheLimit(state, "function () var n := 0; loop n := n + 1; end loop; end function");
}
BENCHMARK(BM_KclPlainEndlessLoop)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_KclGrowingList(benchmark::State& state)
{
    runToTheLimit(state, "function () var s := []; loop s := s & [1]; end loop; end function");
}
BENCHMARK(BM_KclGrowingList)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_KclLongStringCopies(benchmark::State& state)
{
    runToTheLimit(state, "function () var s := \"x\" * 60000000; loop var t := s & \"y\"; end loop; end function");
}
BENCHMARK(BM_KclLongStringCopies)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_KclNestedHandlers(benchmark::State& state)
{
    kest::NVDB db;
    const auto key = [](const char* text) { return kest::Value::makeString(text); };
    db.set(key("app.b'OnRead"), compiled("function (k) var n := 0; for i is 1 to 1000000 loop n := n + 1; end loop; "
                                         "return n; end function"));
    db.set(key("app.a'OnRead"), compiled("function (k) var n := 0; for i is 1 to 1000000 loop n := n + app.b; "
                                         "end loop; return n; end function"));
    for (auto _ : state) {
        if (!endsAtTheLimit(db.get(key("app.a")))) {
            state.SkipWithError("the read did not end at the step limit");
            return;
        }
    }
}
BENCHMARK(BM_KclNestedHandlers)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

#define OSC_BUDGET_BENCH(name) "BM_Kcl" name "/iterations:3"

// The list and the handlers end within a few times the plain loop's time.
// Long texts are charged one step per 16 bytes, which is what copying them
// costs while they stay in the cache; a text of tens of megabytes comes in
// fresh pages that cost far more on first touch, so its loop ends within
// about fifty plain loops (about a second) instead.
OSC_BENCH_RATIO(OSC_BUDGET_BENCH("GrowingList"), OSC_BUDGET_BENCH("PlainEndlessLoop"), 10.0);
OSC_BENCH_RATIO(OSC_BUDGET_BENCH("LongStringCopies"), OSC_BUDGET_BENCH("PlainEndlessLoop"), 50.0);
OSC_BENCH_RATIO(OSC_BUDGET_BENCH("NestedHandlers"), OSC_BUDGET_BENCH("PlainEndlessLoop"), 10.0);
