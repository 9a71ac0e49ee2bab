// The execution form against the builtins and the word-by-word run: every
// operator instruction of the form gives what the builtin table gives, for
// every way its operands arrive and its result leaves, and generated code
// with branches, loops and calls gives what its words give.
#include "CodegenHelpers.h"
#include "EvalHelpers.h"
#include "tests/core/support/ValueFixtures.h"

#include "core/kcl/Evaluator.h"
#include "core/kcl/Kcl_Code_Generator.h"
#include "core/kcl/Kcl_Execution.h"
#include "core/value/Status.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace evaltest;
using kest::Evaluator;

namespace {

// The operator builtins of two arguments.
const int kOperators[] = {
    kest::BuiltinAdd, kest::BuiltinAnd, kest::BuiltinConcat, kest::BuiltinDiv, kest::BuiltinEq,  kest::BuiltinGt,
    kest::BuiltinGte, kest::BuiltinIn,  kest::BuiltinLt,     kest::BuiltinLte, kest::BuiltinMod, kest::BuiltinMul,
    kest::BuiltinNeq, kest::BuiltinNth, kest::BuiltinOr,     kest::BuiltinPow, kest::BuiltinSub, kest::BuiltinXor,
};

// Numbers at the edges of the int32 and int48 words and of doubles.
std::vector<Value> numbers()
{
    const int64_t int48Max = (int64_t(1) << 47) - 1;
    return {Value(0),
            Value(7),
            Value(-3),
            Value(INT32_MAX),
            Value(INT32_MIN),
            fixtures::i48(0),
            fixtures::i48(7),
            fixtures::i48(int48Max),
            fixtures::i48(-int48Max - 1),
            Value::fromInteger(int64_t(3037000500)), // its square passes 2^63
            Value::fromDouble(0.0),
            Value::fromDouble(-0.0),
            Value::fromDouble(7.0),
            Value::fromDouble(2.5),
            Value::fromDouble(1e300),
            Value::fromDouble(-std::numeric_limits<double>::infinity())};
}

std::vector<Value> others()
{
    return {Value(),
            Value(true),
            Value(false),
            str(""),
            str("ab"),
            list({Value(1), str("x")}),
            Value::makeError(kest::StatusDivideByZero),
            Value::makeError(kest::StatusException, "bad"),
            fixtures::vec(1.5),
            fixtures::date(1000)};
}

Value expected(int op, const Value& a, const Value& b)
{
    const Value args[2] = {a, b};
    kest::Builtin_Call call;
    call.argc = 2;
    call.args = args;
    Evaluator::callBuiltin(op, call);
    return call.result;
}

// How the operands arrive: the words that push them, and the modes the form
// must make of them (its listing's two letters: s stack, l local, k literal).
// Parameters a and b are at -3 and -2; c (a list holding b) at -2 for "ls".
struct Arrival {
    const char* modes;
    bool literalA, literalB; // the operand is a constant of the function
    std::vector<int32_t> (*words)(int op);
};

const Arrival kArrivals[] = {
    {"ss", false, false,
     [](int op) {
         return std::vector<int32_t>{load(-3), cloneTop(), load(-2), cloneTop(), builtin(op, 2)};
     }},
    {"sl", false, false,
     [](int op) {
         return std::vector<int32_t>{load(-3), cloneTop(), load(-2), builtin(op, 2)};
     }},
    {"sk", false, true,
     [](int op) {
         return std::vector<int32_t>{load(-3), cloneTop(), pushK(1), builtin(op, 2)};
     }},
    {"ll", false, false,
     [](int op) {
         return std::vector<int32_t>{load(-3), load(-2), builtin(op, 2)};
     }},
    {"lk", false, true,
     [](int op) {
         return std::vector<int32_t>{load(-3), pushK(1), builtin(op, 2)};
     }},
    {"kl", true, false,
     [](int op) {
         return std::vector<int32_t>{pushK(0), load(-2), builtin(op, 2)};
     }},
    {"kk", true, true,
     [](int op) {
         return std::vector<int32_t>{pushK(0), pushK(1), builtin(op, 2)};
     }},
    {"ls", false, false,
     [](int op) {
         return std::vector<int32_t>{load(-3), load(-2), pushInt(1), builtin(kest::BuiltinNth, 2), builtin(op, 2)};
     }},
};

// How the result leaves: pushed and returned; stored into a local and read
// back; tested by jump if false (1 when true, 0 when false).
struct Departure {
    const char* sink;
    std::vector<int32_t> words;
};

const Departure kDepartures[] = {
    {"push", {ret()}},
    {"store_pop", {store(2), pop(), load(2), ret()}},
    {"branch", {jif(3), pushInt(1), ret(), pushInt(0), ret()}},
};

Value operatorFunction(const Arrival& arrival, const Departure& departure, int op, const Value& a, const Value& b)
{
    std::vector<int32_t> words = {pushNulls(1)};
    const std::vector<int32_t> in = arrival.words(op);
    words.insert(words.end(), in.begin(), in.end());
    words.insert(words.end(), departure.words.begin(), departure.words.end());
    auto* code = new int32_t[words.size()];
    std::copy(words.begin(), words.end(), code);
    return Value::makeFunction(2, 2, nullptr, code, int(words.size()), new Value[2]{a, b}, 2);
}

void checkOperators(const Arrival& arrival, const std::vector<Value>& values)
{
    for (const Departure& departure : kDepartures) {
        for (int op : kOperators) {
            bool listed = false;
            for (const Value& a : values) {
                for (const Value& b : values) {
                    if ((arrival.literalA && (a.isList() || a.isMap())) ||
                        (arrival.literalB && (b.isList() || b.isMap())))
                        continue; // a container constant is pushed as a copy, never an operand
                    const Value f = operatorFunction(arrival, departure, op, a, b);
                    const Value args[2] = {a, std::string(arrival.modes) == "ls" ? list({b}) : b};
                    Evaluator e(nullptr, 16);
                    const Value got = e.call(f, 2, args);
                    const Value want = expected(op, a, b);
                    const std::string wantText = std::string(departure.sink) == "branch"
                                                     ? (Evaluator::countsAsFalse(want) ? "0" : "1")
                                                     : show(want);
                    ASSERT_EQ(show(got), wantText) << kest::builtinName(op) << " " << arrival.modes << " "
                                                   << departure.sink << " of " << show(a) << ", " << show(b);
                    if (!listed) {
                        // The form holds the operator instruction this case is for.
                        const std::string listing = kest::describeExecutionForm(f);
                        const std::string wanted =
                            std::string(kest::builtinName(op)) + " " + arrival.modes + " " + departure.sink;
                        EXPECT_NE(listing.find(wanted), std::string::npos) << wanted << " in\n" << listing;
                        listed = true;
                    }
                }
            }
        }
    }
}

TEST(KclExecution, OperatorsOnLocalsGiveWhatTheBuiltinsGive)
{
    std::vector<Value> values = numbers();
    for (const Value& v : others())
        values.push_back(v);
    checkOperators(kArrivals[3], values); // ll, every kind of operand
}

TEST(KclExecution, OperatorsGiveWhatTheBuiltinsGiveWhereverTheirOperandsComeFrom)
{
    // Numbers, where the form computes in place, and a few others.
    std::vector<Value> values = {Value(7),
                                 Value(INT32_MAX),
                                 fixtures::i48((int64_t(1) << 47) - 1),
                                 Value::fromDouble(-0.0),
                                 Value::fromDouble(0.0),
                                 Value::fromDouble(2.5),
                                 str("ab"),
                                 Value()};
    for (const Arrival& arrival : kArrivals)
        checkOperators(arrival, values);
}

// ---- generated code, both ways ----

using namespace kcltest;
using kest::Ast_Assign;

TEST(KclExecution, GeneratedCodeRunsAsItsWords)
{
    // (n) var s := 0; var i := 0;
    //     loop i += 1; exit when i > n; if i % 3 = 0 then (nothing)
    //     elsif i % 2 = 0 then s += i * i else s -= i end if; end loop;
    //     return [s, i, n > 3 ? "big" : (n = 0 ? "none" : "small")];
    const Value loops =
        generated(fn({{"n", nullptr}},
                     {var("s", lit(0)), var("i", lit(0)),
                      loop({stmt(assign(Ast_Assign::Add, sym("i"), lit(1))),
                            ifs({{bin("$gt", sym("i"), sym("n")), block({exitStmt()})}}),
                            ifs({{bin("$eq", bin("$mod", sym("i"), lit(3)), lit(0)), block({})},
                                 {bin("$eq", bin("$mod", sym("i"), lit(2)), lit(0)),
                                  block({stmt(assign(Ast_Assign::Add, sym("s"), bin("$mul", sym("i"), sym("i"))))})}},
                                block({stmt(assign(Ast_Assign::Subtract, sym("s"), sym("i")))}))}),
                      ret(list({sym("s"), sym("i"),
                                cond(bin("$gt", sym("n"), lit(3)), lit("big"),
                                     cond(bin("$eq", sym("n"), lit(0)), lit("none"), lit("small")))})),
                      ret(litNull())}));
    for (int n : {0, 1, 2, 3, 4, 10, 100})
        run(loops, {Value(n)});
    EXPECT_EQ(run(loops, {Value(10)}), "[171,11,\"big\"]");

    // A nested function called in a loop, with a default and a list it
    // changes: (n) var g := function (l, k := 2) l[1] += k; return l; end;
    // var acc := [0]; loop exit when n = 0; acc := g(acc); n -= 1; end loop;
    // return acc;
    const Value calls = generated(fn(
        {{"n", nullptr}},
        {var("g", def({{"l", nullptr}, {"k", lit(2)}},
                      {stmt(assign(Ast_Assign::Add, nth(sym("l"), lit(1)), sym("k"))), ret(sym("l")), ret(litNull())})),
         var("acc", list({lit(0)})),
         loop({ifs({{bin("$eq", sym("n"), lit(0)), block({exitStmt()})}}),
               stmt(assign(Ast_Assign::Set, sym("acc"), call("g", {sym("acc")}))),
               stmt(assign(Ast_Assign::Subtract, sym("n"), lit(1)))}),
         ret(sym("acc")), ret(litNull())}));
    for (int n : {0, 1, 5})
        run(calls, {Value(n)});
    EXPECT_EQ(run(calls, {Value(5)}), "[10]");
}

TEST(KclExecution, AFormIsMadeOnceAndSharedByCopies)
{
    const Value f = function(1, {pushNulls(0), load(-2), pushInt(1), builtin(kest::BuiltinAdd, 2), ret()});
    EXPECT_EQ(kest::executionForm(f), nullptr); // not checked yet
    EXPECT_EQ(run(f, {Value(1)}), "2");
    const kest::Execution_Form* form = kest::executionForm(f);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(kest::executionForm(f.clone()), form);
    EXPECT_EQ(form->maxDepth, 2); // the argument and the 1
    // The stored words stay as they were.
    EXPECT_EQ(f.codeLength(), 5);
    EXPECT_EQ(f.code()[2], pushInt(1));
}

} // namespace
