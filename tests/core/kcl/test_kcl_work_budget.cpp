// The step budget of a call counts work, not only instructions: a loop over
// a long string or a growing list, and handlers that read keys whose own
// handlers loop, end with 41 "Step limit exceeded" about as soon as a plain
// endless loop does. Plain loops and builds of many items still fit.
#include "EvalHelpers.h"

#include "core/kcl/Evaluator.h"
#include "core/nvdb/NVDB.h"
#include "core/value/WorkMeter.h"

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <string>

using namespace evaltest;
using kest::Evaluator;
using kest::NVDB;

namespace {

// A generous guard only, for a machine shared with other builds: how long
// each of these takes belongs to the benchmarks. The sanitizer build pays
// for every allocation and page many times over. The guard counts the CPU
// time of the process, not the clock on the wall: a test waiting for its
// turn on a busy machine is not a runaway program.
#if defined(__SANITIZE_ADDRESS__)
constexpr double kGuardSeconds = 30;
#else
constexpr double kGuardSeconds = 10;
#endif

double secondsOf(const std::function<void()>& f)
{
    const std::clock_t start = std::clock();
    f();
    return double(std::clock() - start) / CLOCKS_PER_SEC;
}

TEST(KclWorkBudget, RunawayProgramsEndAtTheStepLimit)
{
    const struct {
        const char* name;
        const char* text;
    } cases[] = {
        {"a list that grows by one item", "function () var s := []; loop s := s & [1]; end loop; end function"},
        {"copies of a long string",
         "function () var s := \"x\" * 60000000; loop var t := s & \"y\"; end loop; end function"},
        {"comparisons of long strings", "function () var s := \"x\" * 60000000; var t := \"x\" * 60000000; var n := 0; "
                                        "loop if s = t then n := n + 1; end if; end loop; end function"},
        {"copies of a long list",
         "function () var s := []; var t; s[1000000] := 1; loop t := s; t[1] := 2; end loop; end function"},
    };
    for (const auto& c : cases) {
        const Value f = compiled(c.text);
        Evaluator e(nullptr, 64);
        std::string result;
        const double took = secondsOf([&] { result = show(e.call(f, 0, nullptr)); });
        EXPECT_EQ(result, "error 41 Step limit exceeded") << c.name;
        EXPECT_LT(took, kGuardSeconds) << c.name;
    }
}

// Each read of app.a reads app.b a million times, and each read of app.b
// loops a million times: the nested handlers draw on the budget of the
// outermost read instead of starting one of their own.
TEST(KclWorkBudget, NestedHandlersDrawOnTheOutermostBudget)
{
    NVDB db;
    db.set(
        key("app.b'OnRead"),
        compiled("function (k) var n := 0; for i is 1 to 1000000 loop n := n + 1; end loop; return n; end function"));
    db.set(key("app.a'OnRead"), compiled("function (k) var n := 0; for i is 1 to 1000000 loop n := n + app.b; "
                                         "end loop; return n; end function"));
    std::string result;
    const double took = secondsOf([&] { result = show(db.get(key("app.a"))); });
    EXPECT_EQ(result, "error 41 Step limit exceeded");
    EXPECT_LT(took, kGuardSeconds);
    // The same through writes, from a Kcl call on an evaluator of its own:
    // a handler that writes a key whose write handler loops.
    Evaluator e(&db, 64);
    db.set(key("app.w'OnWrite"),
           compiled("function (k, v) for i is 1 to 1000000 loop v := v + 1; end loop; return v; end function"));
    const Value writer =
        compiled("function () for i is 1 to 1000 loop app.w := i; end loop; return app.w; end function");
    EXPECT_EQ(show(e.call(writer, 0, nullptr)), "error 41 Step limit exceeded");
    // One read alone fits, and so do a few.
    EXPECT_EQ(show(db.get(key("app.b"))), "1000000");
    const Value few = compiled("function () return app.b + app.b; end function");
    EXPECT_EQ(show(e.call(few, 0, nullptr)), "2000000");
}

// A key whose nested key names itself takes a walk of many reads before the
// store refuses it, and a key may hold many such nested keys: each read
// charges its walk to the work meter, so that a loop of such reads ends at
// the step limit about as soon as a plain loop does (uncharged, the loop
// below ran for minutes).
TEST(KclWorkBudget, StoreReadsChargeTheirKeyWalk)
{
    NVDB db;
    db.set(key("app.b"), key("<app.b>"));
    const struct {
        const char* key;
        int64_t atLeast;
        int64_t atMost;
    } reads[] = {
        {"app.plain", 0, 2},
        {"app.k<app.b>", NVDB::kMaxRedirections * NVDB::kWalkStepWork,
         4 * NVDB::kMaxRedirections * NVDB::kWalkStepWork},
        {"app.k<app.b><app.b><app.b><app.b>", 4 * NVDB::kMaxRedirections * NVDB::kWalkStepWork,
         (NVDB::kMaxWalkSteps + 1) * NVDB::kWalkStepWork},
    };
    for (const auto& r : reads) {
        const int64_t before = kest::workDone();
        db.get(key(r.key));
        const int64_t steps = kest::workDone() - before;
        EXPECT_GE(steps, r.atLeast) << r.key;
        EXPECT_LE(steps, r.atMost) << r.key;
    }

    Evaluator e(&db, 64);
    const Value reader = compiled("function () var n := 0; var x; loop n := n + 1; app.count := n; "
                                  "x := `app.k<app.b><app.b><app.b><app.b><app.b><app.b><app.b><app.b>`; "
                                  "end loop; end function");
    std::string result;
    const double took = secondsOf([&] { result = show(e.call(reader, 0, nullptr)); });
    EXPECT_EQ(result, "error 41 Step limit exceeded");
    EXPECT_LT(took, kGuardSeconds);
    // Each round's read walks at least 8 self-naming chains.
    const int64_t rounds = db.get(key("app.count")).toInt64(0);
    EXPECT_GT(rounds, 0);
    EXPECT_LE(rounds, Evaluator::kStepLimit / (8 * NVDB::kMaxRedirections * NVDB::kWalkStepWork));
}

// A function value called from a handler runs in the handler's run, on its
// budget, and so does each level of a self recursion.
TEST(KclWorkBudget, FunctionsCalledFromHandlersShareTheirBudget)
{
    NVDB db;
    db.set(key("app.f"), compiled("function (n) var s := 0; for i is 1 to n loop s := s + i; end loop; "
                                  "return s; end function"));
    db.set(key("app.r'OnRead"), compiled("function (k) var f := app.f; var s := 0; for i is 1 to 100 loop "
                                         "s := s + f(100000); end loop; return s; end function"));
    EXPECT_EQ(show(db.get(key("app.r"))), "error 41 Step limit exceeded");
    // Self recursion: every level's loop counts against the one call.
    const Value deep = compiled("function (n) var s := 0; for i is 1 to 300000 loop s := s + 1; end loop; "
                                "return n = 0 ? s : s + self(n - 1); end function");
    Evaluator big(nullptr, 1000);
    const Value five(5);
    EXPECT_EQ(show(big.call(deep, 1, &five)), "1800000");
    const Value twenty(20);
    EXPECT_EQ(show(big.call(deep, 1, &twenty)), "error 41 Step limit exceeded");
}

// What a call may do within its budget: plain loops of millions of
// instructions, and lists and maps of many items built one at a time.
TEST(KclWorkBudget, PlainLoopsAndLargeBuildsFit)
{
    const struct {
        const char* text;
        const char* result;
    } cases[] = {
        {"function () var s := 0; for i is 1 to 2000000 loop s := s + i; end loop; return s; end function",
         "2000001000000"},
        {"function () var l := []; for i is 1 to 500000 loop l[i] := i; end loop; return [length(l), l[500000]]; "
         "end function",
         "[500000,500000]"},
        {"function () var l := []; for i is 1 to 300000 loop l := l & [i]; end loop; return [length(l), l[300000]]; "
         "end function",
         "[300000,300000]"},
        {"function () var m := {}; for i is 1 to 100000 loop m[\"k\" & i] := i; end loop; "
         "return [length(m), m[\"k99999\"]]; end function",
         "[100000,99999]"},
        {"function () var s := \"x\" * 1000000; var n := 0; for i is 1 to 100 loop var t := s & \"y\"; "
         "n := n + length(t); end loop; return n; end function",
         "100000100"},
    };
    for (const auto& c : cases) {
        Evaluator e(nullptr, 64);
        EXPECT_EQ(show(e.call(compiled(c.text), 0, nullptr)), c.result) << c.text;
    }
}

// The work that value operations report: one step per item or pair they
// copy, build or compare, one per 16 bytes of text.
TEST(KclWorkBudget, ValueOperationsCountTheirWork)
{
    Value l = Value::makeList(1);
    for (int i = 0; i < 10000; ++i)
        l.append(Value(i), true);
    Value m = Value::makeMap();
    for (int i = 0; i < 1000; ++i)
        m.set(Value::makeString(("k" + std::to_string(i)).c_str()), Value(i), true);
    const Value s = Value::makeString("x").repeat(64000);
    const struct {
        const char* name;
        std::function<void()> op;
        int64_t atLeast;
        int64_t atMost;
    } cases[] = {
        {"list clone", [&] { l.clone(); }, 10000, 20000},
        {"map clone", [&] { m.clone(); }, 1000, 3000},
        {"list join", [&] { Value::concat(l, l); }, 20000, 80000},
        {"list comparison", [&] { Value::compare(l, l.clone()); }, 20000, 40000},
        {"string join", [&] { Value::concat(s, s); }, 8000, 8100},
        {"string comparison", [&] { Value::compare(s, Value::makeString(s.chars(), s.size())); }, 8000, 8100},
        {"string repeat", [&] { s.repeat(10); }, 40000, 40100},
        {"list lengthened", [&] { l.clone().setAt(100000, Value(1), true); }, 100000, 120000},
        {"list search", [&] { l.indexOf(Value(-1), 1); }, 10000, 10100},
        {"keys", [&] { m.keys(); }, 1000, 3000},
        {"a number", [&] { Value::add(Value(1), Value(2)); }, 0, 0},
    };
    for (const auto& c : cases) {
        const int64_t before = kest::workDone();
        c.op();
        const int64_t steps = kest::workDone() - before;
        EXPECT_GE(steps, c.atLeast) << c.name;
        EXPECT_LE(steps, c.atMost) << c.name;
    }
}

} // namespace
