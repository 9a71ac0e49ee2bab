// Expression nodes of the Kcl syntax tree: construction, ownership, access
// and dispatch to the processors. Folding is in Kcl_Fold.cpp.
#include "core/kcl/Kcl_Ast.h"

#include "core/kcl/Kcl_Hash.h"

namespace kest {

// ---- entries shared by lists, maps and function definitions ----

int Ast_Node::entryCount() const
{
    switch (kind()) {
    case AstList:
        return int(static_cast<const Ast_List*>(this)->elements_.size());
    case AstMap:
        return int(static_cast<const Ast_Map*>(this)->entries_.size());
    case AstFunctionDefinition:
        return int(static_cast<const Ast_Function_Definition*>(this)->parameters_.size());
    default:
        return 0;
    }
}

// Only maps and function definitions pair two expressions per entry; a list passes the range check
// here yet falls through to null, so entryFirst(1) on a three-element list returns null.
Ast_Expression* Ast_Node::entryFirst(int i) const
{
    if (i < 0 || i >= entryCount())
        return nullptr;
    if (kind() == AstMap)
        return static_cast<const Ast_Map*>(this)->entries_[size_t(i)].key;
    if (kind() == AstFunctionDefinition)
        return static_cast<const Ast_Function_Definition*>(this)->parameters_[size_t(i)].name;
    return nullptr;
}

Ast_Expression* Ast_Node::entrySecond(int i) const
{
    if (i < 0 || i >= entryCount())
        return nullptr;
    if (kind() == AstMap)
        return static_cast<const Ast_Map*>(this)->entries_[size_t(i)].value;
    // A parameter without a default stores null, so this can be null even when i is in range.
    if (kind() == AstFunctionDefinition)
        return static_cast<const Ast_Function_Definition*>(this)->parameters_[size_t(i)].defaultValue;
    return nullptr;
}

// ---- leaves ----

Ast_Literal::Ast_Literal(const Value& value, Text_Position position) : Ast_Expression(position), value_(value) {}

void Ast_Literal::accept(Ast_Processor& processor) { processor.visitLiteral(*this); }

Ast_Symbol::Ast_Symbol(const Value& name, Text_Position position) : Ast_Expression(position), name_(name) {}

void Ast_Symbol::accept(Ast_Processor& processor) { processor.visitSymbol(*this); }

// ---- constructors of lists and maps ----

Ast_Map::~Ast_Map()
{
    // Entries may hold null parts, since add accepts them; deleting null does nothing.
    for (const Entry& e : entries_) {
        delete e.key;
        delete e.value;
    }
}

void Ast_Map::accept(Ast_Processor& processor) { processor.visitMap(*this); }

void Ast_Map::add(Ast_Expression* key, Ast_Expression* value)
{
    // The link is a non-owning back pointer to the holder; ownership stays in entries_, which the
    // destructor frees.
    if (key != nullptr)
        key->setLink(this);
    if (value != nullptr)
        value->setLink(this);
    entries_.push_back({key, value});
}

Ast_List::~Ast_List()
{
    for (Ast_Expression* e : elements_)
        delete e;
}

void Ast_List::accept(Ast_Processor& processor) { processor.visitList(*this); }

void Ast_List::add(Ast_Expression* element)
{
    if (element != nullptr)
        element->setLink(this);
    // A null element is still stored, so element(i) can be null for an in-range i, and the list's
    // count includes it.
    elements_.push_back(element);
}

Ast_Expression* Ast_List::element(int i) const
{
    return i >= 0 && size_t(i) < elements_.size() ? elements_[size_t(i)] : nullptr;
}

// ---- calls and definitions ----

Ast_Function_Call::Ast_Function_Call(const Value& name, Text_Position position) : Ast_Expression(position), name_(name)
{}

Ast_Function_Call::~Ast_Function_Call()
{
    for (Ast_Expression* a : arguments_)
        delete a;
}

void Ast_Function_Call::accept(Ast_Processor& processor) { processor.visitFunctionCall(*this); }

bool Ast_Function_Call::addArgument(Ast_Expression* argument)
{
    // Once kMaxAstEntries (255) arguments are held, the 256th is deleted here, so a caller that
    // gets false must not touch that pointer again.
    if (arguments_.size() >= size_t(kMaxAstEntries)) {
        delete argument;
        return false;
    }
    // Linking happens only on success, after the limit test.
    if (argument != nullptr)
        argument->setLink(this);
    arguments_.push_back(argument);
    return true;
}

Ast_Expression* Ast_Function_Call::argument(int i) const
{
    return i >= 0 && size_t(i) < arguments_.size() ? arguments_[size_t(i)] : nullptr;
}

Ast_Function_Definition::~Ast_Function_Definition()
{
    for (const Parameter& p : parameters_) {
        delete p.name;
        delete p.defaultValue;
    }
    delete body_;
}

void Ast_Function_Definition::accept(Ast_Processor& processor) { processor.visitFunctionDefinition(*this); }

bool Ast_Function_Definition::addParameter(Ast_Symbol* name, Ast_Expression* defaultValue)
{
    // Unlike calls and constructors, parameters are not linked to the definition; on overflow both
    // parts are deleted and the caller loses them.
    if (parameters_.size() >= size_t(kMaxAstEntries)) {
        delete name;
        delete defaultValue;
        return false;
    }
    parameters_.push_back({name, defaultValue});
    return true;
}

void Ast_Function_Definition::setBody(Ast_Block* body)
{
    // Without this test, reinstalling the current body would delete it and then keep the dangling
    // pointer.
    if (body == body_)
        return;
    delete body_;
    body_ = body;
}

// ---- operators ----

Ast_Unary_Op::Ast_Unary_Op(Token_Type op, Ast_Expression* operand, uint16_t builtinHash, Unary_Fold folder,
                           Text_Position position)
    : Ast_Expression(position)
    , op_(op)
    , operand_(operand)
    , hash_(builtinHash)
    , fold_(folder)
{
    // The operand is owned through operand_ and freed by the destructor; the link only lets it
    // find this node.
    if (operand_ != nullptr)
        operand_->setLink(this);
}

Ast_Unary_Op::~Ast_Unary_Op() { delete operand_; }

void Ast_Unary_Op::accept(Ast_Processor& processor) { processor.visitUnaryOp(*this); }

Ast_Binary_Op::Ast_Binary_Op(Token_Type op, Ast_Expression* left, Ast_Expression* right, uint16_t builtinHash,
                             Binary_Fold folder, Text_Position position)
    : Ast_Expression(position)
    , op_(op)
    , left_(left)
    , right_(right)
    , hash_(builtinHash)
    , fold_(folder)
{
    // Both operands get this node as holder; assignments and index nodes inherit this linking
    // through this constructor.
    if (left_ != nullptr)
        left_->setLink(this);
    if (right_ != nullptr)
        right_->setLink(this);
}

Ast_Binary_Op::~Ast_Binary_Op()
{
    delete left_;
    delete right_;
}

void Ast_Binary_Op::accept(Ast_Processor& processor) { processor.visitBinaryOp(*this); }

// The null fold operation means an assignment never folds; kind() is not overridden, so it still
// answers AstBinaryOp (7), and only accept tells it apart.
Ast_Assign::Ast_Assign(int32_t assignKind, Ast_Expression* target, Ast_Expression* value, Text_Position position)
    : Ast_Binary_Op(TokenEOF, target, value, hashName(""), nullptr, position)
    , assignKind_(assignKind)
{}

// Processors reach visitAssign through this override, not visitBinaryOp, even though kind()
// reports a binary operator.
void Ast_Assign::accept(Ast_Processor& processor) { processor.visitAssign(*this); }

// Built like an assignment with no fold operation, but kind() is overridden to AstNth.
Ast_Nth::Ast_Nth(Ast_Expression* indexed, Ast_Expression* index, Text_Position position)
    : Ast_Binary_Op(TokenEOF, indexed, index, hashName(""), nullptr, position)
{}

void Ast_Nth::accept(Ast_Processor& processor) { processor.visitNth(*this); }

void Ast_Nth::markAssignmentTarget() noexcept
{
    // Down the indexed side: a[i][j] marks the outer and the inner index.
    Ast_Expression* node = this;
    // The loop follows left children while they are index nodes. For a[i][j], the outer node (left
    // a[i], right j) is marked, then a[i], and the loop stops at the symbol a. No recursion means
    // depth costs no stack.
    while (node != nullptr && node->kind() == AstNth) {
        auto* nth = static_cast<Ast_Nth*>(node);
        nth->target_ = 1;
        node = nth->left();
    }
}

Ast_Conditional::Ast_Conditional(Ast_Expression* condition, Ast_Expression* thenExpression,
                                 Ast_Expression* elseExpression, Text_Position position)
    : Ast_Expression(position)
    , condition_(condition)
    , then_(thenExpression)
    , else_(elseExpression)
{
    // Null parts are skipped; a missing else branch leaves else_ null, and the destructor's delete
    // of it does nothing.
    for (Ast_Expression* e : {condition_, then_, else_})
        if (e != nullptr)
            e->setLink(this);
}

Ast_Conditional::~Ast_Conditional()
{
    delete condition_;
    delete then_;
    delete else_;
}

void Ast_Conditional::accept(Ast_Processor& processor) { processor.visitConditional(*this); }

} // namespace kest
