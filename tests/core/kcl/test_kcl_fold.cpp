// Constant folding of hand-built trees, shown with the tree printer.
#include "AstBuilders.h"
#include "AstPrinter.h"
#include "tests/core/support/ValueFixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace kest;
using namespace kcltest;

namespace {

// isConditionTrue decides constant conditions for the folder: null, false, zero of every number
// kind and sign, a zero vec and both errors are false; any string, "0" and "" included, lists,
// maps and dates are true.
TEST(KclFold, TruthOfAConstantCondition)
{
    using fixtures::vec;
    const struct {
        Value v;
        bool truth;
    } cases[] = {
        {Value(), false},
        {Value(false), false},
        {Value(true), true},
        {Value(0), false},
        {Value(-3), true},
        {fixtures::i48(0), false},
        {fixtures::i48(int64_t(1) << 40), true},
        {Value::fromDouble(0.0), false},
        {Value::fromDouble(-0.0), false},
        {Value::fromDouble(1e-300), true},
        {Value::fromDouble(-1.0 / 0.0), true},
        {vec(0.0), false},
        {vec(-0.0), false},
        {vec(2.0), true},
        {Value::makeError(61), false},
        {Value::makeError(2, "message"), false},
        {Value::makeString(""), true},
        {Value::makeString("0"), true},
        {Value::makeList(1), true},
        {Value::makeMap(), true},
        {fixtures::date(0), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isConditionTrue(c.v), c.truth) << printValue(c.v);
}

TEST(KclFold, Conditionals)
{
    // A constant condition replaces the ?: node by one of its arms, chosen by the truth rule
    // above.
    const struct {
        Ast_Expression* tree;
        const char* result;
    } cases[] = {
        {cond(litBool(true), sym("a"), sym("b")), "a"},
        {cond(litNull(), sym("a"), sym("b")), "b"},
        {cond(lit(0), sym("a"), sym("b")), "b"},
        {cond(lit("no"), sym("a"), sym("b")), "a"}, // any string is true
        {cond(lit(Value::makeError(61)), sym("a"), sym("b")), "b"},
        // The chosen arm is folded too.
        {cond(litBool(false), sym("a"), list({lit(1)})), "[1]"},
        // An unknown condition keeps the node and folds both arms.
        {cond(sym("c"), list({lit(1)}), cond(litBool(true), lit(2), sym("z"))), "(? c [1] 2)"},
        // A condition that folds to a constant decides.
        {cond(cond(litBool(true), lit(0), sym("z")), sym("a"), sym("b")), "b"},
    };
    // In the last case the inner ?: folds to 0, which is false, so the outer one picks b.
    for (const auto& c : cases)
        EXPECT_EQ(folded(c.tree), c.result);
}

TEST(KclFold, ListConstructors)
{
    // A list whose elements all fold to constants becomes one literal, printed in brackets; a
    // single unknown element keeps the (list ...) node, though constant sublists inside it still
    // become literals.
    const struct {
        Ast_Expression* tree;
        const char* result;
    } cases[] = {
        {list({lit(1), lit(2), sym("x")}), "(list 1 2 x)"},
        {list({lit(1), lit(2), lit(3)}), "[1, 2, 3]"},
        {list({}), "[]"},
        {list({list({lit(1)}), list({cond(litBool(true), lit("s"), sym("x"))})}), "[[1], [\"s\"]]"},
        {list({list({lit(1)}), list({sym("x")})}), "(list [1] (list x))"},
        {list({litNull(), map({})}), "[null, {}]"},
    };
    // So [[1], [x]] stays a constructor with [1] folded, while a ?: with a true condition makes
    // its list constant.
    for (const auto& c : cases)
        EXPECT_EQ(folded(c.tree), c.result);
}

TEST(KclFold, ListLiteralHoldsCopiesOfTheElements)
{
    Value inner = fixtures::list({Value(1)});
    // The literal made from the list takes the constructor's position at(2, 8).
    std::unique_ptr<Ast_Expression> result(foldExpression(list({lit(inner)}, at(2, 8))));
    ASSERT_EQ(result->kind(), AstLiteral);
    EXPECT_EQ(result->position(), at(2, 8));
    const Value folded = static_cast<Ast_Literal*>(result.get())->value();
    // Changing the element after folding must not show in the literal.
    inner.append(Value(2), true);
    EXPECT_EQ(printValue(folded), "[[1]]"); // a deep copy, not the element itself
}

TEST(KclFold, MapConstructors)
{
    // Constant string keys with constant values fold into a map literal: a later duplicate key
    // wins, and a null value removes its key, even one set before, so "a" then "a": null leaves
    // {}.
    const struct {
        Ast_Expression* tree;
        const char* result;
    } cases[] = {
        {map({lit("b"), lit(2), lit("a"), lit(1)}), "{\"a\": 1, \"b\": 2}"},
        {map({}), "{}"},
        {map({lit("a"), lit(1), lit("a"), lit(3)}), "{\"a\": 3}"},
        {map({lit("a"), lit(1), lit("b"), litNull()}), "{\"a\": 1}"},
        {map({lit("a"), lit(1), lit("a"), litNull()}), "{}"},
        {map({lit("a"), sym("x")}), "(map (\"a\" x))"},
        {map({sym("k"), lit(1)}), "(map (k 1))"},
        // A constant key that is not a string keeps the constructor.
        {map({lit(1), lit(1)}), "(map (1 1))"},
        {map({cond(litBool(true), lit("k"), sym("z")), list({lit(1)})}), "{\"k\": [1]}"},
        // Keys and values fold even when the map stays.
        {map({lit("a"), list({lit(1)}), lit("b"), sym("x")}), "(map (\"a\" [1]) (\"b\" x))"},
    };
    // The printed literal lists "a" before "b" whatever the written order.
    for (const auto& c : cases)
        EXPECT_EQ(folded(c.tree), c.result);
}

TEST(KclFold, CallsAndDefinitionsFoldTheirParts)
{
    // A call stays a call and only its arguments fold: [1] to a literal, and a ?: on 1, which is
    // true, to a.
    EXPECT_EQ(folded(call("f", {list({lit(1)}), cond(lit(1), sym("a"), sym("b"))})), "(call f [1] a)");

    auto* def = new Ast_Function_Definition({});
    def->addParameter(sym("a"), nullptr);
    // A default value folds like any expression, [1, 2] becoming a literal.
    def->addParameter(sym("b"), list({lit(1), lit(2)}));
    // The body folds as well: the list of the unknown a stays a constructor, and the ?: on false
    // returns [].
    def->setBody(block({stmt(list({sym("a")})), ret(cond(litBool(false), sym("a"), list({})))}));
    EXPECT_EQ(folded(def), "(function (a (b [1, 2])) (block (expr (list a)) (return [])))");
}

TEST(KclFold, ReplacementsAreLinkedToTheirHolder)
{
    // c is a call, which never folds away, so the list around it stays a constructor.
    auto* c = call("f", {list({lit(1)})});
    auto* l = list({cond(litBool(true), c, sym("y"))});
    std::unique_ptr<Ast_Expression> result(foldExpression(l));
    ASSERT_EQ(result.get(), l);
    EXPECT_EQ(l->element(0), c); // the chosen arm itself, detached
    // Each node put in place by folding points back to its new holder through link.
    EXPECT_EQ(c->link(), l);
    // c's own argument was replaced by a literal, linked to c.
    EXPECT_EQ(c->argument(0)->kind(), AstLiteral);
    EXPECT_EQ(c->argument(0)->link(), c);
    // The root has no holder.
    EXPECT_EQ(result->link(), nullptr);

    // Index and assignment nodes have no fold operation: they stay and only
    // their children fold.
    auto* target = nth(sym("a"), list({lit(1)}));
    // The ?: on 1 picks 2 as the assigned value, and the index [1] folds to a literal inside the
    // kept nth node.
    auto* assign = new Ast_Assign(0, target, cond(lit(1), lit(2), sym("z")), {});
    std::unique_ptr<Ast_Expression> kept(foldExpression(assign));
    ASSERT_EQ(kept.get(), assign);
    EXPECT_EQ(printAst(kept.get()), "(:= (nth a [1]) 2)");
    // Replacements under kept nodes are linked too.
    EXPECT_EQ(target->right()->link(), target);
    EXPECT_EQ(assign->right()->link(), assign);

    // Even a constant list indexed by a constant is not evaluated: the nth node stays.
    std::unique_ptr<Ast_Expression> index(foldExpression(nth(lit(fixtures::list({Value(5)})), lit(1))));
    EXPECT_EQ(printAst(index.get()), "(nth [5] 1)");
}

// Each statement keeps its kind and folds the expression it holds.
TEST(KclFold, StatementsFoldTheirExpressions)
{
    EXPECT_EQ(folded(stmt(list({lit(1)}))), "(expr [1])");
    // The ?: on null takes its else arm, 4.
    EXPECT_EQ(folded(ret(cond(litNull(), sym("a"), lit(4)))), "(return 4)");
    EXPECT_EQ(folded(var("v", map({lit("k"), lit(1)}))), "(var v {\"k\": 1})");
    EXPECT_EQ(folded(new Ast_Loop(block({stmt(list({}))}), {})), "(loop (block (expr [])))");
    EXPECT_EQ(folded(exitStmt()), "(exit)");
}

TEST(KclFold, NothingFollowsAReturnOrAnExit)
{
    // Statements after the first return can never run, so folding drops them, the second return
    // included.
    auto* b = block({stmt(sym("a")), ret(list({lit(1)})), stmt(sym("b")), ret(sym("c"))});
    EXPECT_EQ(folded(b), "(block (expr a) (return [1]))");

    auto* loop = block({stmt(sym("a")), exitStmt(), stmt(sym("b"))});
    std::unique_ptr<Ast_Block> owner(loop);
    // fold is called on the block itself, and owner frees it.
    loop->fold();
    EXPECT_EQ(printAst(loop), "(block (expr a) (exit))");
    // last() now gives the exit, not the dropped statement after it.
    EXPECT_EQ(printAst(loop->last()), "(exit)");
    loop->append(stmt(sym("later"))); // the chain's end is the exit now
    EXPECT_EQ(printAst(loop), "(block (expr a) (exit) (expr later))");

    // A nested block's return ends only that block.
    EXPECT_EQ(folded(block({block({ret(sym("x")), stmt(sym("y"))}), stmt(sym("z"))})),
              "(block (block (return x)) (expr z))");
}

// Builds an if statement from condition and block pairs in order, with an optional else block.
Ast_If* ifOf(std::initializer_list<std::pair<Ast_Expression*, Ast_Block*>> branches, Ast_Block* elseBlock = nullptr)
{
    auto* s = new Ast_If({});
    for (const auto& b : branches)
        s->addBranch(b.first, b.second);
    s->setElse(elseBlock);
    return s;
}

// A block whose folding shows: [1] when folded, (list 1) when not.
Ast_Block* marker() { return block({stmt(list({lit(1)}))}); }

// Branch folding: a constant true condition ends the statement there, dropping later branches and
// the else; a constant false branch is dropped unless it is the first, which is kept with its
// block unfolded; unknown conditions keep their branch, and everything in it folds.
TEST(KclFold, IfBranches)
{
    const struct {
        const char* name;
        Ast_If* tree;
        const char* result;
    } cases[] = {
        {"unknown conditions fold everything",
         ifOf({{sym("a"), marker()}, {cond(sym("c"), lit(1), list({lit(2)})), marker()}}, marker()),
         "(if (a (block (expr [1]))) ((? c 1 [2]) (block (expr [1]))) (else (block (expr [1]))))"},
        {"a constant list is a true condition", ifOf({{list({lit(0)}), marker()}}, marker()),
         "(if ([0] (block (expr [1]))))"},
        {"a true second branch drops the later branches and the else",
         ifOf({{sym("a"), marker()}, {litBool(true), marker()}, {sym("b"), marker()}}, marker()),
         "(if (a (block (expr [1]))) (true (block (expr [1]))))"},
        {"a false first branch stays, unfolded", ifOf({{litBool(false), marker()}, {sym("b"), marker()}}),
         "(if (false (block (expr (list 1)))) (b (block (expr [1]))))"},
        {"false later branches go",
         ifOf({{sym("a"), marker()}, {lit(0), marker()}, {litNull(), marker()}, {sym("b"), marker()}}, marker()),
         "(if (a (block (expr [1]))) (b (block (expr [1]))) (else (block (expr [1]))))"},
        {"a true first branch is all that stays",
         ifOf({{cond(litBool(true), lit(1), sym("z")), marker()}, {sym("b"), marker()}}, marker()),
         "(if (1 (block (expr [1]))))"},
        {"a false branch before a true one",
         ifOf({{sym("a"), marker()}, {litBool(false), marker()}, {lit("yes"), marker()}, {sym("c"), marker()}}),
         "(if (a (block (expr [1]))) (\"yes\" (block (expr [1]))))"},
    };
    // Even a branch whose constant condition is true keeps its condition, printed as 1 or true,
    // rather than the if being replaced by its block.
    for (const auto& c : cases)
        EXPECT_EQ(folded(c.tree), c.result) << c.name;
}

// The base64 of an 8-byte little-endian time.
const char* const kTimeOne = "AQAAAAAAAAA="; // time 1

// A constant map with "#t" and "#v" keys folds into the typed value they describe, in either key
// order: type 1 with eight bytes in #v to a date, type 2 with a map of c and optional m to an
// error, type 3 to a function.
TEST(KclFold, TypedMaps)
{
    const struct {
        const char* name;
        Ast_Expression* tree;
        const char* result;
    } cases[] = {
        {"#t 1, #v 8 bytes", map({lit("#t"), lit(1), lit("#v"), lit(kTimeOne)}), "date(1)"},
        {"#v first", map({lit("#v"), lit("AAAAAAAAAAE="), lit("#t"), lit(1)}), "date(72057594037927936)"},
        {"#t as an int48: its low 32 bits",
         map({lit("#t"), lit(fixtures::i48((int64_t(1) << 32) + 1)), lit("#v"), lit(kTimeOne)}), "date(1)"},
        {"#t 7", map({lit("#t"), lit(7), lit("#v"), lit(kTimeOne)}), "{\"#t\": 7, \"#v\": \"AQAAAAAAAAA=\"}"},
        {"#t 1.0 is no integer", map({lit("#t"), litDouble(1.0), lit("#v"), lit(kTimeOne)}),
         "{\"#t\": 1.0, \"#v\": \"AQAAAAAAAAA=\"}"},
        {"7 bytes", map({lit("#t"), lit(1), lit("#v"), lit("AQAAAAAAAA==")}), "{\"#t\": 1, \"#v\": \"AQAAAAAAAA==\"}"},
        {"a third key", map({lit("#t"), lit(1), lit("#v"), lit(kTimeOne), lit("x"), lit(1)}),
         "{\"#t\": 1, \"#v\": \"AQAAAAAAAAA=\", \"x\": 1}"},
        {"#t twice", map({lit("#t"), lit(1), lit("#t"), lit(kTimeOne)}), "{\"#t\": \"AQAAAAAAAAA=\"}"},
        {"error", map({lit("#t"), lit(2), lit("#v"), map({lit("c"), lit(64)})}), "error(64)"},
        {"error with message", map({lit("#t"), lit(2), lit("#v"), map({lit("c"), lit(65), lit("m"), lit("bad")})}),
         "error(65, \"bad\")"},
        {"error payload of the wrong form", map({lit("#t"), lit(2), lit("#v"), lit("x")}),
         "{\"#t\": 2, \"#v\": \"x\"}"},
        {"function", map({lit("#t"), lit(3), lit("#v"), map({lit("pl"), lit(1), lit("p"), lit("C///fw==")})}),
         "function(0, 0)"},
        // A pop on an empty stack: the byte-code check refuses it.
        {"function of refused code",
         map({lit("#t"), lit(3), lit("#v"), map({lit("pl"), lit(1), lit("p"), lit("AQAAAA==")})}),
         "{\"#t\": 3, \"#v\": {\"p\": \"AQAAAA==\", \"pl\": 1}}"},
        {"not constant", map({lit("#t"), lit(1), lit("#v"), sym("x")}), "(map (\"#t\" 1) (\"#v\" x))"},
    };
    // Anything else stays a plain map or constructor: an unknown or non-integer #t, seven bytes, a
    // third key, a repeated #t that leaves no #v, a payload of the wrong form, code the check
    // refuses, or a part that is not constant.
    for (const auto& c : cases)
        EXPECT_EQ(folded(c.tree), c.result) << c.name;
}

TEST(KclFold, TypedFunctionKeepsItsParts)
{
    // The parts a, ad, pl and p of a function-typed map carry through to the function value.
    std::unique_ptr<Ast_Expression> result(foldExpression(
        map({lit("#t"), lit(3), lit("#v"),
             map({lit("a"), lit(2), lit("ad"), list({lit(5)}), lit("pl"), lit(2), lit("p"), lit("BAAAgAoAAAA=")})})));
    ASSERT_EQ(result->kind(), AstLiteral);
    const Value f = static_cast<Ast_Literal*>(result.get())->value();
    ASSERT_TRUE(f.isFunction());
    // One required argument and two at most.
    EXPECT_EQ(f.minArgs(), 1);
    EXPECT_EQ(f.maxArgs(), 2);
    EXPECT_EQ(printValue(f.defaultArgument(1)), "5"); // the second parameter's
    // A parameter with no default reads back as null.
    EXPECT_EQ(printValue(f.defaultArgument(0)), "null");
    // The code keeps its two words as given.
    ASSERT_EQ(f.codeLength(), 2);
    EXPECT_EQ(f.code()[0], int32_t(0x80000004)); // push integer 1
    EXPECT_EQ(f.code()[1], 0x0000000A);          // return
}

} // namespace
