// Compiled Kcl functions from their text: the evaluator's edge cases, the
// loop forms, and handlers of the settings store written as Kcl.
#include "EvalHelpers.h"
#include "tests/core/support/ValueFixtures.h"

#include "core/kcl/Evaluator.h"
#include "core/nvdb/NVDB.h"
#include "core/value/Status.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace evaltest;
using kest::Evaluator;
using kest::NVDB;

namespace {

// A body that reaches its end without a return statement yields null, whether it is empty or
// declares locals and runs a branch.
TEST(KclEvalText, AFunctionWithoutReturnGivesNull)
{
    EXPECT_EQ(run(compiled("function () end function")), "null");
    EXPECT_EQ(run(compiled("function (a) var b := a; if b then b := 2; end if; end function"), {Value(1)}), "null");
}

TEST(KclEvalText, ArgumentsAgainstParametersWithADefault)
{
    // One required parameter and one with a default, so one or two arguments are accepted.
    const Value f = compiled("function (a, b := 2) return [a, b]; end function");
    EXPECT_EQ(run(f), "error 2 Insufficient arguments");
    // The missing b takes its default 2, and a given b of any type replaces it.
    EXPECT_EQ(run(f, {Value(1)}), "[1,2]");
    EXPECT_EQ(run(f, {Value(1), str("x")}), "[1,\"x\"]");
    EXPECT_EQ(run(f, {Value(1), Value(2), Value(3)}), "error 43 Too many arguments");
    // The same through a call in Kcl.
    const Value g = compiled("function (f, n) if n = 0 then return f(); elsif n = 1 then return f(10); "
                             "else return f(10, 20, 30); end if; end function");
    // g receives f as an argument and calls it from Kcl; the same argument checks apply there, and
    // their error becomes g's result.
    EXPECT_EQ(run(g, {f, Value(0)}), "error 2 Insufficient arguments");
    EXPECT_EQ(run(g, {f, Value(1)}), "[10,2]");
    EXPECT_EQ(run(g, {f, Value(2)}), "error 43 Too many arguments");
}

TEST(KclEvalText, CallingAValueThatIsNoFunction)
{
    const Value f = compiled("function (f) return f(1); end function");
    // Each value that is not a function, null included, gives error 45 when called.
    for (const Value& v : {Value(5), str("f"), list({}), Value()})
        EXPECT_EQ(run(f, {v}), "error 45 Not a function") << show(v);
}

TEST(KclEvalText, DeepSelfRecursionOverflowsTheStack)
{
    // self calls the running function, and with no base case the depth grows until the stack runs
    // out, so the run returns error 41.
    const Value f = compiled("function (n) return self(n + 1); end function");
    EXPECT_EQ(run(f, {Value(0)}), "error 41 Stack overflow");
    // A recursion that ends fits: 64 slots hold a few levels.
    const Value sum = compiled("function (n) return n = 0 ? 0 : n + self(n - 1); end function");
    // 5 + 4 + 3 + 2 + 1 + 0 = 15, six levels deep.
    EXPECT_EQ(run(sum, {Value(5)}), "15");
    EXPECT_EQ(run(sum, {Value(100)}), "error 41 Stack overflow");
    // The third argument of run gives a stack of 1000, where 100 + 99 + ... + 1 = 5050 fits.
    EXPECT_EQ(run(sum, {Value(100)}, 1000), "5050");
}

TEST(KclEvalText, ADivisionByZeroFlowsOn)
{
    // 1 / 0 gives an error value instead of stopping the function: the error counts as false, so
    // "taken" is skipped, and x + 1 gives the same error again.
    const Value f = compiled("function () var x := 1 / 0; if x then return \"taken\"; end if; "
                             "return [x, \"went on\", x + 1]; end function");
    EXPECT_EQ(run(f), "[{\"#t\":2,\"#v\":{\"c\":61}},\"went on\",{\"#t\":2,\"#v\":{\"c\":61}}]");
}

TEST(KclEvalText, ArgumentsAreCopies)
{
    // f writes into its parameter at both levels, the list itself and the list inside it.
    const Value f = compiled("function (l) l[1] := 0; l[2][1] := 0; return l; end function");
    const Value mine = list({Value(5), list({Value(6)})});
    Evaluator e(nullptr, 64);
    EXPECT_EQ(show(e.call(f, 1, &mine)), "[0,[0]]");
    // The caller's list, nested element included, is as before, so the callee worked on a deep
    // copy.
    EXPECT_EQ(typed(mine), "[5,[6]]");
    // And the arguments of calls in Kcl.
    const Value g = compiled("function (f) var l := [1, [2]]; var r := f(l); return [l, r]; end function");
    // Inside Kcl too, l keeps [1,[2]] after the call while r shows the callee's writes.
    EXPECT_EQ(run(g, {f}), "[[1,[2]],[0,[0]]]");
}

// if and the ?: operator share one truth rule: empty strings, lists and maps, dates and the
// nonzero numbers tried are true; zero of either sign, null, false and both errors are false.
TEST(KclEvalText, TruthOfConditions)
{
    const Value f = compiled("function (v) if v then return 1; end if; return 0; end function");
    const Value g = compiled("function (v) return v ? 1 : 0; end function");
    const struct {
        Value v;
        const char* truth;
    } cases[] = {
        {str(""), "1"},
        {list({}), "1"},
        {Value::makeMap(), "1"},
        {Value(true), "1"},
        {Value(2), "1"},
        {Value::fromDouble(0.1), "1"},
        {fixtures::date(5), "1"},
        {Value(0), "0"},
        {Value::fromDouble(0.0), "0"},
        {Value::fromDouble(-0.0), "0"},
        {Value(), "0"},
        {Value(false), "0"},
        {Value::makeError(kest::StatusDivideByZero), "0"},
        {Value::makeError(kest::StatusException, "message"), "0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run(f, {c.v}), c.truth) << show(c.v);
        EXPECT_EQ(run(g, {c.v}), c.truth) << show(c.v);
    }
}

TEST(KclEvalText, PowerGroupsToTheLeft)
{
    // Grouped to the left, (2 ^ 3) ^ 2 = 8 ^ 2 = 64; grouped to the right it would be 2 ^ 9 = 512.
    EXPECT_EQ(run(compiled("function (x) x := 2 ^ 3 ^ 2; return x; end function"), {Value(0)}), "64");
    EXPECT_EQ(run(compiled("function (a) return a ^ 3 ^ 2; end function"), {Value(2)}), "64");
}

TEST(KclEvalText, AListAssignedIntoItselfHoldsACopy)
{
    // a[1] := a stores the value a has before the write, [0], so a holds no reference to itself.
    EXPECT_EQ(run(compiled("function () var a := [0]; a[1] := a; return a; end function")), "[[0]]");
    // m["k"] gets a copy {"k": 1}; the write of "j" then changes only that copy, and the outer
    // map's only key stays "k".
    EXPECT_EQ(run(compiled("function () var m := {\"k\": 1}; m[\"k\"] := m; m[\"k\"][\"j\"] := 2; return m; "
                           "end function")),
              "{\"k\":{\"j\":2,\"k\":1}}");
}

TEST(KclEvalText, ValuesBuiltDeeperThan256LevelsAreRefused)
{
    // length gives 1 for the new list or map, and the error itself once
    // the nesting has failed.
    const Value f = compiled("function () var a := 0; var n := 0; var b; loop n += 1; b := [a]; "
                             "exit when length(b) != 1 or n = 300; a := b; end loop; return [n, b]; end function");
    // Pass n makes a list n levels deep around 0; pass 257 would pass the limit, so b is error 60
    // with "Out of range" and the loop exits at n = 257.
    EXPECT_EQ(run(f), "[257,{\"#t\":2,\"#v\":{\"c\":60,\"m\":\"Out of range\"}}]");
    const Value g = compiled("function () var a := {}; var n := 0; var b; loop n += 1; b := {\"x\": a}; "
                             "exit when length(b) != 1 or n = 300; a := b; end loop; return n; end function");
    // From an empty map (one level), pass 256 would make 257 levels.
    EXPECT_EQ(run(g), "256");
}

// Each case is a whole function with its expected result: counted loops up and down, fractional
// and zero steps, while, nesting, and bounds or steps that are not numbers.
TEST(KclEvalText, LoopForms)
{
    // Worked results: step 0 from 1 to 1 never ends, so only the exit at n = 5 stops it; the while
    // loop goes 3, 6, 9, 12; the nested loop sums 1 + 3 + 6 + 10 = 20; the squares to 100000 sum
    // to 100000 · 100001 · 200001 / 6 = 333338333350000, beyond int32.
    const struct {
        const char* text;
        const char* result;
    } cases[] = {
        {"function () var s := []; for i is 1 to 3 loop s := s & [i]; end loop; return s; end function", "[1,2,3]"},
        {"function () var s := []; for i is 3 to 1 step -1 loop s := s & [i]; end loop; return s; end function",
         "[3,2,1]"},
        {"function () var s := []; for i is 1 to 0 loop s := s & [i]; end loop; return s; end function", "[]"},
        {"function () var s := []; for i is 0 to 1 step 0.25 loop s := s & [i]; end loop; return s; end function",
         "[0,0.25,0.5,0.75,1]"},
        {"function () var n := 0; for i is 1 to 1 step 0 loop n += 1; exit when n = 5; end loop; return n; "
         "end function",
         "5"},
        {"function () var n := 0; while n < 10 loop n += 3; end loop; return n; end function", "12"},
        {"function () var s := 0; for i is 1 to 4 loop for j is 1 to i loop s += j; end loop; end loop; return s; "
         "end function",
         "20"},
        {"function () var s := 0; for i is 1 to 100000 loop s := s + i * i; end loop; return s; end function",
         "333338333350000"},
        // Steps and bounds that are no numbers. 1 + "x" is an error value,
        // which orders above every number: $fwd holds, and after one pass
        // i is that error, above $last.
        {"function () var n := 0; for i is 1 to 3 step \"x\" loop n += 1; exit when n = 4; end loop; return n; "
         "end function",
         "1"},
        {"function () var s := []; for i is 1 to \"z\" loop s := s & [i]; exit when i = 3; end loop; return s; "
         "end function",
         "[1,2,3]"},
        // The loop variable changed inside the body.
        {"function () var s := []; for i is 1 to 10 loop s := s & [i]; i := i * 2; end loop; return s; "
         "end function",
         "[1,3,7]"},
    };
    // When the body changes the loop variable, the step is added to the new value: 1 doubled to 2
    // then stepped to 3, 3 to 6 to 7, 7 to 14 to 15, past 10, so s = [1,3,7].
    for (const auto& c : cases)
        EXPECT_EQ(run(compiled(c.text)), c.result) << c.text;
}

// ---- handlers ----

TEST(KclEvalText, AHandlerThatWritesAnotherKeyWhoseHandlerRuns)
{
    NVDB db;
    // A key's 'OnWrite entry holds a handler taking the key and the value; what it returns is what
    // the key then holds, here v doubled.
    db.set(key("app.b'OnWrite"), compiled("function (k, v) return v * 2; end function"));
    // a's handler writes app.b from Kcl, which runs b's handler, and r receives the value that
    // handler returned.
    db.set(key("app.a'OnWrite"), compiled("function (k, v) var r := app.b := v + 1; return [k, r]; end function"));
    // Writing 4 to app.a gives b 5, b's handler makes it 10, and db.set gives back a's handler
    // result, with the key as text.
    EXPECT_EQ(show(db.set(key("app.a"), Value(4))), "[\"app.a\",10]");
    EXPECT_EQ(show(db.get(key("app.b"))), "10");
}

TEST(KclEvalText, AWriteHandlerReturningAWriteOfItsOwnKey)
{
    NVDB db;
    // Writing app.x from inside its own handler runs the handler again, with no end.
    db.set(key("app.x'OnWrite"), compiled("function (k, v) return app.x := v; end function"));
    EXPECT_EQ(show(db.set(key("app.x"), Value(1))), "error 41 Stack overflow");
    // The overflow error is also what app.x holds afterwards.
    EXPECT_EQ(show(db.get(key("app.x"))), "error 41 Stack overflow");
}

TEST(KclEvalText, AHandlerThatLoopsForever)
{
    NVDB db;
    db.set(key("app.y'OnWrite"),
           compiled("function (k, v) for i is 1 to 1 step 0 loop v += 1; end loop; return v; end function"));
    // The endless handler is stopped by a step limit, with code 41 and a message of its own.
    EXPECT_EQ(show(db.set(key("app.y"), Value(1))), "error 41 Step limit exceeded");
    // An 'OnRead handler runs on db.get, and an empty endless loop hits the same limit.
    db.set(key("app.z'OnRead"), compiled("function (k) loop end loop; end function"));
    EXPECT_EQ(show(db.get(key("app.z"))), "error 41 Step limit exceeded");
}

} // namespace
