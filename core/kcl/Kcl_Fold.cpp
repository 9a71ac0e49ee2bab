// Constant folding: each node folds its children bottom-up and, where all it
// needs is constant, stands in for its result. Runs after semantic analysis
// and before code generation; the evaluator then never computes what the
// text already fixes. A constant is an Ast_Literal; nothing else is known.
#include "core/kcl/Kcl_Ast.h"

#include <cstring>

namespace kest {

namespace {

bool isConstant(const Ast_Expression* e) { return e != nullptr && e->kind() == AstLiteral; }

Value constantValue(const Ast_Expression* e) { return static_cast<const Ast_Literal*>(e)->value(); }

// Folds the expression in a slot and puts the result in its place; holder is
// the node that links its operands, or null for a holder that does not.
void foldSlot(Ast_Expression*& slot, Ast_Node* holder)
{
    slot = foldExpression(slot);
    if (slot != nullptr)
        slot->setLink(holder);
}

bool isKey(const Value& key, const char* text)
{
    const size_t n = std::strlen(text);
    return size_t(key.size()) == n && std::memcmp(key.chars(), text, n) == 0;
}

// A constant map of exactly the keys "#t" and "#v" with an integer "#t"
// (its low 32 bits) stands for a date (1), an error (2) or a function (3)
// written as a map: the way the typed text writes those values, so that
// stored values read back as themselves inside function code. Null when
// the map is not of that form or "#v" does not decode.
Value typedValue(const Value& key1, const Value& value1, const Value& key2, const Value& value2)
{
    const Value* type = nullptr;
    const Value* payload = nullptr;
    if (isKey(key1, "#t") && isKey(key2, "#v")) {
        type = &value1;
        payload = &value2;
    } else if (isKey(key1, "#v") && isKey(key2, "#t")) {
        type = &value2;
        payload = &value1;
    } else {
        return Value();
    }
    if (type->tag() != Value::TagInt32 && type->tag() != Value::TagInt48)
        return Value();
    switch (int32_t(type->lo())) {
    case 1:
        return Value::dateFromTyped(*payload);
    case 2:
        return Value::errorFromTyped(*payload);
    case 3:
        return Value::functionFromTyped(*payload);
    default:
        return Value();
    }
}

} // namespace

Ast_Expression* foldExpression(Ast_Expression* expression)
{
    if (expression == nullptr)
        return nullptr;
    Ast_Expression* result = expression->fold();
    if (result != expression)
        delete expression;
    result->setLink(nullptr);
    return result;
}

bool isConditionTrue(const Value& value)
{
    switch (value.type()) {
    case Value::TypeNull:
    case Value::TypeError:
        return false;
    case Value::TypeBoolean:
        return value.word() == Value::kTrueWord;
    case Value::TypeNumber:
        return value.number() != 0.0; // -0.0 is false, and no plain double is NaN
    case Value::TypeVector:
        return value.vectorMagnitude() != 0.0;
    default:
        return true;
    }
}

Ast_Expression* Ast_Expression::fold() { return this; }

Ast_Expression* Ast_Unary_Op::fold()
{
    foldSlot(operand_, this);
    if (fold_ == nullptr || !isConstant(operand_))
        return this;
    return new Ast_Literal(fold_(constantValue(operand_)), position_);
}

Ast_Expression* Ast_Binary_Op::fold()
{
    foldSlot(left_, this);
    foldSlot(right_, this);
    // Assignments and index nodes have no fold operation: only their
    // children fold. An error result is a constant like any other.
    if (fold_ == nullptr || !isConstant(left_) || !isConstant(right_))
        return this;
    return new Ast_Literal(fold_(constantValue(left_), constantValue(right_)), position_);
}

Ast_Expression* Ast_Conditional::fold()
{
    foldSlot(condition_, this);
    if (!isConstant(condition_)) {
        foldSlot(then_, this);
        foldSlot(else_, this);
        return this;
    }
    // Detach the chosen arm; the caller deletes the rest with this node.
    Ast_Expression*& chosen = isConditionTrue(constantValue(condition_)) ? then_ : else_;
    foldSlot(chosen, nullptr);
    Ast_Expression* result = chosen;
    chosen = nullptr;
    return result;
}

Ast_Expression* Ast_List::fold()
{
    bool allConstant = true;
    for (Ast_Expression*& e : elements_) {
        foldSlot(e, this);
        allConstant = allConstant && isConstant(e);
    }
    if (!allConstant)
        return this;
    Value list = Value::makeList(elements_.empty() ? 1 : int(elements_.size()));
    for (const Ast_Expression* e : elements_)
        list.append(constantValue(e), false);
    return new Ast_Literal(list, position_);
}

Ast_Expression* Ast_Map::fold()
{
    bool allConstant = true;
    for (Entry& e : entries_) {
        foldSlot(e.key, this);
        foldSlot(e.value, this);
        allConstant = allConstant && isConstant(e.key) && constantValue(e.key).isString() && isConstant(e.value);
    }
    if (!allConstant)
        return this;
    if (entries_.size() == 2) {
        const Value typed = typedValue(constantValue(entries_[0].key), constantValue(entries_[0].value),
                                       constantValue(entries_[1].key), constantValue(entries_[1].value));
        if (!typed.isNull())
            return new Ast_Literal(typed, position_);
    }
    // Later equal keys replace earlier ones; a null value leaves no key.
    Value map = Value::makeMap();
    for (const Entry& e : entries_)
        map.set(constantValue(e.key), constantValue(e.value), false);
    return new Ast_Literal(map, position_);
}

Ast_Expression* Ast_Function_Call::fold()
{
    // Calls are never evaluated here: only their arguments fold.
    for (Ast_Expression*& a : arguments_)
        foldSlot(a, this);
    return this;
}

Ast_Expression* Ast_Function_Definition::fold()
{
    for (Parameter& p : parameters_)
        foldSlot(p.defaultValue, nullptr);
    if (body_ != nullptr)
        body_->fold();
    return this;
}

// ---- statements ----

void Ast_Block::fold()
{
    for (Ast_Statement* s = first_; s != nullptr; s = s->next()) {
        s->fold();
        if (s->kind() == AstReturn || s->kind() == AstExit) {
            // Nothing after a return or exit can run.
            Ast_Statement* unreachable = s->next();
            s->setNext(nullptr);
            delete unreachable;
            last_ = s;
            return;
        }
    }
}

void Ast_Expression_Statement::fold() { foldSlot(expression_, nullptr); }

void Ast_Return::fold() { foldSlot(expression_, nullptr); }

void Ast_Var::fold() { foldSlot(initial_, nullptr); }

void Ast_Loop::fold()
{
    if (body_ != nullptr)
        body_->fold();
}

void Ast_If::fold()
{
    size_t i = 0;
    while (i < branches_.size()) {
        Branch& branch = branches_[i];
        foldSlot(branch.condition, nullptr);
        if (!isConstant(branch.condition)) {
            if (branch.block != nullptr)
                branch.block->fold();
            ++i;
            continue;
        }
        if (!isConditionTrue(constantValue(branch.condition))) {
            // A later branch that can never run goes; the first one stays
            // as it is (its block unfolded) so that the if keeps a branch.
            if (i == 0) {
                ++i;
                continue;
            }
            delete branch.condition;
            delete branch.block;
            removeBranch(int(i));
            continue;
        }
        // Always taken: nothing after this branch can run.
        if (branch.block != nullptr)
            branch.block->fold();
        for (size_t j = i + 1; j < branches_.size(); ++j) {
            delete branches_[j].condition;
            delete branches_[j].block;
        }
        branches_.resize(i + 1);
        setElse(nullptr);
        return;
    }
    if (else_ != nullptr)
        else_->fold();
}

} // namespace kest
