// Names and local slots of a block. Parameters are the first names of a
// function's top block; locals take slots counted from 1 across the
// enclosing blocks, and sibling blocks reuse the same slots, so the top
// block's slot maximum is the number of slots a call reserves.
#include "core/kcl/Kcl_Ast.h"

#include <cstring>

namespace kest {

namespace {

bool sameName(const Value& a, const Value& b)
{
    const int n = a.size();
    return a.isString() && b.isString() && n == b.size() && std::memcmp(a.chars(), b.chars(), size_t(n)) == 0;
}

} // namespace

int Ast_Block::indexOf(const Value& name) const
{
    for (size_t k = 0; k < names_.size(); ++k)
        if (sameName(names_[k], name))
            return int(k);
    return -1;
}

Value Ast_Block::name(int i) const { return i >= 0 && size_t(i) < names_.size() ? names_[size_t(i)] : Value(); }

bool Ast_Block::declareParameter(const Value& name)
{
    if (indexOf(name) >= 0)
        return false;
    names_.push_back(name);
    ++parameterCount_;
    return true;
}

bool Ast_Block::declareLocal(const Value& name)
{
    if (indexOf(name) >= 0)
        return false;
    names_.push_back(name);
    int needed = localCount();
    if (needed <= slotMax_)
        return true;
    slotMax_ = needed;
    // Each enclosing block needs its own locals on top of what this nesting
    // needs; stop at the first one that already has room.
    for (Ast_Block* b = enclosing_; b != nullptr; b = b->enclosing_) {
        needed += b->localCount();
        if (needed <= b->slotMax_)
            break;
        b->slotMax_ = needed;
    }
    return true;
}

int Ast_Block::outerLocalCount() const noexcept
{
    int count = 0;
    for (const Ast_Block* b = enclosing_; b != nullptr; b = b->enclosing_)
        count += b->localCount();
    return count;
}

int Ast_Block::lookup(const Value& name) const
{
    for (const Ast_Block* b = this; b != nullptr; b = b->enclosing_) {
        const int k = b->indexOf(name);
        if (k < 0)
            continue;
        if (k < b->parameterCount_)
            return -(k + 1);
        return b->outerLocalCount() + (k + 1) - b->parameterCount_;
    }
    return 0;
}

} // namespace kest
