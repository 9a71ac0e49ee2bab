// Operator nodes from token types: each operator is evaluated by a builtin
// (its name hash goes into the node and from there into the byte code) and
// folded by the same value operation that builtin applies, so a folded
// constant is what the evaluator would have computed. The comparisons are
// the boolean of the total order of compare and never fail.
#include "core/kcl/Kcl_Ast.h"

#include "core/kcl/Kcl_Hash.h"

namespace kest {

namespace {

struct Binary_Entry {
    Token_Type type;
    const char* builtin;
    Binary_Fold fold;
};

constexpr Binary_Entry kBinaryOps[] = {
    {TokenAnd, "$and", &Value::logicalAnd},
    {TokenOr, "$or", &Value::logicalOr},
    {TokenXor, "$xor", &Value::logicalXor},
    {TokenIn, "$in", &Value::isIn},
    {TokenEqual, "$eq", &Value::equal},
    {TokenNotEqual, "$neq", &Value::notEqual},
    {TokenLess, "$lt", &Value::less},
    {TokenLessEqual, "$lte", &Value::lessOrEqual},
    {TokenGreater, "$gt", &Value::greater},
    {TokenGreaterEqual, "$gte", &Value::greaterOrEqual},
    {TokenPlus, "$add", &Value::add},
    {TokenMinus, "$sub", &Value::subtract},
    {TokenAmpersand, "$concat", &Value::concat},
    {TokenStar, "$mul", &Value::multiply},
    {TokenSlash, "$div", &Value::divide},
    {TokenPercent, "$mod", &Value::modulo},
    {TokenCaret, "$pow", &Value::power},
};

} // namespace

Ast_Unary_Op* makeUnaryOp(Token_Type type, Ast_Expression* operand, Text_Position position)
{
    switch (type) {
    case TokenMinus:
        return new Ast_Unary_Op(type, operand, hashName("$neg"), &Value::negate, position);
    case TokenNot:
        return new Ast_Unary_Op(type, operand, hashName("$not"), &Value::logicalNot, position);
    default:
        return nullptr;
    }
}

Ast_Binary_Op* makeBinaryOp(Token_Type type, Ast_Expression* left, Ast_Expression* right, Text_Position position)
{
    for (const Binary_Entry& e : kBinaryOps)
        if (e.type == type)
            return new Ast_Binary_Op(type, left, right, hashName(e.builtin), e.fold, position);
    return nullptr;
}

Ast_Assign* makeAssign(Token_Type type, Ast_Expression* target, Ast_Expression* value, Text_Position position)
{
    // ":=" "+=" "-=" "*=" "/=" "&=" are consecutive and map to kinds 0..5.
    if (type < TokenAssign || type > TokenConcatAssign)
        return nullptr;
    return new Ast_Assign(int32_t(type - TokenAssign), target, value, position);
}

} // namespace kest
