// Code generation from hand-built, analysed trees, read back as listings.
#include "CodegenHelpers.h"
#include "tests/core/support/ValueFixtures.h"

#include "core/kcl/Kcl_Bytecode.h"
#include "core/kcl/Kcl_Code_Generator.h"
#include "core/io/Memory_Stream.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>
#include <string>

using namespace kest;
using namespace kcltest;

namespace {

using fixtures::str;

// Each case generates a function that only returns one literal, then checks its listing and its
// constants table. Integers from -8388607 to 8388607 are pushed inline. 8388608, -8388608, 2^40,
// doubles, strings, null and true are pushed from constant 0 instead. Either way the literal is
// also entered in the constants table, so "push_integer 5" still leaves "5" there.
TEST(KclCodegen, LiteralsArePushedAsIntegersOrConstantsAndAlwaysEntered)
{
    // v is the literal. push is the expected second instruction of the listing. constants is the
    // expected constants listing, which also labels a failing case.
    const struct {
        Value v;
        const char* push;
        const char* constants;
    } cases[] = {
        {Value(5), "push_integer 5", "5"},
        {Value(0), "push_integer 0", "0"},
        {Value(8388607), "push_integer 8388607", "8388607"},
        {Value(-8388607), "push_integer -8388607", "-8388607"},
        {Value(8388608), "push_constant 0", "8388608"},
        {Value(-8388608), "push_constant 0", "-8388608"},
        {Value::fromInteger(int64_t(1) << 40), "push_constant 0", "1099511627776"},
        {Value::fromInteger(-(int64_t(1) << 40)), "push_constant 0", "-1099511627776"},
        {fixtures::i48(7), "push_integer 7", "7"}, // an int48 word of a small value
        {Value::fromDouble(2.5), "push_constant 0", "2.5"},
        {Value::fromDouble(3.0), "push_constant 0", "3"}, // a double is never pushed as an integer
        {str("s"), "push_constant 0", "\"s\""},
        {Value(), "push_constant 0", "null"},
        {Value(true), "push_constant 0", "true"},
    };
    for (const auto& c : cases) {
        // No parameters and no locals give "push_nulls 0" as word 0, so the literal's push and the
        // return follow as words 1 and 2.
        const Value f = generated(fn({}, {ret(lit(c.v))}));
        EXPECT_EQ(codeOf(f), std::string("0 push_nulls 0\n1 ") + c.push + "\n2 return") << c.constants;
        EXPECT_EQ(constantsOf(f), c.constants);
    }
}

TEST(KclCodegen, EqualLiteralsShareOneConstant)
{
    // Each stmt() pushes its value and pops it. 2.5 appears twice but is entered once. lit(2) is
    // pushed inline yet enters 2. litDouble(2.0) then compares equal to that 2 and reuses its
    // entry, and the second "x" reuses the first.
    const Value f = generated(fn({}, {stmt(litDouble(2.5)), stmt(litDouble(2.5)), stmt(lit(2)), stmt(litDouble(2.0)),
                                      stmt(lit("x")), ret(lit("x"))}));
    EXPECT_EQ(codeOf(f), "0 push_nulls 0\n"
                         "1 push_constant 0\n2 pop\n"
                         "3 push_constant 0\n4 pop\n"
                         "5 push_integer 2\n6 pop\n"
                         // compares equal to the integer 2: its entry is shared
                         "7 push_constant 1\n8 pop\n"
                         "9 push_constant 2\n10 pop\n"
                         "11 push_constant 2\n12 return");
    // Six literals leave three entries, and the shared entry keeps the form it was first entered
    // with: 2 rather than 2.0.
    EXPECT_EQ(constantsOf(f), "2.5, 2, \"x\"");
}

TEST(KclCodegen, ListConstructorStoresItsVariableItemsIntoAConstantList)
{
    // x takes slot 2, the first local slot; a var with an initialiser becomes push, store_local,
    // pop.
    const Value f = generated(fn({}, {var("x", lit(7)), ret(list({lit(1), sym("x"), lit(3)}))}));
    // The list literal is stored as constant 1 with null where x stands. $set_nth then receives
    // the list, the position 2 (x is the second item), a 0 and x's value, and its result is the
    // returned value.
    EXPECT_EQ(codeOf(f), "0 push_nulls 1\n"
                         "1 push_integer 7\n2 store_local 2\n3 pop\n"
                         "4 push_constant 1\n"
                         "5 push_integer 2\n6 push_integer 0\n7 load_local 2\n"
                         "8 call_builtin 19 $set_nth, 4 args\n"
                         "9 return");
    // The integers 7, 2 and 0 are pushed inline yet still entered, each in the order it was met.
    EXPECT_EQ(constantsOf(f), "7, [1,null,3], 2, 0");
}

TEST(KclCodegen, MapConstructorKeepsOnlyStorableConstantEntries)
{
    // Items alternate key and value: "a" to 1, "b" to x, "c" to null, 5 to 6.
    const Value f = generated(
        fn({}, {var("x"), ret(map({lit("a"), lit(1), lit("b"), sym("x"), lit("c"), litNull(), lit(5), lit(6)}))}));
    // Constant 0 is the null that initialises x and constant 1 the constant map. Only the "b"
    // entry, whose value is a local, is filled in at run time through $set_nth, with its key as
    // constant 2. The "c" and 5 entries emit no code at all.
    EXPECT_EQ(codeOf(f), "0 push_nulls 1\n"
                         "1 push_constant 0\n2 store_local 2\n3 pop\n"
                         "4 push_constant 1\n"
                         "5 push_constant 2\n6 push_integer 0\n7 load_local 2\n"
                         "8 call_builtin 19 $set_nth, 4 args\n"
                         "9 return");
    // "c" has a null value and 5 is no string key: neither is in the map.
    EXPECT_EQ(constantsOf(f), "null, {\"a\":1}, \"b\", 0");
}

TEST(KclCodegen, AssignmentToALocalAndToASettingsPath)
{
    // Assigning to a declared local is a plain store into its slot; the stored value stays on the
    // stack until the statement pops it.
    const Value local = generated(fn({}, {var("x"), stmt(assign(Ast_Assign::Set, sym("x"), lit(1))), ret(sym("x"))}));
    EXPECT_EQ(codeOf(local), "0 push_nulls 1\n"
                             "1 push_constant 0\n2 store_local 2\n3 pop\n"
                             "4 push_integer 1\n5 store_local 2\n6 pop\n"
                             "7 load_local 2\n8 return");

    // With no local named x, the name is a settings path. The value is pushed first, then the path
    // string, then $set_nvdb is called with those two arguments.
    const Value path = generated(fn({}, {stmt(assign(Ast_Assign::Set, sym("x"), lit(1))), ret(litNull())}));
    EXPECT_EQ(codeOf(path), "0 push_nulls 0\n"
                            "1 push_integer 1\n2 push_constant 1\n"
                            "3 call_builtin 20 $set_nvdb, 2 args\n4 pop\n"
                            "5 push_constant 2\n6 return");
    // The path is entered as a string constant, 1 is entered though pushed inline, and the
    // trailing null return uses entry 2.
    EXPECT_EQ(constantsOf(path), "1, \"x\", null");
}

TEST(KclCodegen, CompoundAssignmentsLoadTheNameFirst)
{
    // kind is the Ast_Assign kind; builtin is the expected builtin index and name as the
    // disassembler prints them after "call_builtin".
    const struct {
        int32_t kind;
        const char* builtin;
    } kinds[] = {
        {Ast_Assign::Add, "1 $add"},    {Ast_Assign::Subtract, "21 $sub"}, {Ast_Assign::Multiply, "12 $mul"},
        {Ast_Assign::Divide, "4 $div"}, {Ast_Assign::Concat, "3 $concat"},
    };
    for (const auto& k : kinds) {
        // p is the only parameter, so it sits in slot -2; app.x has no local, so it is a settings
        // path.
        const Value f = generated(fn({{"p", nullptr}}, {stmt(assign(k.kind, sym("p"), lit(2))),
                                                        stmt(assign(k.kind, sym("app.x"), lit(2))), ret(litNull())}));
        // For the parameter, the code loads the current value, pushes the operand, applies the
        // builtin and stores the result back. For the path, push_store_value 1 reads the current
        // setting named by constant 1. The same operation follows, then $set_nvdb writes the
        // result back to that same path.
        EXPECT_EQ(codeOf(f), std::string("0 push_nulls 0\n"
                                         "1 load_local -2\n2 push_integer 2\n3 call_builtin ") +
                                 k.builtin +
                                 ", 2 args\n4 store_local -2\n5 pop\n"
                                 "6 push_store_value 1\n7 push_integer 2\n8 call_builtin " +
                                 k.builtin +
                                 ", 2 args\n9 push_constant 1\n10 call_builtin 20 $set_nvdb, 2 args\n11 pop\n"
                                 "12 push_constant 2\n13 return")
            << k.builtin;
    }
}

TEST(KclCodegen, IndexedAssignmentGoesThroughTheNestedStore)
{
    // a[2]["k"] += 1, a a local
    const Value f = generated(
        fn({}, {var("a"), stmt(assign(Ast_Assign::Add, nth(nth(sym("a"), lit(2)), lit("k")), lit(1))), ret(sym("a"))}));
    // $set_nth takes five arguments here: the local's current value, the indices 2 and "k", a 1
    // where plain assignments pass 0, and the operand 1. Its result replaces the whole local in
    // slot 2.
    EXPECT_EQ(codeOf(f), "0 push_nulls 1\n"
                         "1 push_constant 0\n2 store_local 2\n3 pop\n"
                         "4 load_local 2\n5 push_integer 2\n6 push_constant 2\n"
                         "7 push_integer 1\n8 push_integer 1\n"
                         "9 call_builtin 19 $set_nth, 5 args\n10 store_local 2\n11 pop\n"
                         "12 load_local 2\n13 return");
    // Both 1s share entry 3, and 2 is entered before "k" because it was met first.
    EXPECT_EQ(constantsOf(f), "null, 2, \"k\", 1");

    // An index that is read, not stored: "$nth"; a settings path as base.
    const Value g = generated(fn({}, {stmt(assign(Ast_Assign::Set, nth(sym("app.list"), lit(3)), lit("v"))),
                                      ret(nth(sym("app.list"), lit(3)))}));
    // With a settings path as base, push_store_value reads app.list, $set_nth builds the changed
    // value and $set_nvdb writes it back to the path. Reading app.list[3] afterwards needs only
    // $nth with the base and the index.
    EXPECT_EQ(codeOf(g), "0 push_nulls 0\n"
                         "1 push_store_value 0\n2 push_integer 3\n3 push_integer 0\n4 push_constant 3\n"
                         "5 call_builtin 19 $set_nth, 4 args\n"
                         "6 push_constant 0\n7 call_builtin 20 $set_nvdb, 2 args\n8 pop\n"
                         "9 push_store_value 0\n10 push_integer 3\n11 call_builtin 16 $nth, 2 args\n12 return");
}

TEST(KclCodegen, CallsCopyTheirNonConstantArguments)
{
    // f(x, [1]) with f a parameter; then length(x); scalar constants need no copy.
    const Value f =
        generated(fn({{"f", nullptr}}, {var("x"), stmt(call("f", {sym("x"), lit(fixtures::list({Value(1)}))})),
                                        stmt(call("length", {sym("x")})),
                                        stmt(call("f", {lit(1), lit("s"), list({sym("x")})})), ret(litNull())}));
    // Arguments come first and the callee, parameter f in slot -2, comes last. x and the constant
    // list [1] are each followed by clone_top, but the scalars 1 and "s" are not. The builtin call
    // length(x) takes x without a clone. A list built around a variable item is cloned after
    // $set_nth like any other non-constant argument.
    EXPECT_EQ(codeOf(f), "0 push_nulls 1\n"
                         "1 push_constant 0\n2 store_local 2\n3 pop\n"
                         "4 load_local 2\n5 clone_top\n6 push_constant 1\n7 clone_top\n"
                         "8 load_local -2\n9 call 2 args\n10 pop\n"
                         "11 load_local 2\n12 call_builtin 25 length, 1 args\n13 pop\n"
                         "14 push_integer 1\n15 push_constant 3\n"
                         "16 push_constant 4\n17 push_integer 1\n18 push_integer 0\n19 load_local 2\n"
                         "20 call_builtin 19 $set_nth, 4 args\n21 clone_top\n"
                         "22 load_local -2\n23 call 3 args\n24 pop\n"
                         "25 push_constant 0\n26 return");
    // [null] is the template of the constructed list, and 0 is its $set_nth argument. The entry 1
    // is shared by the argument 1 and the list position 1.
    EXPECT_EQ(constantsOf(f), "null, [1], 1, \"s\", [null], 0");
}

TEST(KclCodegen, CalleesAreSelfLocalsOrSettingsPaths)
{
    // call(nullptr) calls the function itself, loaded from slot 1. "app.fn" is no local, so
    // push_store_value 1 reads the setting at that path and calls what it holds.
    const Value f = generated(fn({}, {stmt(call(nullptr, {lit(1)})), stmt(call("app.fn", {})), ret(litNull())}));
    // Constant 0 is 1, constant 1 the path string and constant 2 the null returned.
    EXPECT_EQ(codeOf(f), "0 push_nulls 0\n"
                         "1 push_integer 1\n2 load_local 1\n3 call 1 args\n4 pop\n"
                         "5 push_store_value 1\n6 call 0 args\n7 pop\n"
                         "8 push_constant 2\n9 return");
}

TEST(KclCodegen, NamedBuiltinsWinOverLocalsOfTheSameName)
{
    // A local named length is declared and assigned like any other. Calls to length, now, date and
    // keys still resolve to builtins, and only the symbol passed as an argument reads the local.
    const Value f = generated(fn({}, {var("length", lit(3)), stmt(assign(Ast_Assign::Set, sym("length"), lit(4))),
                                      stmt(call("now", {})), stmt(call("date", {lit(2024), lit(1), lit(2)})),
                                      ret(call("keys", {call("length", {sym("length")})}))}));
    EXPECT_EQ(codeOf(f), "0 push_nulls 1\n"
                         "1 push_integer 3\n2 store_local 2\n3 pop\n"
                         "4 push_integer 4\n5 store_local 2\n6 pop\n"
                         "7 call_builtin 26 now, 0 args\n8 pop\n"
                         "9 push_integer 2024\n10 push_integer 1\n11 push_integer 2\n"
                         "12 call_builtin 23 date, 3 args\n13 pop\n"
                         "14 load_local 2\n15 call_builtin 25 length, 1 args\n"
                         "16 call_builtin 24 keys, 1 args\n17 return");
}

TEST(KclCodegen, ParametersDefaultsAndFrameSlots)
{
    // Parameters take slots counting down from -2 for the last one, so a is -3 and b is -2. A
    // parameter with a default is optional, so one of the two is required.
    const Value f = generated(fn({{"a", nullptr}, {"b", lit(2)}}, {ret(bin("$add", sym("a"), sym("b")))}));
    EXPECT_EQ(f.minArgs(), 1);
    EXPECT_EQ(f.maxArgs(), 2);
    // The default 2 is stored with the function and read back by its parameter index.
    EXPECT_EQ(Value::compare(f.defaultArgument(1), Value(2)), 0);
    EXPECT_EQ(codeOf(f), "0 push_nulls 0\n1 load_local -3\n2 load_local -2\n3 call_builtin 1 $add, 2 args\n4 return");

    // A null default still makes c optional: minArgs stays 1 and its default reads back as null.
    const Value g = generated(fn({{"a", nullptr}, {"b", lit("x")}, {"c", litNull()}}, {ret(sym("c"))}));
    EXPECT_EQ(g.minArgs(), 1);
    EXPECT_EQ(g.maxArgs(), 3);
    EXPECT_EQ(fixtures::bytes(g.defaultArgument(1)), "x");
    EXPECT_TRUE(g.defaultArgument(2).isNull());
    EXPECT_EQ(codeOf(g), "0 push_nulls 0\n1 load_local -2\n2 return");
}

TEST(KclCodegen, BuiltinAliasPassesItsParameters)
{
    // An alias has no frame set-up and no constants. It loads each parameter in order and calls
    // the builtin with them, so its argument count is the number of parameters.
    const Value f = generated(alias({"a", "b"}, "length"));
    EXPECT_EQ(f.minArgs(), 2);
    EXPECT_EQ(f.maxArgs(), 2);
    EXPECT_EQ(f.constantCount(), 0);
    EXPECT_EQ(codeOf(f), "0 load_local -3\n1 load_local -2\n2 call_builtin 25 length, 2 args\n3 return");

    // An unknown name calls entry 0, which answers "Function not found".
    EXPECT_EQ(codeOf(generated(alias({}, "nosuch"))), "0 call_builtin 0 (none), 0 args\n1 return");
}

TEST(KclCodegen, OperatorsCallTheBuiltinOfTheirHash)
{
    // Operands are emitted before their operator, innermost first, and each operator becomes a
    // call_builtin with one or two arguments. The unknown $nosuch falls back to entry 0, like an
    // unknown alias.
    const Value f =
        generated(fn({{"a", nullptr}, {"b", nullptr}},
                     {ret(un("$neg", bin("$pow", sym("a"), un("$not", bin("$nosuch", sym("b"), lit(1))))))}));
    EXPECT_EQ(codeOf(f), "0 push_nulls 0\n1 load_local -3\n2 load_local -2\n3 push_integer 1\n"
                         "4 call_builtin 0 (none), 2 args\n5 call_builtin 15 $not, 1 args\n"
                         "6 call_builtin 18 $pow, 2 args\n7 call_builtin 13 $neg, 1 args\n8 return");
}

TEST(KclCodegen, ConditionalExpression)
{
    const Value f = generated(fn({{"c", nullptr}}, {ret(cond(sym("c"), lit(1), cond(sym("c"), lit(2), lit(3))))}));
    // Jump offsets count from the jump's own word, so jump_if_false +3 at 2 lands on 5. Each
    // conditional ends in a nop that its true branch jumps to: the inner one ends at 10 and the
    // outer at 11. The outer true branch therefore jumps +7 from 4 to 11.
    EXPECT_EQ(codeOf(f), "0 push_nulls 0\n"
                         "1 load_local -2\n2 jump_if_false +3 -> 5\n3 push_integer 1\n4 jump +7 -> 11\n"
                         "5 load_local -2\n6 jump_if_false +3 -> 9\n7 push_integer 2\n8 jump +2 -> 10\n"
                         "9 push_integer 3\n10 nop\n"
                         "11 nop\n12 return");
}

TEST(KclCodegen, IfStatements)
{
    // If a, return 1; else if b, return 2; else return 3; after the if, return null.
    const Value full =
        generated(fn({{"a", nullptr}, {"b", nullptr}},
                     {ifs({{sym("a"), block({ret(lit(1))})}, {sym("b"), block({ret(lit(2))})}}, block({ret(lit(3))})),
                      ret(litNull())}));
    // Each branch's block opens with push_constant 0 and pop, the null that would reset its
    // locals; here it has none. Every branch but the else is followed by a jump to the shared nop
    // at 19, even after a return. A false condition jumps past both its branch and that jump to
    // the next test.
    EXPECT_EQ(codeOf(full), "0 push_nulls 0\n"
                            "1 load_local -3\n2 jump_if_false +6 -> 8\n"
                            "3 push_constant 0\n4 pop\n5 push_integer 1\n6 return\n7 jump +12 -> 19\n"
                            "8 load_local -2\n9 jump_if_false +6 -> 15\n"
                            "10 push_constant 0\n11 pop\n12 push_integer 2\n13 return\n14 jump +5 -> 19\n"
                            "15 push_constant 0\n16 pop\n17 push_integer 3\n18 return\n"
                            "19 nop\n20 push_constant 0\n21 return");

    // Without an else part the last branch needs no jump to the end.
    const Value single = generated(fn({{"a", nullptr}}, {ifs({{sym("a"), block({stmt(lit(1))})}}), ret(litNull())}));
    // Here the statement value 1 is popped, and jump_if_false lands straight on the closing nop.
    EXPECT_EQ(codeOf(single), "0 push_nulls 0\n"
                              "1 load_local -2\n2 jump_if_false +5 -> 7\n"
                              "3 push_constant 0\n4 pop\n5 push_integer 1\n6 pop\n"
                              "7 nop\n8 push_constant 0\n9 return");
}

TEST(KclCodegen, ExitLeavesTheInnermostLoop)
{
    const Value f = generated(fn({}, {loop({loop({exitStmt()}), exitStmt()}), ret(litNull())}));
    // A loop opens with a nop that its last jump returns to and closes with a nop that exit jumps
    // to. The inner exit at 7 jumps +2, past the inner back-jump, to 9. The outer exit at 10 lands
    // on 12, not on the inner loop's end.
    EXPECT_EQ(codeOf(f), "0 push_nulls 0\n"
                         "1 nop\n2 push_constant 0\n3 pop\n"
                         "4 nop\n5 push_constant 0\n6 pop\n7 jump +2 -> 9\n8 jump -4 -> 4\n9 nop\n"
                         "10 jump +2 -> 12\n11 jump -10 -> 1\n12 nop\n"
                         "13 push_constant 0\n14 return");
}

TEST(KclCodegen, BlocksResetTheirLocalsAndSiblingsShareSlots)
{
    const Value f = generated(
        fn({}, {block({var("a", lit(1)), var("b"), var("c")}), block({var("d"), var("e"), var("f")}), ret(litNull())}));
    // Block entry pushes null once, stores it into each of the block's slots and then pops. The
    // second block reuses slots 2 to 4, so push_nulls reserves only three.
    EXPECT_EQ(codeOf(f), "0 push_nulls 3\n"
                         "1 push_constant 0\n2 store_local 2\n3 store_local 3\n4 store_local 4\n5 pop\n"
                         "6 push_integer 1\n7 store_local 2\n8 pop\n"
                         "9 push_constant 0\n10 store_local 3\n11 pop\n"
                         "12 push_constant 0\n13 store_local 4\n14 pop\n"
                         "15 push_constant 0\n16 store_local 2\n17 store_local 3\n18 store_local 4\n19 pop\n"
                         "20 push_constant 0\n21 store_local 2\n22 pop\n"
                         "23 push_constant 0\n24 store_local 3\n25 pop\n"
                         "26 push_constant 0\n27 store_local 4\n28 pop\n"
                         "29 push_constant 0\n30 return");

    // An inner block's locals come after those of its enclosing blocks.
    const Value g = generated(fn({{"p", nullptr}}, {var("x"),
                                                    loop({var("y"), stmt(assign(Ast_Assign::Set, sym("x"), sym("y"))),
                                                          stmt(assign(Ast_Assign::Set, sym("p"), sym("y")))}),
                                                    ret(sym("x"))}));
    // y, local to the loop body, takes slot 3 after x's slot 2, so the frame needs two slots. The
    // back-jump lands on the loop's opening nop, so the body's reset of y runs on every pass.
    // Assigning p stores into its parameter slot -2.
    EXPECT_EQ(codeOf(g), "0 push_nulls 2\n"
                         "1 push_constant 0\n2 store_local 2\n3 pop\n"
                         "4 nop\n5 push_constant 0\n6 store_local 3\n7 pop\n"
                         "8 push_constant 0\n9 store_local 3\n10 pop\n"
                         "11 load_local 3\n12 store_local 2\n13 pop\n"
                         "14 load_local 3\n15 store_local -2\n16 pop\n"
                         "17 jump -13 -> 4\n18 nop\n"
                         "19 load_local 2\n20 return");
}

TEST(KclCodegen, NestedDefinitionsBecomeFunctionConstants)
{
    // Each def is a function literal held as a value, not run where it appears.
    auto* inner = def({{"a", nullptr}}, {ret(bin("$add", sym("a"), lit(1)))});
    auto* innermost = def({}, {ret(lit("deep"))});
    // middle holds innermost as the initial value of its local h, and n defaults to 4.
    auto* middle = def({{"n", lit(4)}}, {var("h", innermost), ret(sym("n"))});
    const Value f = generated(fn({}, {var("g", inner), var("m", middle), ret(call("g", {lit(1)}))}));
    // Each definition is pushed as a constant and stored like any other value; the call g(1) loads
    // g from slot 2.
    EXPECT_EQ(codeOf(f), "0 push_nulls 2\n"
                         "1 push_constant 0\n2 store_local 2\n3 pop\n"
                         "4 push_constant 1\n5 store_local 3\n6 pop\n"
                         "7 push_integer 1\n8 load_local 2\n9 call 1 args\n10 return");
    // The three constants are g, m and the integer 1 entered by the call argument.
    ASSERT_EQ(f.constantCount(), 3);
    const Value g = f.constants()[0];
    ASSERT_TRUE(g.isFunction());
    EXPECT_EQ(g.minArgs(), 1);
    EXPECT_EQ(codeOf(g), "0 push_nulls 0\n1 load_local -2\n2 push_integer 1\n3 call_builtin 1 $add, 2 args\n4 return");
    const Value m = f.constants()[1];
    ASSERT_TRUE(m.isFunction());
    EXPECT_EQ(m.minArgs(), 0);
    EXPECT_EQ(m.maxArgs(), 1);
    // middle's own constant 0 is innermost, so a nested definition becomes a constant of the
    // function that contains it, not of the outermost one.
    EXPECT_EQ(codeOf(m), "0 push_nulls 1\n1 push_constant 0\n2 store_local 2\n3 pop\n4 load_local -2\n5 return");
    ASSERT_TRUE(m.constants()[0].isFunction());
    EXPECT_EQ(constantsOf(m.constants()[0]), "\"deep\"");
}

TEST(KclCodegen, AGeneratorStartsEveryFunctionFromEmptyLists)
{
    // big leaves a local, a branch, a conditional, a constant too large to push inline and a
    // nested function behind in one generation.
    std::unique_ptr<Ast_Function_Definition> big(fn(
        {{"c", nullptr}}, {var("x", lit("a")), ifs({{sym("c"), block({ret(cond(sym("c"), lit(8388608), sym("x")))})}}),
                           ret(def({}, {ret(lit(1))}))}));
    std::unique_ptr<Ast_Function_Definition> small(fn({}, {ret(lit("b"))}));
    Kcl_Code_Generator g;
    // One generator runs three times in a row, so the second and third results would show anything
    // left over from earlier runs.
    const Value first = g.generateFunction(*big);
    const Value second = g.generateFunction(*small);
    const Value again = g.generateFunction(*big);
    // small's constants hold only "b", with nothing carried over from big.
    EXPECT_EQ(codeOf(second), "0 push_nulls 0\n1 push_constant 0\n2 return");
    EXPECT_EQ(constantsOf(second), "\"b\"");
    // Generating big again gives the same code and the same constant count as the first time.
    EXPECT_EQ(codeOf(again), codeOf(first));
    EXPECT_EQ(again.constantCount(), first.constantCount());
}

// Code longer than a jump can span is refused, never cut or wrapped.
TEST(KclCodegen, FunctionsPastTheCodeLimitAreRefused)
{
    // push_nulls, push_integer, pop, push_constant and return make exactly 5 words.
    std::unique_ptr<Ast_Function_Definition> small(fn({}, {stmt(lit(1)), ret(litNull())})); // 5 words
    std::unique_ptr<Ast_Function_Definition> outer(
        fn({}, {ret(def({}, {stmt(lit(1)), stmt(lit(2)), ret(litNull())}))})); // 3 words, the nested one 7
    Kcl_Code_Generator g;
    // The limit belongs to this generator and holds for every later call until changed; at 5,
    // small fits exactly.
    g.setMaxCodeWordsForTesting(5);
    EXPECT_EQ(g.generateFunction(*small).codeLength(), 5);
    // A nested function past the limit takes its outer function with it.
    EXPECT_TRUE(g.generateFunction(*outer).isNull());
    // At 4, the same 5-word function is refused and comes back null.
    g.setMaxCodeWordsForTesting(4);
    EXPECT_TRUE(g.generateFunction(*small).isNull());
    // At 7, both the nested function's 7 words and outer's 3 words fit.
    g.setMaxCodeWordsForTesting(7);
    const Value f = g.generateFunction(*outer);
    ASSERT_TRUE(f.isFunction());
    EXPECT_EQ(f.constants()[0].codeLength(), 7);
    EXPECT_EQ(g.generateFunction(*small).codeLength(), 5);
    // The real code limit equals the largest integer that push_integer takes inline in the first
    // test.
    EXPECT_EQ(Kcl_Code_Generator::kMaxCodeWords, 8388607);
    EXPECT_EQ(Kcl_Code_Generator::kMaxConstants, 16777216);
}

// Generated functions travel through the binary form unchanged: code words,
// constants (nested functions included) and defaults.
TEST(KclCodegen, GeneratedFunctionsSurviveTheBinaryForm)
{
    // a is required and b defaults to a constant list. g is a nested function with a double
    // default. The returned list mixes a parameter, a constant too large to push inline and a call
    // with a double argument, so constants of several kinds, a nested function and defaults all go
    // through the write.
    const Value f = generated(fn({{"a", nullptr}, {"b", lit(fixtures::list({Value(1), Value::makeString("x")}))}},
                                 {var("g", def({{"n", litDouble(0.5)}}, {ret(sym("n"))})),
                                  ret(list({sym("a"), lit(8388608), call("g", {litDouble(2.5)})}))}));
    // 4096 bytes is the room given to the written form; isGood() confirms that it fit.
    std::vector<char> buffer(4096);
    kest::Memory_Stream out(buffer.data(), int(buffer.size()), 0, false);
    f.write(out);
    ASSERT_TRUE(out.isGood());
    // The reader opens the same buffer and takes out.remaining() as its third argument, where the
    // writer took 0.
    kest::Memory_Stream in(buffer.data(), int(buffer.size()), int(out.remaining()), true);
    const Value back = Value::read(in);
    ASSERT_TRUE(back.isFunction());
    // The listings compare the whole printed form; the raw words are then compared one by one so
    // that a difference names its index.
    EXPECT_EQ(kest::disassemble(back), kest::disassemble(f));
    ASSERT_EQ(back.codeLength(), f.codeLength());
    for (int i = 0; i < f.codeLength(); ++i)
        EXPECT_EQ(back.code()[i], f.code()[i]) << i;
    // The nested function's listing is compared on its own.
    EXPECT_EQ(disassemble(back.constants()[0]), disassemble(f.constants()[0]));
}

// The stored form: these words must read the same in every later build.
TEST(KclCodegen, GoldenCodeWords)
{
    // Each code word is formatted as eight upper-case hex digits, with single spaces between
    // words. text holds one space, eight digits and the terminator.
    auto words = [](const Value& f) {
        std::string out;
        char text[12];
        for (int i = 0; i < f.codeLength(); ++i) {
            // The word is cast to unsigned to match %X.
            std::snprintf(text, sizeof text, "%s%08X", i ? " " : "", unsigned(f.code()[i]));
            out += text;
        }
        return out;
    };
    // function (p) var x := 7; return [1, x, 3]; end function
    EXPECT_EQ(words(generated(fn({{"p", nullptr}}, {var("x", lit(7)), ret(list({lit(1), sym("x"), lit(3)}))}))),
              "00000105 80000604 80000107 00000001 00000102 80000104 7FFFFF04 80000106 00130408 0000000A");
    // function (a, b) : length
    EXPECT_EQ(words(generated(alias({"a", "b"}, "length"))), "7FFFFC06 7FFFFD06 00190208 0000000A");
    // loop with an exit, a conditional, a call of self, a settings store
    EXPECT_EQ(words(generated(fn({{"c", nullptr}}, {loop({exitStmt()}),
                                                    stmt(assign(Ast_Assign::Set, sym("app.v"),
                                                                cond(sym("c"), lit(-8388608), call(nullptr, {}))))}))),
              "00000005 00000000 00000002 00000001 8000010B 7FFFFB0B 00000000 "
              "7FFFFD06 8000020C 00000102 8000020B 80000006 00000009 00000000 00000202 00140208 00000001");
}

} // namespace
