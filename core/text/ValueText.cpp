// The two text forms of a value: the display text (print) and the typed
// text (serialize), a Kcl literal that the settings and layout files hold.
#include "core/value/Value.h"

#include "core/text/Base64.h"
#include "core/text/Format.h"
#include "core/text/DecimalText.h"
#include "core/io/Text_Stream.h"
#include "core/units/Unit.h"
#include "core/value/ValueObjects.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

namespace kest {
namespace {

static_assert(std::endian::native == std::endian::little,
              "typed text holds dates and code words as little-endian bytes");

// "%.16g": the stored form of doubles in settings and layout files (and
// 17 digits where 16 would not read back as the same double).
constexpr int kTypedPrecision = 16;
constexpr int kDoubleText = 32;  // "-1.7976931348623157e+308" and the NUL
constexpr int kNumberText = 400; // formatNumber's longest text fits

void put(Text_Stream& out, const char* text, int64_t n)
{
    if (n > 0)
        out.write(text, int(n), true);
}

template <size_t N>
void putLiteral(Text_Stream& out, const char (&text)[N])
{
    put(out, text, N - 1);
}

void putInt64(Text_Stream& out, int64_t v)
{
    char text[kMaxIntegerText];
    const int first = formatInt64(v, text, kMaxIntegerText);
    put(out, text + first, kMaxIntegerText - first);
}

void putUInt64(Text_Stream& out, uint64_t v)
{
    char text[kMaxIntegerText];
    const int first = formatUInt64(v, text, kMaxIntegerText);
    put(out, text + first, kMaxIntegerText - first);
}

void putDouble(Text_Stream& out, double d)
{
    char text[kDoubleText];
    const int n = formatDouble(d, text, sizeof text, kTypedPrecision);
    put(out, text, n);
}

// A double in typed text: the text must read back as the same double.
// "%.16g" where that is exact (most values, and the form files have always
// held), else the 17 digits that always are. Infinities have no word in
// the literal syntax: a number too large for a double reads as one.
void putTypedDouble(Text_Stream& out, double d)
{
    if (std::isinf(d)) {
        if (d < 0)
            putLiteral(out, "-1e999");
        else
            putLiteral(out, "1e999");
        return;
    }
    char text[kDoubleText];
    int n = formatDouble(d, text, sizeof text, kTypedPrecision);
    double back = 0;
    const auto read = std::from_chars(text, text + n, back);
    if (read.ec != std::errc() || read.ptr != text + n || back != d)
        n = formatDouble(d, text, sizeof text, kTypedPrecision + 1);
    put(out, text, n);
}

int64_t int48Of(const Value& v) { return int64_t(v.word() << 16) >> 16; }

// The escape of a byte inside a quoted string, or null for a plain byte.
const char* escapeOf(char c)
{
    switch (c) {
    case '\a':
        return "\\a";
    case '\b':
        return "\\b";
    case '\t':
        return "\\t";
    case '\n':
        return "\\n";
    case '\v':
        return "\\v";
    case '\f':
        return "\\f";
    case '\r':
        return "\\r";
    case '"':
        return "\\\"";
    case '\\':
        return "\\\\";
    default:
        return nullptr;
    }
}

void putQuoted(Text_Stream& out, const char* text, int64_t n)
{
    out << '"';
    int64_t run = 0; // start of the pending run of plain bytes
    for (int64_t i = 0; i < n; ++i) {
        if (const char* escape = escapeOf(text[i])) {
            put(out, text + run, i - run);
            put(out, escape, 2);
            run = i + 1;
        }
    }
    put(out, text + run, n - run);
    out << '"';
}

// The decimal digits of v, at least width of them (zeros in front).
char* putPadded(char* at, unsigned v, int width)
{
    char digits[kMaxIntegerText];
    const int first = formatUInt32(v, digits, kMaxIntegerText);
    for (int n = kMaxIntegerText - first; n < width; ++n)
        *at++ = '0';
    std::memcpy(at, digits + first, size_t(kMaxIntegerText - first));
    return at + (kMaxIntegerText - first);
}

// 2020-01-02T03:04:05.250Z. The fraction is cut to milliseconds, never
// rounded: 59.9996 s shows as 59.999, and only a real leap second as 60.
void printDate(const Value& date, Text_Stream& out)
{
    unsigned year, month, day, hour, minute, second, nanoseconds;
    date.dateParts(year, month, day, hour, minute, second, nanoseconds);
    char text[48];
    char* p = putPadded(text, year, 4);
    *p++ = '-';
    p = putPadded(p, month, 2);
    *p++ = '-';
    p = putPadded(p, day, 2);
    *p++ = 'T';
    p = putPadded(p, hour, 2);
    *p++ = ':';
    p = putPadded(p, minute, 2);
    *p++ = ':';
    p = putPadded(p, second, 2);
    *p++ = '.';
    p = putPadded(p, nanoseconds / 1000000, 3);
    *p++ = 'Z';
    put(out, text, p - text);
}

// An error's message up to its first NUL.
int64_t messageLength(const Value& error)
{
    const char* m = error.errorMessage();
    const void* nul = std::memchr(m, 0, size_t(error.errorMessageLength()));
    return nul != nullptr ? static_cast<const char*>(nul) - m : error.errorMessageLength();
}

void serializeAt(const Value& v, Text_Stream& out, int depth);

// Items of a list in typed text, separated by ",".
void putItems(const Value& list, Text_Stream& out, int depth)
{
    bool first = true;
    for (const Value::Block* b = listObject(list)->head; b != nullptr; b = b->next) {
        for (int32_t i = 0; i < b->count; ++i) {
            if (!first)
                out << ',';
            first = false;
            serializeAt(b->items[i], out, depth);
        }
    }
}

void putList(const Value& list, Text_Stream& out, int depth)
{
    out << '[';
    putItems(list, out, depth + 1);
    out << ']';
}

void putMap(const Value& map, Text_Stream& out, int depth)
{
    const Map_In_Order pairs(mapObject(map));
    out << '{';
    for (int64_t i = 0; i < pairs.size(); ++i) {
        if (i > 0)
            out << ',';
        serializeAt(pairs[i].key, out, depth + 1);
        out << ':';
        serializeAt(pairs[i].value, out, depth + 1);
    }
    out << '}';
}

void putValues(const Value* values, int count, Text_Stream& out, int depth)
{
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            out << ',';
        serializeAt(values[i], out, depth);
    }
}

void serializeFunction(const Value& v, Text_Stream& out, int depth)
{
    const FunctionObject* f = functionObject(v);
    putLiteral(out, "{\"#t\":3,\"#v\":{");
    if (f->maxArgs > 0) {
        putLiteral(out, "\"a\":");
        putInt64(out, f->maxArgs);
        out << ',';
        if (f->maxArgs - f->minArgs > 0) {
            putLiteral(out, "\"ad\":[");
            putValues(f->defaults, f->maxArgs - f->minArgs, out, depth + 1);
            putLiteral(out, "],");
        }
    }
    putLiteral(out, "\"pl\":");
    putInt64(out, f->codeLength);
    putLiteral(out, ",\"p\":\"");
    writeBase64(out, reinterpret_cast<const uint8_t*>(f->code), f->codeLength * 4);
    out << '"';
    if (f->constantCount > 0) {
        putLiteral(out, ",\"d\":[");
        putValues(f->constants, f->constantCount, out, depth + 1);
        out << ']';
    }
    putLiteral(out, "}}");
}

void serializeError(const Value& v, Text_Stream& out)
{
    putLiteral(out, "{\"#t\":2,\"#v\":{\"c\":");
    putInt64(out, v.errorCode());
    if (v.tag() == Value::TagError) {
        putLiteral(out, ",\"m\":");
        putQuoted(out, v.errorMessage(), messageLength(v));
    }
    putLiteral(out, "}}");
}

void serializeAt(const Value& v, Text_Stream& out, int depth)
{
    if (!v.isBoxed()) {
        putTypedDouble(out, v.number());
        return;
    }
    // A container that holds itself would never end: past the nesting bound
    // it is written as null, which keeps the text a valid literal.
    if (depth > kMaxNestingDepth && (v.isList() || v.isMap() || v.isFunction())) {
        putLiteral(out, "null");
        return;
    }
    switch (v.tag()) {
    case Value::TagNull:
        if (v.type() == Value::TypeBoolean) {
            if (v.toBool(false))
                putLiteral(out, "true");
            else
                putLiteral(out, "false");
        } else {
            putLiteral(out, "null");
        }
        break;
    case Value::TagInt32:
        putInt64(out, int32_t(v.lo()));
        break;
    case Value::TagInt48:
        putInt64(out, int48Of(v));
        break;
    case Value::TagCodeError:
    case Value::TagError:
        serializeError(v, out);
        break;
    case Value::TagVector:
        putTypedDouble(out, v.vectorMagnitude());
        if (!v.vectorUnit().isEmpty())
            v.vectorUnit().print(out);
        break;
    case Value::TagDate: {
        putLiteral(out, "{\"#t\":1,\"#v\":\"");
        const uint64_t time = v.dateTime();
        writeBase64(out, reinterpret_cast<const uint8_t*>(&time), int(sizeof time));
        putLiteral(out, "\"}");
        break;
    }
    case Value::TagString:
        putQuoted(out, v.chars(), v.size());
        break;
    case Value::TagList:
        putList(v, out, depth);
        break;
    case Value::TagMap:
        putMap(v, out, depth);
        break;
    case Value::TagFunction:
        serializeFunction(v, out, depth);
        break;
    default: // references and the kind-less tags
        putLiteral(out, "null");
        break;
    }
}

} // namespace

