#include "AstPositions.h"

#include "AstPrinter.h"

namespace kcltest {

using namespace kest;

namespace {

class Position_Printer : public Ast_Processor
{
public:
    std::string text;

    // All children pass through here, and null is accepted so that absent parts, such as a missing
    // initial value, still print.
    void node(Ast_Node* n)
    {
        if (n == nullptr)
            text += "<none>";
        else
            n->accept(*this);
    }

    void visitLiteral(Ast_Literal& n) override { leaf(printValue(n.value()), n); }
    void visitSymbol(Ast_Symbol& n) override { leaf(nameText(n.name()), n); }

    void visitList(Ast_List& n) override
    {
        open("list", n);
        for (int i = 0; i < n.entryCount(); ++i)
            child(n.element(i));
        text += ')';
    }

    void visitMap(Ast_Map& n) override
    {
        open("map", n);
        for (int i = 0; i < n.entryCount(); ++i) {
            text += " (";
            node(n.entryFirst(i));
            child(n.entrySecond(i));
            text += ')';
        }
        text += ')';
    }

    void visitFunctionCall(Ast_Function_Call& n) override
    {
        // A self call shows the word self where a name would be.
        open(n.isSelfCall() ? "self" : nameText(n.name()), n);
        for (int i = 0; i < n.argumentCount(); ++i)
            child(n.argument(i));
        text += ')';
    }

    void visitFunctionDefinition(Ast_Function_Definition& n) override
    {
        open("function", n);
        for (int i = 0; i < n.entryCount(); ++i) {
            // An entry without a second part prints alone, while one with both parts prints as a
            // parenthesized pair.
            if (n.entrySecond(i) == nullptr) {
                child(n.entryFirst(i));
                continue;
            }
            text += " (";
            node(n.entryFirst(i));
            child(n.entrySecond(i));
            text += ')';
        }
        // A string builtin name takes the place of the body in the output, marked with a colon.
        if (n.builtinName().isString())
            text += " : " + nameText(n.builtinName());
        else
            child(n.body());
        text += ')';
    }

    void visitUnaryOp(Ast_Unary_Op& n) override
    {
        open(tokenName(n.operatorType()), n);
        child(n.operand());
        text += ')';
    }

    void visitBinaryOp(Ast_Binary_Op& n) override { binary(tokenName(n.operatorType()), n); }

    void visitAssign(Ast_Assign& n) override
    {
        // Indexed by assignmentKind. Any kind outside 0 to 5 prints as ?= instead of reading past
        // the table.
        static const char* const texts[] = {":=", "+=", "-=", "*=", "/=", "&="};
        const int32_t kind = n.assignmentKind();
        binary(kind >= 0 && kind < 6 ? texts[kind] : "?=", n);
    }

    void visitNth(Ast_Nth& n) override { binary("nth", n); }

    void visitConditional(Ast_Conditional& n) override
    {
        open("?", n);
        child(n.condition());
        child(n.thenExpression());
        child(n.elseExpression());
        text += ')';
    }

    void visitBlock(Ast_Block& n) override
    {
        open("block", n);
        // The statements form a chain through next() that ends at null.
        for (Ast_Statement* s = n.first(); s != nullptr; s = s->next())
            child(s);
        text += ')';
    }

    void visitExit(Ast_Exit& n) override
    {
        open("exit", n);
        text += ')';
    }

    void visitExpressionStatement(Ast_Expression_Statement& n) override
    {
        open("expr", n);
        child(n.expression());
        text += ')';
    }

    void visitIf(Ast_If& n) override
    {
        open("if", n);
        for (int i = 0; i < n.branchCount(); ++i) {
            text += " (";
            node(n.condition(i));
            child(n.block(i));
            text += ')';
        }
        if (n.elseBlock() != nullptr) {
            text += " (else";
            child(n.elseBlock());
            text += ')';
        }
        text += ')';
    }

    void visitLoop(Ast_Loop& n) override
    {
        open("loop", n);
        child(n.body());
        text += ')';
    }

    void visitReturn(Ast_Return& n) override
    {
        open("return", n);
        child(n.expression());
        text += ')';
    }

    void visitVar(Ast_Var& n) override
    {
        open("var", n);
        child(n.symbol());
        child(n.initialValue());
        text += ')';
    }

private:
    static std::string nameText(const Value& name)
    {
        // A string name prints as its raw characters; any other value goes through printValue.
        return name.isString() ? std::string(name.chars(), size_t(name.size())) : printValue(name);
    }

    void at(const Ast_Node& n)
    {
        text += '@' + std::to_string(n.position().line) + ':' + std::to_string(n.position().column);
    }

    void leaf(const std::string& head, const Ast_Node& n)
    {
        text += head;
        at(n);
    }

    void open(const std::string& head, const Ast_Node& n)
    {
        text += '(';
        leaf(head, n);
    }

    void child(Ast_Node* n)
    {
        text += ' ';
        node(n);
    }

    // Assignments and indexing reuse this binary form, since they are passed here as
    // Ast_Binary_Op.
    void binary(const char* op, Ast_Binary_Op& n)
    {
        open(op, n);
        child(n.left());
        child(n.right());
        text += ')';
    }
};

} // namespace

std::string printPositions(Ast_Node* node)
{
    Position_Printer p;
    p.node(node);
    return p.text;
}

} // namespace kcltest
