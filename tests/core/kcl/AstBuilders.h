/*
 * Builds Kcl syntax tree nodes in short calls, so tests can spell out the tree a parse is expected
 * to give. Each builder creates a node with new, passes the children it is given to that node's
 * add, append or constructor calls, and returns the node. Positions default to an empty
 * Text_Position, so a test gives one only where it checks it.
 */
#pragma once
// Terse builders of Kcl syntax trees for tests (what the parser would make).
// Every builder hands its result over to the caller, who owns it.

#include "core/kcl/Kcl_Ast.h"

#include <initializer_list>

namespace kcltest {

using kest::Text_Position;
using kest::Value;

inline Text_Position at(int line, int column) { return Text_Position{line, column}; }

inline kest::Ast_Literal* lit(const Value& v, Text_Position p = {}) { return new kest::Ast_Literal(v, p); }
inline kest::Ast_Literal* lit(int32_t i, Text_Position p = {}) { return lit(Value(i), p); }
inline kest::Ast_Literal* lit(const char* text, Text_Position p = {}) { return lit(Value::makeString(text), p); }
inline kest::Ast_Literal* litDouble(double d, Text_Position p = {}) { return lit(Value::fromDouble(d), p); }
inline kest::Ast_Literal* litBool(bool b, Text_Position p = {}) { return lit(Value(b), p); }
inline kest::Ast_Literal* litNull(Text_Position p = {}) { return lit(Value(), p); }

inline kest::Ast_Symbol* sym(const char* name, Text_Position p = {})
{
    return new kest::Ast_Symbol(Value::makeString(name), p);
}

inline kest::Ast_List* list(std::initializer_list<kest::Ast_Expression*> elements, Text_Position p = {})
{
    auto* l = new kest::Ast_List(p);
    for (kest::Ast_Expression* e : elements)
        l->add(e);
    return l;
}

// Entries as key, value, key, value, ...
inline kest::Ast_Map* map(std::initializer_list<kest::Ast_Expression*> kv, Text_Position p = {})
{
    auto* m = new kest::Ast_Map(p);
    // Steps two at a time, so kv must hold an even number of expressions, in key then value order.
    for (auto it = kv.begin(); it != kv.end(); it += 2)
        m->add(it[0], it[1]);
    return m;
}

inline kest::Ast_Function_Call* call(const char* name, std::initializer_list<kest::Ast_Expression*> args,
                                     Text_Position p = {})
{
    // A null name builds the call through the constructor that takes no name at all.
    auto* c =
        name != nullptr ? new kest::Ast_Function_Call(Value::makeString(name), p) : new kest::Ast_Function_Call(p);
    for (kest::Ast_Expression* a : args)
        c->addArgument(a);
    return c;
}

inline kest::Ast_Conditional* cond(kest::Ast_Expression* c, kest::Ast_Expression* a, kest::Ast_Expression* b,
                                   Text_Position p = {})
{
    return new kest::Ast_Conditional(c, a, b, p);
}

inline kest::Ast_Nth* nth(kest::Ast_Expression* indexed, kest::Ast_Expression* index, Text_Position p = {})
{
    return new kest::Ast_Nth(indexed, index, p);
}

inline kest::Ast_Block* block(std::initializer_list<kest::Ast_Statement*> statements,
                              kest::Ast_Block* enclosing = nullptr, Text_Position p = {})
{
    // enclosing links the new block to an outer one, and the statements are appended in list
    // order.
    auto* b = new kest::Ast_Block(enclosing, p);
    for (kest::Ast_Statement* s : statements)
        b->append(s);
    return b;
}

inline kest::Ast_Expression_Statement* stmt(kest::Ast_Expression* e) { return new kest::Ast_Expression_Statement(e); }
inline kest::Ast_Return* ret(kest::Ast_Expression* e) { return new kest::Ast_Return(e); }
inline kest::Ast_Exit* exitStmt(Text_Position p = {}) { return new kest::Ast_Exit(p); }
inline kest::Ast_Var* var(const char* name, kest::Ast_Expression* init = nullptr, Text_Position p = {})
{
    // The symbol takes the position given for the declaration, since Ast_Var is built here without
    // one of its own.
    return new kest::Ast_Var(sym(name, p), init);
}

} // namespace kcltest