void Value::serialize(Text_Stream& out) const { serializeAt(*this, out, 0); }

void Value::print(Text_Stream& out) const
{
    if (!isBoxed()) {
        putDouble(out, number());
        return;
    }
    switch (tag()) {
    case TagReference:
        putLiteral(out, "<ref @");
        putUInt64(out, w_ & kAddressMask);
        out << '>';
        break;
    case TagCodeError: // the low word unsigned: a code -1 shows as 65535
        putUInt64(out, lo());
        break;
    case TagError:
        putLiteral(out, "[error ");
        putInt64(out, errorCode());
        putLiteral(out, ": ");
        put(out, errorMessage(), messageLength(*this));
        out << ']';
        break;
    case TagVector: {
        char text[kNumberText];
        const int n = formatNumber(*this, text, sizeof text, nullptr);
        put(out, text, n < int(sizeof text) ? n : int(sizeof text) - 1);
        break;
    }
    case TagDate:
        printDate(*this, out);
        break;
    case TagString:
        put(out, chars(), size());
        break;
    case TagFunction: {
        const FunctionObject* f = functionObject(*this);
        putLiteral(out, "function(");
        if (f->minArgs < f->maxArgs) {
            putInt64(out, f->minArgs);
            putLiteral(out, "..");
        }
        putInt64(out, f->maxArgs);
        out << ')';
        break;
    }
    default: // the rest shows as its typed text
        serializeAt(*this, out, 0);
        break;
    }
}

} // namespace kest
