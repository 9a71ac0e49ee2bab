// kest::format: a printf-like formatter over values. The text is built in
// one buffer that starts on the stack and moves to the heap when it grows;
// a heap buffer becomes the result string's own bytes without a copy.
#include "core/text/Format.h"

#include "core/value/Status.h"
#include "core/io/String_Stream.h"
#include "core/value/ValueObjects.h"

#include <cstring>
#include <new>

namespace kest {
namespace {

// Most formatted texts are a number and a unit; they never leave the stack.
constexpr int kInlineText = 256;
// The room a number directive asks for before it knows its length.
constexpr int kNumberRoom = 64;
// "%*" prints into a stream of this initial capacity.
constexpr int kPrintCapacity = 256;

class TextBuilder
{
public:
    TextBuilder() = default;
    ~TextBuilder()
    {
        if (buffer_ != inline_)
            delete[] buffer_;
    }
    TextBuilder(const TextBuilder&) = delete;
    TextBuilder& operator=(const TextBuilder&) = delete;

    // Room for n more bytes (and the NUL after them); null once the text
    // would pass kMaxFormatText.
    char* reserve(int64_t n)
    {
        if (failed_)
            return nullptr;
        const int64_t need = length_ + n + 1;
        if (need > kMaxFormatText + 1) {
            failed_ = true;
            return nullptr;
        }
        if (need > capacity_) {
            int64_t grown = capacity_ * 2;
            if (grown < need)
                grown = need;
            if (grown > kMaxFormatText + 1)
                grown = kMaxFormatText + 1;
            char* b = new char[size_t(grown)];
            std::memcpy(b, buffer_, size_t(length_));
            if (buffer_ != inline_)
                delete[] buffer_;
            buffer_ = b;
            capacity_ = grown;
        }
        return buffer_ + length_;
    }
    int64_t room() const { return capacity_ - length_ - 1; }
    void commit(int64_t n) { length_ += n; }

    void append(const char* text, int64_t n)
    {
        if (n > 0 && reserve(n) != nullptr) {
            std::memcpy(buffer_ + length_, text, size_t(n));
            length_ += n;
        }
    }
    void append(char c) { append(&c, 1); }

    Value finish()
    {
        if (failed_)
            return Value::makeError(StatusOutOfMemory);
        if (buffer_ == inline_ || length_ == 0)
            return Value::makeString(buffer_, int(length_));
        // Hand the heap buffer over: a negative stored length marks it as
        // the string's to free (its bytes may include NULs, so its length is
        // given rather than measured).
        buffer_[length_] = '\0';
        auto* s = static_cast<StringObject*>(::operator new(sizeof(StringObject)));
        new (&s->refs) std::atomic<int32_t>(1);
        s->length = -int32_t(length_);
        s->chars = buffer_;
        buffer_ = inline_;
        return Value::fromObject(Value::TagString, s);
    }

private:
    char inline_[kInlineText];
    char* buffer_ = inline_;
    int64_t length_ = 0;
    int64_t capacity_ = kInlineText;
    bool failed_ = false;
};

bool isNumberDirective(char c)
{
    return c == 'E' || c == 'G' || c == 'X' || c == 'e' || c == 'f' || c == 'g' || c == 'i' || c == 'x';
}

// The end of the number directive that starts with its letter at f[i].
int64_t numberDirectiveEnd(const char* f, int64_t n, int64_t i)
{
    ++i; // the letter
    if (i < n && f[i] == '+')
        ++i;
    if (i < n && f[i] == '.') {
        ++i;
        while (i < n && f[i] >= '0' && f[i] <= '9')
            ++i;
        if (i < n && f[i] == '!')
            ++i;
    }
    if (i < n && f[i] == 'x')
        ++i;
    if (i < n && f[i] == '[') {
        // Up to the first "]"; a "[" without one is text, not a unit.
        const void* close = std::memchr(f + i, ']', size_t(n - i));
        if (close != nullptr)
            i = static_cast<const char*>(close) - f + 1;
    }
    return i;
}

void appendNumber(TextBuilder& out, const Value& arg, const char* displayFormat)
{
    char* at = out.reserve(kNumberRoom);
    if (at == nullptr)
        return;
    const int64_t room = out.room();
    const int capacity = room > kMaxFormatText ? kMaxFormatText : int(room) + 1;
    const int n = formatNumber(arg, at, capacity, displayFormat);
    if (n >= capacity) { // longer than the room ("%f" of 1e300): again with enough
        at = out.reserve(n);
        if (at == nullptr)
            return;
        formatNumber(arg, at, n + 1, displayFormat);
    }
    out.commit(n);
}

void appendDisplayText(TextBuilder& out, const Value& arg)
{
    String_Stream text(kPrintCapacity);
    arg.print(text);
    out.append(text.text(), text.length());
}

// The truth of a "%b" argument: -1 for kinds that have none.
int truthOf(const Value& arg)
{
    switch (arg.type()) {
    case Value::TypeBoolean:
        return arg.toBool(false) ? 1 : 0;
    case Value::TypeNumber:
        return arg.number() != 0 ? 1 : 0;
    case Value::TypeVector:
        return arg.vectorMagnitude() != 0 ? 1 : 0;
    default:
        return -1;
    }
}

bool isFormattableNumber(const Value& arg)
{
    const Value::Type t = arg.type();
    return t == Value::TypeNumber || t == Value::TypeVector || t == Value::TypeBoolean;
}

} // namespace

Value format(int argc, const Value* argv)
{
    if (argc < 1 || !argv[0].isString())
        return Value::makeString("", 0);
    if (argc == 1)
        return argv[0];

    const char* f = argv[0].chars();
    const int64_t n = argv[0].size();
    int next = 1; // the next argument to consume
    TextBuilder out;
    int64_t i = 0;
    while (i < n) {
        // Copy the run of text up to the next "%".
        const void* pct = std::memchr(f + i, '%', size_t(n - i));
        const int64_t stop = pct != nullptr ? static_cast<const char*>(pct) - f : n;
        out.append(f + i, stop - i);
        i = stop;
        if (i == n)
            break;
        if (i + 1 == n) { // a final "%"
            out.append('%');
            break;
        }
        const char c = f[i + 1];
        const Value* arg = nullptr;
        int64_t end = i + 2;
        switch (c) {
        case '%':
            out.append('%');
            break;
        case '*':
            if (next < argc)
                appendDisplayText(out, argv[next++]);
            break;
        case 'b':
        case 'B':
            if (next < argc) {
                const int truth = truthOf(argv[next++]);
                if (truth >= 0) {
                    const char* word = c == 'b' ? (truth ? "true" : "false") : (truth ? "True" : "False");
                    out.append(word, int64_t(std::strlen(word)));
                }
            }
            break;
        case 's':
            if (next < argc) {
                arg = &argv[next++];
                if (arg->isString())
                    out.append(arg->chars(), arg->size());
            }
            break;
        default:
            if (!isNumberDirective(c)) {
                out.append(f + i, 2);
                break;
            }
            end = numberDirectiveEnd(f, n, i + 1);
            if (next < argc) {
                arg = &argv[next++];
                if (isFormattableNumber(*arg)) {
                    char displayFormat[kMaxDisplayFormat + 1];
                    int64_t length = end - (i + 1);
                    if (length > kMaxDisplayFormat)
                        length = kMaxDisplayFormat;
                    std::memcpy(displayFormat, f + i + 1, size_t(length));
                    displayFormat[length] = '\0';
                    appendNumber(out, *arg, displayFormat);
                }
            }
            break;
        }
        i = end;
    }
    return out.finish();
}

} // namespace kest
