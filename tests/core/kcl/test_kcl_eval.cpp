// The evaluator on hand-assembled code: frames, calls, returns, jumps, the
// truth test, run-time errors and the bounds of a run. Each program runs
// both as a whole call and word by word (EvalHelpers.h::run).
#include "EvalHelpers.h"
#include "tests/core/support/ValueFixtures.h"

#include "core/kcl/Evaluator.h"
#include "core/kcl/Kcl_Builtins.h"
#include "core/value/Status.h"
#include "core/value/Value.h"

#include <gtest/gtest.h>

using namespace evaltest;
using kest::Evaluator;

namespace {

// (a, b := 2) return a - b;
Value subtractWithDefault()
{
    return function(1, 2, {pushNulls(0), load(-3), load(-2), builtin(kest::BuiltinSub, 2), ret()}, {}, {Value(2)});
}

TEST(KclEval, ArgumentCountsAndDefaults)
{
    const Value f = subtractWithDefault();
    const struct {
        std::vector<Value> args;
        const char* result;
    } cases[] = {
        {{}, "error 2 Insufficient arguments"},
        {{Value(10)}, "8"},           // b is its default
        {{Value(10), Value(3)}, "7"}, // argument order: a first
        {{Value(1), Value(2), Value(3)}, "error 43 Too many arguments"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(run(f, c.args), c.result) << c.args.size() << " arguments";
}

TEST(KclEval, CallingAValueThatIsNoFunction)
{
    Evaluator e(nullptr, 64);
    const Value args[1] = {Value(1)};
    EXPECT_EQ(show(e.call(Value(5), 1, args)), "error 45 Not a function");
    EXPECT_EQ(show(e.call(str("f"), 0, nullptr)), "error 45 Not a function");
    // The call instruction on a number.
    EXPECT_EQ(run(function(0, {pushNulls(0), pushInt(5), callW(0), ret()})), "error 45 Not a function");
}

TEST(KclEval, CallsPassArgumentsInOrderAndReturnToTheCaller)
{
    // g(a, b) = a - b * 10; f() = g(7, 2) + 100
    const Value g = function(2, {pushNulls(0), load(-3), load(-2), pushInt(10), builtin(kest::BuiltinMul, 2),
                                 builtin(kest::BuiltinSub, 2), ret()});
    const Value f = function(
        0,
        {pushNulls(0), pushInt(7), pushInt(2), pushK(0), callW(2), pushInt(100), builtin(kest::BuiltinAdd, 2), ret()},
        {g});
    EXPECT_EQ(run(f), "87");
    // The callee's defaults fill the missing arguments of a call too.
    const Value h = function(0, {pushNulls(0), pushInt(10), pushK(0), callW(1), ret()}, {subtractWithDefault()});
    EXPECT_EQ(run(h), "8");
    // A call with too few or too many arguments ends the run.
    const Value few = function(0, {pushNulls(0), pushK(0), callW(0), ret()}, {subtractWithDefault()});
    EXPECT_EQ(run(few), "error 2 Insufficient arguments");
    const Value many = function(0, {pushNulls(0), pushInt(1), pushInt(2), pushInt(3), pushK(0), callW(3), ret()},
                                {subtractWithDefault()});
    EXPECT_EQ(run(many), "error 43 Too many arguments");
}

TEST(KclEval, FrameEntriesHoldTheReturnPositionAndTheCallersFrameIndex)
{
    // A function that returns [return position, caller's frame index].
    const Value frameOf =
        function(0,
                 {pushNulls(0), pushK(0), pushInt(1), pushInt(0), load(-1), builtin(kest::BuiltinSetNth, 4), pushInt(2),
                  pushInt(0), load(0), builtin(kest::BuiltinSetNth, 4), ret()},
                 {list({Value(), Value()})});
    // Outermost: return position -1, caller's frame index -1.
    EXPECT_EQ(run(frameOf), "[-1,-1]");
    // Called from index 3 of a function with one argument and one local:
    // the caller's frame base is slot 2 (argument, return position, base).
    const Value caller = function(1, {pushNulls(1), nop(), pushK(0), callW(0), ret()}, {frameOf});
    EXPECT_EQ(run(caller, {Value(0)}), "[4,2]");
}

TEST(KclEval, LocalsAndParametersAreFrameSlots)
{
    // (p) var x := p * 2; p := x + 1; return [p, x]
    const Value f = function(1,
                             {pushNulls(1),
                              load(-2),
                              pushInt(2),
                              builtin(kest::BuiltinMul, 2),
                              store(2),
                              pop(),
                              load(2),
                              pushInt(1),
                              builtin(kest::BuiltinAdd, 2),
                              store(-2),
                              pop(),
                              pushK(0),
                              pushInt(1),
                              pushInt(0),
                              load(-2),
                              builtin(kest::BuiltinSetNth, 4),
                              pushInt(2),
                              pushInt(0),
                              load(2),
                              builtin(kest::BuiltinSetNth, 4),
                              ret()},
                             {list({Value(), Value()})});
    EXPECT_EQ(run(f, {Value(5)}), "[11,10]");
}

TEST(KclEval, PushConstantCopiesSoEveryRunStartsFromTheConstant)
{
    // var l := [1, 2]; l[1] := 9; return [constant, l]
    const Value f = function(0,
                             {pushNulls(1),
                              pushK(0),
                              store(2),
                              pop(),
                              load(2),
                              pushInt(1),
                              pushInt(0),
                              pushInt(9),
                              builtin(kest::BuiltinSetNth, 4),
                              store(2),
                              pop(),
                              pushK(1),
                              pushInt(1),
                              pushInt(0),
                              pushK(0),
                              builtin(kest::BuiltinSetNth, 4),
                              pushInt(2),
                              pushInt(0),
                              load(2),
                              builtin(kest::BuiltinSetNth, 4),
                              ret()},
                             {list({Value(1), Value(2)}), list({Value(), Value()})});
    EXPECT_EQ(run(f), "[[1,2],[9,2]]");
    EXPECT_EQ(run(f), "[[1,2],[9,2]]");
}

TEST(KclEval, ArgumentsAreDeepCopies)
{
    // (l) l[1] := 0; return l;
    const Value f = function(1, {pushNulls(0), load(-2), pushInt(1), pushInt(0), pushInt(0),
                                 builtin(kest::BuiltinSetNth, 4), store(-2), pop(), load(-2), ret()});
    const Value mine = list({Value(5), list({Value(6)})});
    Evaluator e(nullptr, 64);
    EXPECT_EQ(show(e.call(f, 1, &mine)), "[0,[6]]");
    EXPECT_EQ(typed(mine), "[5,[6]]");
}

TEST(KclEval, TruthOfJumpIfFalse)
{
    // (v) return v ? 1 : 0 through jump if false.
    const Value f = function(1, {pushNulls(0), load(-2), jif(3), pushInt(1), ret(), pushInt(0), ret()});
    const Value fn = function(0, {pushNulls(0), pushInt(0), ret()});
    const struct {
        Value v;
        int truth;
    } cases[] = {
        {str(""), 1},
        {list({}), 1},
        {Value::makeMap(), 1},
        {str("0"), 1},
        {Value(true), 1},
        {Value(-1), 1},
        {Value::fromDouble(0.5), 1},
        {Value::fromDouble(1e-300), 1},
        {fixtures::vec(2.0, 1), 1},
        {fixtures::date(0), 1},
        {fn, 1},
        {Value(false), 0},
        {Value(), 0},
        {Value(0), 0},
        {fixtures::i48(0), 0},
        {Value::fromDouble(0.0), 0},
        {Value::fromDouble(-0.0), 0},
        {fixtures::vec(0.0, 1), 0},
        {Value::makeError(kest::StatusDivideByZero), 0},
        {Value::makeError(kest::StatusException, "with message"), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run(f, {c.v}), std::to_string(c.truth)) << show(c.v);
        EXPECT_EQ(Evaluator::countsAsFalse(c.v), c.truth == 0) << show(c.v);
    }
}

TEST(KclEval, ErrorValuesOfBuiltinsFlowOn)
{
    // return (1 / 0) ? "taken" : [1 / 0, "went on"]
    const Value f = function(0,
                             {pushNulls(0), pushInt(1), pushInt(0), builtin(kest::BuiltinDiv, 2), jif(3), pushK(0),
                              ret(), pushK(1), pushInt(1), pushInt(0), pushInt(1), pushInt(0),
                              builtin(kest::BuiltinDiv, 2), builtin(kest::BuiltinSetNth, 4), ret()},
                             {str("taken"), list({Value(), str("went on")})});
    EXPECT_EQ(run(f), "[{\"#t\":2,\"#v\":{\"c\":61}},\"went on\"]");
    // Unknown builtins and argument counts outside a builtin's range are
    // results too: return [the call's result, "went on"].
    const struct {
        int32_t call;
        int argc;
        const char* result;
    } calls[] = {
        {builtin(27, 1), 1, "error 42 Function not found"},
        {builtin(0xFFFF, 1), 1, "error 42 Function not found"},
        {builtin(0, 0), 0, "error 42 Function not found"},
        {builtin(kest::BuiltinAdd, 1), 1, "error 2 Too few arguments"},
        {builtin(kest::BuiltinLength, 2), 2, "error 43 Too many arguments"},
    };
    for (const auto& c : calls) {
        std::vector<int32_t> words = {pushNulls(0), pushK(0), pushInt(1), pushInt(0)};
        for (int i = 0; i < c.argc; ++i)
            words.push_back(pushInt(i));
        words.insert(words.end(), {c.call, builtin(kest::BuiltinSetNth, 4), ret()});
        auto* code = new int32_t[words.size()];
        std::copy(words.begin(), words.end(), code);
        auto* constants = new Value[1]{list({Value(), str("went on")})};
        const Value g = Value::makeFunction(0, 0, nullptr, code, int(words.size()), constants, 1);
        Evaluator e(nullptr, 64);
        const Value r = e.call(g, 0, nullptr);
        ASSERT_TRUE(r.isList()) << show(r);
        EXPECT_EQ(show(r.at(1)), c.result);
        EXPECT_EQ(show(r.at(2)), "\"went on\"");
        EXPECT_EQ(run(g), typed(r));
    }
}

TEST(KclEval, DeepRecursionEndsWithStackOverflow)
{
    // f() return self();
    const Value f = function(0, {pushNulls(0), load(1), callW(0), ret()});
    for (int slots : {8, 64, 1000})
        EXPECT_EQ(run(f, {}, slots), "error 41 Stack overflow") << slots;
    // (n) return n = 0 ? 0 : 1 + self(n - 1): fits or overflows by depth.
    const Value g = function(1, {pushNulls(0), load(-2), pushInt(0), builtin(kest::BuiltinEq, 2), jif(3), pushInt(0),
                                 ret(), pushInt(1), load(-2), pushInt(1), builtin(kest::BuiltinSub, 2), load(1),
                                 callW(1), builtin(kest::BuiltinAdd, 2), ret()});
    // The outermost frame takes 4 slots (argument, two frame entries, the
    // function), each level below it 5 (the pending 1 and a frame), and the
    // deepest pushes 2 more: 4 + 5 * 11 + 2 slots fit in 64, 4 + 5 * 12 + 2
    // do not.
    EXPECT_EQ(run(g, {Value(11)}), "11");
    EXPECT_EQ(run(g, {Value(12)}), "error 41 Stack overflow");
}

TEST(KclEval, EnteringWithoutRoomForTheFrame)
{
    // 255 parameters and 8 slots: enter succeeds, the first step ends it.
    auto* code = new int32_t[3]{pushNulls(0), pushInt(0), ret()};
    const Value f = Value::makeFunction(0, 255, nullptr, code, 3, nullptr, 0);
    Evaluator e(nullptr, 8);
    EXPECT_EQ(show(e.call(f, 0, nullptr)), "error 41 Stack overflow");
    EXPECT_EQ(show(stepped(e, f, {})), "error 41 Stack overflow");
}

TEST(KclEval, StackBoundsOfPushNulls)
{
    const Value f = function(0, {pushNulls(5), pushInt(1), ret()});
    EXPECT_EQ(run(f, {}, 8), "error 41 Stack overflow"); // frame 3 + 5 + 1 > 8
    EXPECT_EQ(run(f, {}, 9), "1");
}

TEST(KclEval, EndlessLoopsEndAtTheStepLimit)
{
    const struct {
        const char* name;
        Value f;
    } cases[] = {
        {"jump to itself", function(0, {pushNulls(0), jump(0)})},
        {"counting loop", function(0, {pushNulls(1), nop(), load(2), pushInt(1), builtin(kest::BuiltinAdd, 2), store(2),
                                       pop(), jump(-6)})},
        {"loop that calls", function(0, {pushNulls(0), nop(), pushK(0), callW(0), pop(), jump(-4)},
                                     {function(0, {pushNulls(0), pushInt(1), ret()})})},
    };
    for (const auto& c : cases) {
        Evaluator e(nullptr, 64);
        EXPECT_EQ(show(e.call(c.f, 0, nullptr)), "error 41 Step limit exceeded") << c.name;
        EXPECT_FALSE(e.isBusy());
        // The evaluator is ready for the next call.
        EXPECT_EQ(show(e.call(function(0, {pushNulls(0), pushInt(3), ret()}), 0, nullptr)), "3");
    }
}

TEST(KclEval, EnterOnABusyEvaluatorAndNestedCalls)
{
    // f(a) = a * 2 + 1, stepped by hand; g() = 40 called in between.
    const Value f = function(1, {pushNulls(0), load(-2), pushInt(2), builtin(kest::BuiltinMul, 2), pushInt(1),
                                 builtin(kest::BuiltinAdd, 2), ret()});
    const Value g = function(0, {pushNulls(0), pushInt(40), ret()});
    Evaluator e(nullptr, 8);
    const Value args[1] = {Value(5)};
    ASSERT_EQ(e.enter(f, 1, args).type(), Value::TypeBoolean);
    Value result;
    ASSERT_FALSE(e.step(result));
    ASSERT_FALSE(e.step(result));
    EXPECT_EQ(show(e.enter(g, 0, nullptr)), "error 21 Evaluator is busy");
    EXPECT_EQ(show(e.call(g, 0, nullptr)), "40"); // on a temporary evaluator
    EXPECT_EQ(show(e.call(f, 1, args)), "11");
    while (!e.step(result)) {
    }
    EXPECT_EQ(show(result), "11");
    // Without a run, step ends at once with null.
    EXPECT_TRUE(e.step(result));
    EXPECT_TRUE(result.isNull());
}

TEST(KclEval, ListsBuiltAtRunTimeNestAtMost256Levels)
{
    // var n := 0; var a := 0;
    // loop n += 1; a := [a]; exit when a is false (an error) end loop;
    // return [n, a];
    const Value f =
        function(0,
                 {pushNulls(2), pushInt(0), store(2), store(3), pop(),
                  // 5: loop top
                  nop(), load(2), pushInt(1), builtin(kest::BuiltinAdd, 2), store(2), pop(),
                  // 11: a := [a]
                  pushK(0), pushInt(1), pushInt(0), load(3), builtin(kest::BuiltinSetNth, 4), store(3), pop(),
                  // 18: exit when a counts as false
                  load(3), jif(2), jump(-15),
                  // 21: return [n, a]
                  pushK(1), pushInt(1), pushInt(0), load(2), builtin(kest::BuiltinSetNth, 4), pushInt(2), pushInt(0),
                  load(3), builtin(kest::BuiltinSetNth, 4), ret()},
                 {list({Value()}), list({Value(), Value()})});
    // Pass 256 makes 256 levels; pass 257 would make 257 and gives error 60.
    EXPECT_EQ(run(f), "[257,{\"#t\":2,\"#v\":{\"c\":60,\"m\":\"Out of range\"}}]");
}

TEST(KclEval, AListStoredIntoItselfIsACopy)
{
    // var a := [0]; a[1] := a; return a;
    const Value f = function(0,
                             {pushNulls(1), pushK(0), store(2), pop(), load(2), pushInt(1), pushInt(0), load(2),
                              builtin(kest::BuiltinSetNth, 4), store(2), pop(), load(2), ret()},
                             {list({Value(0)})});
    EXPECT_EQ(run(f), "[[0]]");
}

} // namespace
