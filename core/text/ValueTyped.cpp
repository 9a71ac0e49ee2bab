// Decoders of the typed maps {"#t":kind,"#v":payload} that the typed text
// writes for dates, errors and functions. Payloads come from files and from
// Kcl source, so every field is checked and every bound enforced before
// anything is allocated; a malformed payload gives null.
#include "core/value/Value.h"

#include "core/text/Base64.h"
#include "core/kcl/Kcl_Verifier.h"
#include "core/value/ValueObjects.h"

#include <bit>
#include <cstring>
#include <memory>

namespace kest {
namespace {

static_assert(std::endian::native == std::endian::little,
              "typed text holds dates and code words as little-endian bytes");

// The limits of a function read from text.
constexpr int kMaxArguments = 255;
constexpr int kMaxCodeWords = 16384;
constexpr int kMaxConstants = 16384;

// The value under a string key of a map, without making a key value.
Value field(const Value& map, const char* key)
{
    const size_t n = std::strlen(key);
    const MapObject* m = mapObject(map);
    for (int64_t i = 0; i < m->count; ++i) {
        const Value& k = m->pairs[i].key;
        if (k.isString() && size_t(k.size()) == n && std::memcmp(k.chars(), key, n) == 0)
            return m->pairs[i].value;
    }
    return Value();
}

bool isInteger(const Value& v) { return v.tag() == Value::TagInt32 || v.tag() == Value::TagInt48; }

// Copies (shared) of a list's items into a new array; null for no items.
Value* sharedItems(const Value& list, int count)
{
    if (count == 0)
        return nullptr;
    auto* items = new Value[size_t(count)];
    int i = 0;
    for (const Value::Block* b = listObject(list)->head; b != nullptr && i < count; b = b->next) {
        for (int32_t k = 0; k < b->count && i < count; ++k)
            items[i++] = b->items[k];
    }
    return items;
}

} // namespace

Value Value::dateFromTyped(const Value& payload)
{
    if (!payload.isString())
        return Value();
    // Exactly 8 bytes: a text for 7 decodes short, one for 9 does not fit.
    uint8_t bytes[8];
    if (decodeBase64(payload.chars(), payload.size(), bytes, int(sizeof bytes)) != int(sizeof bytes))
        return Value();
    uint64_t time;
    std::memcpy(&time, bytes, sizeof time);
    return makeTimestamp(time);
}

Value Value::errorFromTyped(const Value& payload)
{
    if (!payload.isMap())
        return Value();
    const Value code = field(payload, "c");
    const Value message = field(payload, "m");
    if (!isInteger(code) || !(message.isString() || message.isNull()))
        return Value();
    // The low 32 bits of the number; makeError turns a code outside
    // -32768..32767 into 20.
    const int32_t c = int32_t(uint32_t(code.toInt64(0)));
    if (message.isString())
        return makeError(c, message.chars(), message.size());
    return makeError(c);
}

Value Value::functionFromTyped(const Value& payload)
{
    if (!payload.isMap())
        return Value();
    const Value length = field(payload, "pl");
    const Value bytes = field(payload, "p");
    if (!isInteger(length) || !bytes.isString())
        return Value();

    const Value a = field(payload, "a");
    const int64_t maxArgs = isInteger(a) ? a.toInt64(0) : 0;
    if (maxArgs < 0 || maxArgs > kMaxArguments)
        return Value();

    const Value defaults = field(payload, "ad");
    int64_t minArgs = maxArgs;
    if (defaults.isList()) {
        minArgs = maxArgs - defaults.size();
        if (minArgs < 0)
            return Value();
    }

    const int64_t words = length.toInt64(0);
    if (words < 1 || words > kMaxCodeWords)
        return Value();

    const Value constants = field(payload, "d");
    const int constantCount = constants.isList() ? constants.size() : 0;
    if (constantCount > kMaxConstants)
        return Value();

    // The code words' bytes, little-endian, exactly 4 per word.
    std::unique_ptr<int32_t[]> code(new int32_t[size_t(words)]);
    const int capacity = int(words) * 4;
    if (decodeBase64(bytes.chars(), bytes.size(), reinterpret_cast<uint8_t*>(code.get()), capacity) != capacity)
        return Value();

    Value* defaultValues = sharedItems(defaults, int(maxArgs - minArgs));
    Value* constantValues = sharedItems(constants, constantCount);
    const Value function = makeFunction(int(minArgs), int(maxArgs), defaultValues, code.release(), int(words),
                                        constantValues, constantCount);
    // Code words from text run only once checked: refused code leaves the
    // typed map a map.
    return verifyFunction(function) ? function : Value();
}

} // namespace kest
