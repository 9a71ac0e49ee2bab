// Statement nodes of the Kcl syntax tree: construction, ownership of the
// statement chains and dispatch to the processors. Folding is in
// Kcl_Fold.cpp, the names and slots of a block in Kcl_Ast_Block.cpp.
#include "core/kcl/Kcl_Ast.h"

namespace kest {

Ast_Statement::~Ast_Statement()
{
    // Each statement owns the next one. Unhook every successor before it is
    // deleted, so that its own destructor finds no chain: a function of 10^5
    // statements is released in this one loop, not 10^5 nested calls.
    Ast_Statement* rest = next();
    // The successors are taken from next() before this statement's link is cleared, so the loop
    // below still holds the rest of the chain after this statement lets go of it.
    link_ = nullptr;
    while (rest != nullptr) {
        Ast_Statement* following = rest->next();
        rest->link_ = nullptr;
        delete rest;
        rest = following;
    }
}

// ---- block ----

Ast_Block::~Ast_Block() { delete first_; }

void Ast_Block::accept(Ast_Processor& processor) { processor.visitBlock(*this); }

// A null statement is ignored. The statement may head a chain of its own. For example, appending a
// chain of 3 to an empty block makes first_ its head, and the loop below moves last_ two steps on
// to its third statement.
void Ast_Block::append(Ast_Statement* statement)
{
    if (statement == nullptr)
        return;
    if (last_ != nullptr)
        last_->setNext(statement);
    else
        first_ = statement;
    last_ = statement;
    // Keeps last_ at the real tail, so the next append links after the whole appended chain.
    while (last_->next() != nullptr)
        last_ = last_->next();
}

// The given chain's tail is linked to the old first statement. Only an empty block also takes that
// tail as its last_.
void Ast_Block::prepend(Ast_Statement* statement)
{
    if (statement == nullptr)
        return;
    Ast_Statement* tail = statement;
    while (tail->next() != nullptr)
        tail = tail->next();
    tail->setNext(first_);
    if (last_ == nullptr)
        last_ = tail;
    first_ = statement;
}

// ---- simple statements ----

void Ast_Exit::accept(Ast_Processor& processor) { processor.visitExit(*this); }

// A null expression leaves the statement at a default position.
Ast_Expression_Statement::Ast_Expression_Statement(Ast_Expression* expression)
    : Ast_Statement(expression != nullptr ? expression->position() : Text_Position{})
    , expression_(expression)
{}

Ast_Expression_Statement::~Ast_Expression_Statement() { delete expression_; }

void Ast_Expression_Statement::accept(Ast_Processor& processor) { processor.visitExpressionStatement(*this); }

Ast_Return::Ast_Return(Ast_Expression* expression)
    : Ast_Statement(expression != nullptr ? expression->position() : Text_Position{})
    , expression_(expression)
{}

Ast_Return::~Ast_Return() { delete expression_; }

void Ast_Return::accept(Ast_Processor& processor) { processor.visitReturn(*this); }

Ast_Var::Ast_Var(Ast_Symbol* symbol, Ast_Expression* initialValue)
    : Ast_Statement(symbol != nullptr ? symbol->position() : Text_Position{})
    , symbol_(symbol)
    , initial_(initialValue != nullptr ? initialValue : new Ast_Literal(Value(), position_))
{}

Ast_Var::~Ast_Var()
{
    delete symbol_;
    delete initial_;
}

void Ast_Var::accept(Ast_Processor& processor) { processor.visitVar(*this); }

// ---- if ----

Ast_If::~Ast_If()
{
    for (const Branch& b : branches_) {
        delete b.condition;
        delete b.block;
    }
    delete else_;
}

void Ast_If::accept(Ast_Processor& processor) { processor.visitIf(*this); }

// Ownership passes in either case. At kMaxAstEntries branches both are deleted and false returned,
// so the caller must not use them afterwards.
bool Ast_If::addBranch(Ast_Expression* condition, Ast_Block* block)
{
    if (branches_.size() >= size_t(kMaxAstEntries)) {
        delete condition;
        delete block;
        return false;
    }
    branches_.push_back({condition, block});
    return true;
}

Ast_Expression* Ast_If::condition(int i) const
{
    return i >= 0 && size_t(i) < branches_.size() ? branches_[size_t(i)].condition : nullptr;
}

Ast_Block* Ast_If::block(int i) const
{
    return i >= 0 && size_t(i) < branches_.size() ? branches_[size_t(i)].block : nullptr;
}

// Only the entry goes; its condition and block are not deleted here, and an index outside the list
// does nothing.
void Ast_If::removeBranch(int i)
{
    if (i >= 0 && size_t(i) < branches_.size())
        branches_.erase(branches_.begin() + i);
}

void Ast_If::setElse(Ast_Block* block)
{
    // Setting the current block again must not delete the block being kept.
    if (block == else_)
        return;
    delete else_;
    else_ = block;
}

// ---- loop ----

Ast_Loop::~Ast_Loop() { delete body_; }

void Ast_Loop::accept(Ast_Processor& processor) { processor.visitLoop(*this); }

// The new block takes the old body's enclosing block and position, and the old body becomes its
// only statement, enclosed by it.
void Ast_Loop::wrapBody()
{
    Ast_Block* old = body_;
    auto* wrapper =
        old != nullptr ? new Ast_Block(old->enclosing(), old->position()) : new Ast_Block(nullptr, position_);
    if (old != nullptr) {
        old->setEnclosing(wrapper);
        wrapper->append(old);
    }
    body_ = wrapper;
}

} // namespace kest
