// Symbol tokens and the parser's token stack.
#include "core/kcl/Kcl_Token_Stack.h"

#include "core/nvdb/NVDB.h"

#include <utility>

namespace kest {

bool makeSymbolToken(const char* text, int length, bool identifier, Text_Position position, Token& out)
{
    // Every name in Kcl text may end up as a settings key, so it must have
    // a key's syntax whether or not it is one.
    Value name = Value::makeString(text, length);
    if (!NVDB::checkPath(name))
        return false;
    out = Token(TokenSymbol, position, std::move(name), identifier);
    return true;
}

void Token_Stack::push(const Token& token)
{
    if (count_ >= kCapacity)
        throw Stack_Error("stack is full");
    items_[count_++] = token;
}

void Token_Stack::push(Token&& token)
{
    if (count_ >= kCapacity)
        throw Stack_Error("stack is full");
    items_[count_++] = std::move(token);
}

Token Token_Stack::pop()
{
    if (count_ == 0)
        throw Stack_Error("stack is empty");
    return std::move(items_[--count_]);
}

void Token_Stack::clear()
{
    while (count_ > 0)
        items_[--count_] = Token();
}

} // namespace kest
