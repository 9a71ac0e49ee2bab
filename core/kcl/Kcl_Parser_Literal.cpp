// The literal form: one value written as text, as settings files, device
// database files, manifests and layout files hold it.
#include "core/kcl/Kcl_Parser.h"

#include "core/kcl/Kcl_Code_Generator.h"
#include "core/kcl/Kcl_Function_Text.h"
#include "core/kcl/Kcl_Semantic_Analyzer.h"
#include "core/value/ValueObjects.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace kest {

Ast_Literal* Kcl_Parser::parseLiteralText(Stream& stream)
{
    return parseText(stream, [this]() -> Ast_Literal* {
        std::unique_ptr<Ast_Literal> literal(parseLiteral());
        if (!literal)
            return nullptr;
        expect(TokenEOF);
        return literal.release();
    });
}

Ast_Literal* Kcl_Parser::parseLiteral()
{
    Value value;
    Text_Position at;
    if (!readLiteral(value, at))
        return nullptr;
    return new Ast_Literal(value, at);
}

bool Kcl_Parser::readLiteral(Value& value, Text_Position& at)
{
    Token token = nextToken();
    at = token.position;
    switch (token.type) {
    case TokenValue:
        value = std::move(token.value);
        return true;
    case TokenMinus: {
        // A negated number is always a double, whatever its written form.
        Token number = expect(TokenValue);
        if (number.value.isVector())
            value = Value::makeVector(-number.value.vectorMagnitude(), number.value.vectorUnit());
        else if (number.value.isNumber())
            value = Value::fromDouble(-number.value.number());
        else
            throw Parse_Error("Expected number", number.position);
        return true;
    }
    case TokenPlus: {
        Token number = expect(TokenValue);
        if (!number.value.isNumber() && !number.value.isVector())
            throw Parse_Error("Expected number", number.position);
        value = std::move(number.value);
        return true;
    }
    case TokenLeftBracket:
        value = readList(token);
        return true;
    case TokenLeftBrace:
        value = readMap(token);
        return true;
    case TokenFunction:
        pushBack(std::move(token));
        value = readFunction();
        return true;
    default:
        pushBack(std::move(token));
        return false;
    }
}

// A function definition in a literal is compiled on the spot, with an
// analyser and a code generator of its own: the parser may itself belong
// to a compiler that is in the middle of another function.
Value Kcl_Parser::readFunction()
{
    std::unique_ptr<Ast_Function_Definition> definition(parseFunctionDefinition());
    if (!definition)
        throw Parse_Error("Expected function definition", nextPosition());
    Kcl_Semantic_Analyzer analyzer;
    analyzeDefinition(analyzer, *definition);
    Kcl_Code_Generator generator;
    return generateDefinition(generator, *definition);
}

// Elements and entries gather on the parser's scratch stacks (a nested list
// or map works above its parent's part) and move into the value once it is
// complete: one allocation of the right size, and no reference counting for
// values that only change hands.

Value Kcl_Parser::readList(const Token& open)
{
    Nesting level(*this, open.position);
    const size_t base = listItems_.size();
    Value item;
    Text_Position at;
    if (readLiteral(item, at)) {
        listItems_.push_back(std::move(item));
        while (accept(TokenComma)) {
            if (!readLiteral(item, at))
                throw Parse_Error("Expected literal value", nextPosition());
            listItems_.push_back(std::move(item));
        }
    }
    expect(TokenRightBracket);
    const size_t count = listItems_.size() - base;
    Value list = Value::makeList(int(count));
    ListObject* object = listObject(list);
    for (size_t i = base; i < listItems_.size(); ++i)
        listPush(object, std::move(listItems_[i]));
    listItems_.resize(base);
    return list;
}

Value Kcl_Parser::readMap(const Token& open)
{
    Nesting level(*this, open.position);
    const size_t base = mapEntries_.size();
    Map_Entry entry;
    Text_Position keyAt;
    if (readLiteral(entry.key, keyAt)) {
        for (;;) {
            if (!entry.key.isString())
                throw Parse_Error("Expected string", keyAt);
            expect(TokenColon);
            Text_Position itemAt;
            if (!readLiteral(entry.value, itemAt))
                throw Parse_Error("Expected literal value", nextPosition());
            mapEntries_.push_back(std::move(entry));
            if (!accept(TokenComma))
                break;
            if (!readLiteral(entry.key, keyAt))
                throw Parse_Error("Expected string", nextPosition());
        }
    }
    expect(TokenRightBrace);
    Value map = Value::makeMap();
    buildMap(mapObject(map), base);
    mapEntries_.resize(base);
    return map;
}

namespace {

// The order Value::compare gives two strings (as NUL-terminated texts),
// decided by the first bytes where they differ, as for most keys of a map.
int keyOrder(const Value& a, const Value& b)
{
    const StringObject* sa = stringObject(a);
    const StringObject* sb = stringObject(b);
    if (sa == sb)
        return 0;
    // Every string has a NUL after its bytes, the empty one included.
    const unsigned char ca = static_cast<unsigned char>(sa->chars[0]);
    const unsigned char cb = static_cast<unsigned char>(sb->chars[0]);
    if (ca != cb)
        return ca < cb ? -1 : 1;
    return Value::compare(a, b);
}

} // namespace

void Kcl_Parser::buildMap(MapObject* map, size_t base)
{
    const auto first = mapEntries_.begin() + std::ptrdiff_t(base);
    const auto last = mapEntries_.end();
    auto before = [](const Map_Entry& a, const Map_Entry& b) { return keyOrder(a.key, b.key) < 0; };
    // Stable, so that entries of one key keep the order they were written
    // in. Maps are mostly small, and those the program writes are sorted
    // already: insertion sort does both in a few compares and no allocation.
    if (last - first <= 32) {
        for (auto i = first + (first != last); i < last; ++i) {
            if (!before(*i, *(i - 1)))
                continue;
            Map_Entry moving = std::move(*i);
            auto j = i;
            for (; j != first && before(moving, *(j - 1)); --j)
                *j = std::move(*(j - 1));
            *j = std::move(moving);
        }
    } else {
        std::stable_sort(first, last, before);
    }
    // The pairs are what inserting the entries one after the other leaves:
    // per key the last value written, no key whose last value is null, and
    // the key text of the first entry since the key was last dropped.
    size_t kept = 0;
    for (auto i = first; i < last;) {
        auto end = i + 1;
        while (end < last && keyOrder(end->key, i->key) == 0)
            ++end;
        Map_Entry* present = nullptr;
        for (auto j = i; j < end; ++j) {
            if (j->value.isNull())
                present = nullptr;
            else if (present == nullptr)
                present = &*j;
        }
        if (present != nullptr) {
            // Key of the entry that brought the key back, value of the last one.
            Map_Entry& slot = *(first + std::ptrdiff_t(kept++));
            Value key = std::move(present->key);
            Value value = std::move((end - 1)->value);
            slot.key = std::move(key);
            slot.value = std::move(value);
        }
        i = end;
    }
    mapReserve(map, int64_t(kept));
    for (size_t i = 0; i < kept; ++i) {
        Map_Entry& e = *(first + std::ptrdiff_t(i));
        mapAppendSorted(map, std::move(e.key), std::move(e.value));
    }
}

} // namespace kest
