#pragma once
// The visitor interface of the Kcl syntax tree. The semantic analyser and the
// code generator derive from it; every node's accept calls the operation for
// its own class (an assignment and an index node have their own operations
// and never reach visitBinaryOp).

namespace kest {

class Ast_Literal;
class Ast_Map;
class Ast_List;
class Ast_Function_Call;
class Ast_Symbol;
class Ast_Unary_Op;
class Ast_Binary_Op;
class Ast_Assign;
class Ast_Nth;
class Ast_Conditional;
class Ast_Function_Definition;
class Ast_Block;
class Ast_Exit;
class Ast_Expression_Statement;
class Ast_If;
class Ast_Loop;
class Ast_Return;
class Ast_Var;

class Ast_Processor
{
public:
    virtual void visitLiteral(Ast_Literal& node) = 0;
    virtual void visitMap(Ast_Map& node) = 0;
    virtual void visitList(Ast_List& node) = 0;
    virtual void visitFunctionCall(Ast_Function_Call& node) = 0;
    virtual void visitSymbol(Ast_Symbol& node) = 0;
    virtual void visitUnaryOp(Ast_Unary_Op& node) = 0;
    virtual void visitBinaryOp(Ast_Binary_Op& node) = 0;
    virtual void visitAssign(Ast_Assign& node) = 0;
    virtual void visitNth(Ast_Nth& node) = 0;
    virtual void visitConditional(Ast_Conditional& node) = 0;
    virtual void visitFunctionDefinition(Ast_Function_Definition& node) = 0;
    // A block's statements form a chain that may be very long: a processor
    // walks it in a loop (first(), then next()), never by recursion.
    virtual void visitBlock(Ast_Block& node) = 0;
    virtual void visitExit(Ast_Exit& node) = 0;
    virtual void visitExpressionStatement(Ast_Expression_Statement& node) = 0;
    virtual void visitIf(Ast_If& node) = 0;
    virtual void visitLoop(Ast_Loop& node) = 0;
    virtual void visitReturn(Ast_Return& node) = 0;
    virtual void visitVar(Ast_Var& node) = 0;
    virtual ~Ast_Processor() = default;
};

} // namespace kest
