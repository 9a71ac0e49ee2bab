// Operator nodes: the factories' table, and folding through the value
// operations (arithmetic, comparisons, error results).
#include "AstBuilders.h"
#include "AstPrinter.h"
#include "tests/core/support/ValueFixtures.h"

#include "core/kcl/Kcl_Hash.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace kest;
using namespace kcltest;

namespace {

// Builds a binary node for the case tables below. If the factory refuses the token, this records a
// non-fatal failure naming it and still returns the null, so the rest of the table is built.
Ast_Expression* bin(Token_Type t, Ast_Expression* l, Ast_Expression* r, Text_Position p = {})
{
    // On success the node holds l and r, so the caller does not free them separately.
    Ast_Binary_Op* n = makeBinaryOp(t, l, r, p);
    EXPECT_NE(n, nullptr) << tokenName(t);
    return n;
}

// Unary counterpart of bin: records a failure naming the token and returns null when makeUnaryOp
// refuses it.
Ast_Expression* un(Token_Type t, Ast_Expression* operand, Text_Position p = {})
{
    Ast_Unary_Op* n = makeUnaryOp(t, operand, p);
    EXPECT_NE(n, nullptr) << tokenName(t);
    return n;
}

TEST(KclOps, BinaryFactoryTable)
{
    // Operands chosen so that every operator gives a result no other one
    // would give from the same operands.
    const struct {
        // Each row pairs a token with the builtin name its node must hash to. The folded print
        // shows which operation ran: 7 / 2 prints "3.5", not "3", and 7 ^ 2 prints "49.0".
        Token_Type type;
        const char* builtin;
        Value left, right;
        const char* result;
    } cases[] = {
        {TokenPlus, "$add", Value(7), Value(2), "9"},
        {TokenMinus, "$sub", Value(7), Value(2), "5"},
        {TokenStar, "$mul", Value(7), Value(2), "14"},
        {TokenSlash, "$div", Value(7), Value(2), "3.5"},
        {TokenPercent, "$mod", Value(7), Value(2), "1"},
        {TokenCaret, "$pow", Value(7), Value(2), "49.0"}, // a power is a double
        {TokenAmpersand, "$concat", Value::makeString("ab"), Value::makeString("c"), "\"abc\""},
        {TokenAnd, "$and", Value(true), Value(false), "false"},
        {TokenOr, "$or", Value(false), Value(true), "true"},
        {TokenXor, "$xor", Value(true), Value(true), "false"},
        {TokenIn, "$in", Value(2), fixtures::list({Value(1), Value(2)}), "true"},
        {TokenEqual, "$eq", Value(7), Value::fromDouble(7.0), "true"},
        {TokenNotEqual, "$neq", Value(7), Value(2), "true"},
        {TokenLess, "$lt", Value(2), Value(2), "false"},
        {TokenLessEqual, "$lte", Value(2), Value(2), "true"},
        {TokenGreater, "$gt", Value(7), Value(2), "true"},
        {TokenGreaterEqual, "$gte", Value(1), Value(2), "false"},
    };
    for (const auto& c : cases) {
        // Literal operands at default positions, so the checks on the node's and the result's
        // position both show the operator's at(2, 6).
        std::unique_ptr<Ast_Binary_Op> node(makeBinaryOp(c.type, lit(c.left), lit(c.right), at(2, 6)));
        ASSERT_NE(node, nullptr) << c.builtin;
        EXPECT_EQ(node->kind(), AstBinaryOp);
        EXPECT_EQ(node->operatorType(), c.type);
        EXPECT_EQ(node->builtinHash(), hashName(c.builtin)) << c.builtin;
        EXPECT_EQ(node->position(), at(2, 6));
        // Folding two literals gives a separate node, which the next assertion requires. node
        // still frees the original, and owner frees the result, so both trees are released.
        Ast_Expression* result = node->fold();
        ASSERT_NE(result, node.get()) << c.builtin;
        std::unique_ptr<Ast_Expression> owner(result);
        // The constant that replaces the operator keeps the operator's position, not its
        // operands'.
        EXPECT_EQ(result->position(), at(2, 6));
        EXPECT_EQ(printAst(result), c.result) << c.builtin;
    }
}

TEST(KclOps, UnaryFactory)
{
    const struct {
        Token_Type type;
        const char* builtin;
        Value operand;
        const char* result;
    } cases[] = {
        {TokenMinus, "$neg", Value(5), "-5"},
        {TokenMinus, "$neg", Value::fromDouble(-2.5), "2.5"},
        {TokenNot, "$not", Value(true), "false"},
        {TokenNot, "$not", Value(0), "true"},
    };
    // The cases use Value(0) with $not giving "true", so an integer zero is taken as false.
    // -(-2.5) prints "2.5".
    for (const auto& c : cases) {
        std::unique_ptr<Ast_Unary_Op> node(makeUnaryOp(c.type, lit(c.operand), at(1, 2)));
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->kind(), AstUnaryOp);
        EXPECT_EQ(node->operatorType(), c.type);
        EXPECT_EQ(node->builtinHash(), hashName(c.builtin));
        // release hands the node to foldExpression, and result owns whatever it returns. Unlike
        // the binary test, this does not require the result to be a new node.
        std::unique_ptr<Ast_Expression> result(foldExpression(node.release()));
        EXPECT_EQ(result->position(), at(1, 2));
        EXPECT_EQ(printAst(result.get()), c.result);
    }
}

