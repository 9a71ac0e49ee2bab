#pragma once
// Hand-built function definitions for the code generator's tests, and the
// parts of a listing that the tests compare.
//
// The trees are what the parser and the analyser would hand over: the
// builders link every nested block to its enclosing block, as the parser
// does, and the semantic analyser fills in the scopes.

#include "AstBuilders.h"
#include "core/kcl/Kcl_Ast.h"
#include "core/kcl/Kcl_Code_Generator.h"
#include "core/kcl/Kcl_Disassembler.h"
#include "core/kcl/Kcl_Hash.h"
#include "core/kcl/Kcl_Semantic_Analyzer.h"

#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

namespace kcltest {

using Param = std::pair<const char*, kest::Ast_Expression*>;

// Links every block of a function below its top block to the block that
// encloses it; nested definitions start over with a top block of their own.
class Block_Linker final : public kest::Ast_Processor
{
public:
    void run(kest::Ast_Function_Definition& d)
    {
        if (d.body() != nullptr)
            visitBlock(*d.body());
    }
    void visitLiteral(kest::Ast_Literal&) override {}
    void visitSymbol(kest::Ast_Symbol&) override {}
    void visitMap(kest::Ast_Map& n) override
    {
        for (int i = 0; i < n.entryCount(); ++i) {
            visit(n.entryFirst(i));
            visit(n.entrySecond(i));
        }
    }
    void visitList(kest::Ast_List& n) override
    {
        for (int i = 0; i < n.entryCount(); ++i)
            visit(n.element(i));
    }
    void visitFunctionCall(kest::Ast_Function_Call& n) override
    {
        for (int i = 0; i < n.argumentCount(); ++i)
            visit(n.argument(i));
    }
    void visitUnaryOp(kest::Ast_Unary_Op& n) override { visit(n.operand()); }
    void visitBinaryOp(kest::Ast_Binary_Op& n) override
    {
        visit(n.left());
        visit(n.right());
    }
    void visitAssign(kest::Ast_Assign& n) override { visitBinaryOp(n); }
    void visitNth(kest::Ast_Nth& n) override { visitBinaryOp(n); }
    void visitConditional(kest::Ast_Conditional& n) override
    {
        visit(n.condition());
        visit(n.thenExpression());
        visit(n.elseExpression());
    }
    void visitFunctionDefinition(kest::Ast_Function_Definition& n) override { Block_Linker().run(n); }
    void visitBlock(kest::Ast_Block& n) override
    {
        kest::Ast_Block* previous = current_;
        if (previous != nullptr)
            n.setEnclosing(previous);
        current_ = &n;
        for (kest::Ast_Statement* s = n.first(); s != nullptr; s = s->next())
            s->accept(*this);
        current_ = previous;
    }
    void visitExit(kest::Ast_Exit&) override {}
    void visitExpressionStatement(kest::Ast_Expression_Statement& n) override { visit(n.expression()); }
    void visitIf(kest::Ast_If& n) override
    {
        for (int i = 0; i < n.branchCount(); ++i) {
            visit(n.condition(i));
            visitBlock(*n.block(i));
        }
        if (n.elseBlock() != nullptr)
            visitBlock(*n.elseBlock());
    }
    void visitLoop(kest::Ast_Loop& n) override { visitBlock(*n.body()); }
    void visitReturn(kest::Ast_Return& n) override { visit(n.expression()); }
    void visitVar(kest::Ast_Var& n) override { visit(n.initialValue()); }

private:
    void visit(kest::Ast_Node* n)
    {
        if (n != nullptr)
            n->accept(*this);
    }
    kest::Ast_Block* current_ = nullptr;
};

// A definition with the parameters (name, default or null) and the body,
// as the parser builds it; for definitions nested in the code of another.
inline kest::Ast_Function_Definition* def(std::initializer_list<Param> params,
                                          std::initializer_list<kest::Ast_Statement*> body)
{
    auto* d = new kest::Ast_Function_Definition(Text_Position{1, 1});
    for (const Param& p : params)
        d->addParameter(sym(p.first), p.second);
    d->setBody(block(body));
    return d;
}

// The same, linked and analysed (nested definitions included): ready for
// the code generator. The caller owns it.
inline kest::Ast_Function_Definition* fn(std::initializer_list<Param> params,
                                         std::initializer_list<kest::Ast_Statement*> body)
{
    kest::Ast_Function_Definition* d = def(params, body);
    Block_Linker().run(*d);
    kest::Kcl_Semantic_Analyzer().analyzeFunction(*d);
    return d;
}

// The ":" form naming a builtin.
inline kest::Ast_Function_Definition* alias(std::initializer_list<const char*> params, const char* builtin)
{
    auto* d = new kest::Ast_Function_Definition(Text_Position{1, 1});
    for (const char* p : params)
        d->addParameter(sym(p), nullptr);
    d->setBody(new kest::Ast_Block(nullptr, Text_Position{}));
    d->setBuiltinName(Value::makeString(builtin));
    kest::Kcl_Semantic_Analyzer().analyzeFunction(*d);
    return d;
}

// The function value the generator makes of a definition, which it takes.
inline kest::Value generated(kest::Ast_Function_Definition* d)
{
    std::unique_ptr<kest::Ast_Function_Definition> owner(d);
    kest::Kcl_Code_Generator g;
    return g.generateFunction(*d);
}

inline kest::Ast_Binary_Op* bin(const char* builtin, kest::Ast_Expression* l, kest::Ast_Expression* r)
{
    return new kest::Ast_Binary_Op(kest::TokenPlus, l, r, kest::hashName(builtin), nullptr, Text_Position{});
}
inline kest::Ast_Unary_Op* un(const char* builtin, kest::Ast_Expression* operand)
{
    return new kest::Ast_Unary_Op(kest::TokenMinus, operand, kest::hashName(builtin), nullptr, Text_Position{});
}
inline kest::Ast_Assign* assign(int32_t kind, kest::Ast_Expression* target, kest::Ast_Expression* value)
{
    return new kest::Ast_Assign(kind, target, value, Text_Position{});
}
inline kest::Ast_Loop* loop(std::initializer_list<kest::Ast_Statement*> body)
{
    return new kest::Ast_Loop(block(body), Text_Position{});
}
// if c1 then b1 elsif c2 then b2 ... [else e]
inline kest::Ast_If* ifs(std::initializer_list<std::pair<kest::Ast_Expression*, kest::Ast_Block*>> branches,
                         kest::Ast_Block* elseBlock = nullptr)
{
    auto* s = new kest::Ast_If(Text_Position{});
    for (const auto& b : branches)
        s->addBranch(b.first, b.second);
    s->setElse(elseBlock);
    return s;
}

// A listing line with its runs of blanks as one space, without the indent.
inline std::string squeezed(const std::string& line)
{
    std::string out;
    for (char c : line) {
        if (c == ' ' && (out.empty() || out.back() == ' '))
            continue;
        out += c;
    }
    return out;
}

// The listing's lines between "code" and "constants", squeezed, joined with
// "\n": "0 push_nulls 1\n1 load_local -3\n...".
inline std::string codeOf(const Value& function)
{
    std::istringstream in(kest::disassemble(function));
    std::string line, out;
    bool inCode = false;
    while (std::getline(in, line)) {
        if (line == "constants")
            break;
        if (inCode)
            out += (out.empty() ? "" : "\n") + squeezed(line);
        if (line == "code")
            inCode = true;
    }
    return out;
}

// The constants of a function in typed text, comma-separated.
inline std::string constantsOf(const Value& function)
{
    std::istringstream in(kest::disassemble(function));
    std::string line, out;
    bool inConstants = false;
    while (std::getline(in, line)) {
        if (inConstants)
            out += (out.empty() ? "" : ", ") + line.substr(6);
        if (line == "constants")
            inConstants = true;
    }
    return out;
}

} // namespace kcltest