TEST(KclOps, FactoriesServeOnlyTheirTypes)
{
    // Counts of tokens each factory accepts, over the whole token enum.
    int binary = 0, unary = 0, assign = 0;
    for (int t = 0; t < kTokenTypeCount; ++t) {
        const auto type = Token_Type(t);
        // Refused operands stay the caller's.
        Ast_Expression* a = sym("a");
        Ast_Expression* b = sym("b");
        // An accepted binary node owns a and b and frees them with itself, so fresh symbols are
        // made for the factories that follow.
        if (Ast_Binary_Op* n = makeBinaryOp(type, a, b, {})) {
            ++binary;
            EXPECT_NE(n->builtinHash(), 0) << tokenName(t);
            delete n;
            a = sym("a");
            b = sym("b");
        }
        // The unary factory takes only a. b stays available for makeAssign.
        if (Ast_Unary_Op* n = makeUnaryOp(type, a, {})) {
            ++unary;
            delete n;
            a = sym("a");
        }
        // If makeAssign refuses, both operands are still the caller's and are deleted in the else
        // branch.
        if (Ast_Assign* n = makeAssign(type, a, b, {})) {
            ++assign;
            // The assignment kind is the token's offset from TokenAssign. TokenAssign itself is
            // kind 0, so the accepted assignment tokens must run consecutively from it in the
            // enum.
            EXPECT_EQ(n->assignmentKind(), t - TokenAssign);
            // An assignment carries no operator and hash 0, the value the hash tests keep for the
            // empty name only.
            EXPECT_EQ(n->operatorType(), TokenEOF);
            EXPECT_EQ(n->builtinHash(), 0);
            delete n;
        } else {
            delete a;
            delete b;
        }
    }
    // 17 is the row count of BinaryFactoryTable, so every accepted binary token is checked there.
    EXPECT_EQ(binary, 17); // not << and >>, which no construct accepts
    // The two accepted here are minus and not, the tokens of UnaryFactory.
    EXPECT_EQ(unary, 2);
    EXPECT_EQ(assign, 6);
    // Refusals are asserted by name as well. A null result leaves a and b with the unique_ptrs, so
    // nothing is freed twice.
    for (Token_Type t : {TokenShiftLeft, TokenShiftRight, TokenQuestion, TokenAssign, TokenEOF}) {
        std::unique_ptr<Ast_Expression> a(sym("a")), b(sym("b"));
        EXPECT_EQ(makeBinaryOp(t, a.get(), b.get(), {}), nullptr) << tokenName(t);
    }
}

TEST(KclOps, FoldingExpressions)
{
    const struct {
        const char* name;
        // An expression built by the helpers, with its source text as name.
        Ast_Expression* tree;
        const char* result;
    } cases[] = {
        {"1 + 2 * 3", bin(TokenPlus, lit(1), bin(TokenStar, lit(2), lit(3))), "7"},
        {"x + 1", bin(TokenPlus, sym("x"), lit(1)), "(+ x 1)"},
        {"x + (1 + 1)", bin(TokenPlus, sym("x"), bin(TokenPlus, lit(1), lit(1))), "(+ x 2)"},
        {"(1 = 1) ? 5 : 6", cond(bin(TokenEqual, lit(1), lit(1)), lit(5), lit(6)), "5"},
        {"(1 > 2) ? 5 : 6", cond(bin(TokenGreater, lit(1), lit(2)), lit(5), lit(6)), "6"},
        {"-(2 * 3)", un(TokenMinus, bin(TokenStar, lit(2), lit(3))), "-6"},
        {"!x", un(TokenNot, sym("x")), "(! x)"},
        {"- - 4", un(TokenMinus, un(TokenMinus, lit(4))), "4"},
        {"[1, 2 + 3]", list({lit(1), bin(TokenPlus, lit(2), lit(3))}), "[1, 5]"},
        {"2 ^ 3 ^ 2", bin(TokenCaret, bin(TokenCaret, lit(2), lit(3)), lit(2)), "64.0"},
        // Error results are constants like any other value.
        {"1 / 0", bin(TokenSlash, lit(1), lit(0)), "error(61)"},
        {"(1 / 0) + 1", bin(TokenPlus, bin(TokenSlash, lit(1), lit(0)), lit(1)), "error(61)"},
        {"\"a\" + 1", bin(TokenPlus, lit("a"), lit(1)), "error(65)"},
        {"-\"a\"", un(TokenMinus, lit("a")), "error(65)"},
        // An error condition is false.
        {"(1 / 0) ? 5 : 6", cond(bin(TokenSlash, lit(1), lit(0)), lit(5), lit(6)), "6"},
        // Comparisons are a total order: they never give an error.
        {"\"a\" < 1", bin(TokenLess, lit("a"), lit(1)), nullptr},
    };
    for (const auto& c : cases) {
        // The two literals in the "\"a\" < 1" case are of different kinds. With a null expected
        // text, only a boolean outcome is required, whichever it is.
        const std::string text = folded(c.tree);
        if (c.result != nullptr)
            EXPECT_EQ(text, c.result) << c.name;
        else
            EXPECT_TRUE(text == "true" || text == "false") << c.name << ": " << text;
    }
}

TEST(KclOps, AssignmentsFoldOnlyTheirParts)
{
    // The target's index 1 + 1 folds to 2 and the value 2 * 4 to 8, but the += node itself stays
    // in the result.
    auto* a = makeAssign(TokenAddAssign, nth(sym("a"), bin(TokenPlus, lit(1), lit(1))), bin(TokenStar, lit(2), lit(4)),
                         at(3, 3));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(folded(a), "(+= (nth a 2) 8)");
    // Constant on both sides still stays an assignment.
    auto* b = makeAssign(TokenAssign, lit(1), lit(2), {});
    // Even with constants on both sides, the := node stays in the result.
    EXPECT_EQ(folded(b), "(:= 1 2)");
}

} // namespace
