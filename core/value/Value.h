#pragma once
// kest::Value: the program's one dynamic value, a single NaN-boxed 64-bit word.
//
// Null, booleans, int32, int48, plain doubles and code-only errors live in the
// word. Vectors, dates, strings, lists, maps, functions and errors with a
// message live in reference-counted heap objects (layouts in ValueObjects.h)
// whose address is the word's lower 48 bits. Copying shares the object;
// clone() copies lists and maps deeply. Lists and maps change in place: every
// holder of a shared one sees the change. Reference counts are atomic; nothing
// else is synchronised (callers lock containers that two threads touch).

#include "core/units/Unit.h"

#include <atomic>
#include <bit>
#include <cassert>
#include <cstdint>
#include <type_traits>

namespace kest {

class Stream;
class Text_Stream;

class Value
{
public:
    // The kind code that type() reports.
    enum Type : int {
        TypeNull = 0,
        TypeBoolean = 1,
        TypeReference = 2,
        TypeNumber = 3,
        TypeVector = 4,
        TypeDate = 5,
        TypeString = 6,
        TypeList = 7,
        TypeMap = 8,
        TypeFunction = 9,
        TypeError = 10,
    };

    // The upper 16 bits of a boxed word.
    enum Tag : uint16_t {
        TagNull = 0x7ff8, // null, false, true
        TagInt32 = 0x7ff9,
        TagReference = 0x7ffa,
        TagCodeError = 0x7ffb, // error without message: the code in the low 16 bits
        TagInt48 = 0x7ffc,
        TagVector = 0xfff8, // heap tags from here on
        TagDate = 0xfff9,
        TagString = 0xfffa,
        TagList = 0xfffb,
        TagMap = 0xfffc,
        TagFunction = 0xfffd,
        TagError = 0xfffe, // error with message
        TagNone = 0xffff,
    };

    static constexpr uint64_t kNullWord = 0x7ff8000000000000ull;
    static constexpr uint64_t kFalseWord = 0x7ff8000100000000ull;
    static constexpr uint64_t kTrueWord = 0x7ff8000200000001ull;
    static constexpr uint64_t kAddressMask = 0x0000ffffffffffffull;

    // Lists never grow past this many items through setAt (error 60 beyond);
    // the binary reader uses the same bound for lists and maps.
    static constexpr int32_t kMaxListItems = 10000000;

    struct Block; // one block of a list's chain (ValueObjects.h)
    struct Pair;  // one key/value slot of a map (ValueObjects.h)

    // ---- lifetime ----
    Value() noexcept : w_(kNullWord) {}
    explicit Value(bool b) noexcept : w_(b ? kTrueWord : kFalseWord) {}
    explicit Value(int32_t i) noexcept : w_((uint64_t(TagInt32) << 48) | uint32_t(i)) {}
    // Doubles go through fromDouble (NaN check), 64-bit integers through
    // fromInteger; no silent conversion to bool or int32.
    template <class T>
    requires(!std::is_same_v<T, Value> && !std::is_same_v<T, bool> && !std::is_same_v<T, int32_t>) Value(T)
    = delete;

    Value(const Value& o) noexcept : w_(o.w_) { retain(w_); }
    Value(Value&& o) noexcept : w_(o.w_) { o.w_ = kNullWord; }
    ~Value() { release(w_); }

    Value& operator=(const Value& o) noexcept
    {
        const uint64_t n = o.w_;
        retain(n); // first, so that self-assignment keeps the object alive
        const uint64_t old = w_;
        w_ = n;
        release(old);
        return *this;
    }
    Value& operator=(Value&& o) noexcept
    {
        if (this != &o) {
            const uint64_t old = w_;
            w_ = o.w_;
            o.w_ = kNullWord;
            release(old);
        }
        return *this;
    }

    // The one way to make a value from a double: a NaN becomes error 63
    // "NaN" (its bit pattern would otherwise read as a boxed word).
    static Value fromDouble(double d) noexcept;
    // An int32 word when it fits, else an int48 word, else a double.
    static Value fromInteger(int64_t i) noexcept;
    // A word that holds no heap reference (as read back from a binary record).
    static Value fromWord(uint64_t w) noexcept
    {
        assert(!isHeapWord(w) && "heap words carry a reference: use fromObject");
        Value v;
        v.w_ = w;
        return v;
    }
    // Wraps a heap object of the given heap tag, taking over its one reference
    // (for the core's object makers; see ValueObjects.h).
    static Value fromObject(Tag tag, void* object) noexcept
    {
        assert((tag & 0xfff8) == 0xfff8 && object != nullptr);
        Value v;
        v.w_ = (uint64_t(tag) << 48) | (reinterpret_cast<uint64_t>(object) & kAddressMask);
        return v;
    }

    // Deep copy of lists and maps; a shared copy of every other kind.
    Value clone() const;

    // ---- inspection ----
    uint64_t word() const noexcept { return w_; }
    uint32_t hi() const noexcept { return uint32_t(w_ >> 32); }
    uint32_t lo() const noexcept { return uint32_t(w_); }
    uint16_t tag() const noexcept { return uint16_t(w_ >> 48); }
    bool isBoxed() const noexcept { return (hi() & 0x7ff80000u) == 0x7ff80000u; }
    bool isHeap() const noexcept { return isHeapWord(w_); }
    void* object() const noexcept { return reinterpret_cast<void*>(w_ & kAddressMask); }
    // The heap object's reference count; 0 for a value without one.
    int32_t refCount() const noexcept { return isHeap() ? counter(w_)->load(std::memory_order_relaxed) : 0; }

    Type type() const noexcept
    {
        const uint32_t h = hi();
        if ((h & 0x7ff80000u) != 0x7ff80000u)
            return TypeNumber;
        if (h == 0x7ff80000u)
            return TypeNull;
        return kTypeTable[((h >> 28) & 8u) | ((h >> 16) & 7u)];
    }
    bool isNull() const noexcept { return type() == TypeNull; }
    bool isNumber() const noexcept { return !isBoxed() || tag() == TagInt32 || tag() == TagInt48; }
    bool isString() const noexcept { return tag() == TagString; }
    bool isList() const noexcept { return tag() == TagList; }
    bool isMap() const noexcept { return tag() == TagMap; }
    bool isFunction() const noexcept { return tag() == TagFunction; }
    bool isError() const noexcept { return tag() == TagCodeError || tag() == TagError; }

    // The number of a number word; only meaningful after isNumber().
    double number() const noexcept
    {
        if (!isBoxed())
            return bitsToDouble(w_);
        if (tag() == TagInt32)
            return double(int32_t(lo()));
        return double(int48());
    }
    // Boxed words: lo as a signed int32. Doubles: rounded half away from
    // zero; out of the int32 range (or NaN) gives the minimum int.
    int roundToInt() const noexcept;
    // The 64-bit integer of a number: a double rounded half away from zero
    // (out of the range, the minimum), an int32 sign-extended. Any other
    // boxed word, int48 included, gives its low 48 bits sign-extended.
    static int64_t roundToInteger(const Value& v) noexcept;

    // Equality and ordering for everything in the program: 0 means equal.
    static int compare(const Value& a, const Value& b);

    // ---- conversions with a fallback (strings are never parsed) ----
    bool toBool(bool fallback) const noexcept;
    double toDouble(double fallback) const noexcept;
    int64_t toInt64(int64_t fallback) const noexcept;
    int toInt(int fallback) const noexcept;

    // Length of a string (bytes), list (items) or map (pairs); 0 otherwise.
    int size() const noexcept;

    // ---- strings (ValueString.cpp) ----
    static Value makeString(const char* text, int length = -1);
    static Value fromStatic(const char* text);
    static Value adoptString(char* text); // text from new char[]; freed by the last release
    const char* chars() const noexcept { return charsAt(0); }
    const char* charsAt(int offset) const noexcept;
    int find(const char* pattern, int start) const noexcept;
    Value substr(int pos, int length) const;
    Value trimmed() const;
    Value appendText(const char* text, int length = -1) const;
    Value prependText(const char* text, int length = -1) const;

    // ---- lists, positions from 1 (ValueList.cpp) ----
    static Value makeList(int capacity);
    void append(const Value& item, bool shared);
    void appendAll(const Value& list, bool shared);
    Value at(int position) const;
    // Null when done (or when the position is 0 or less, or this is no list);
    // error 60 "Out of range" when the list would grow past kMaxListItems.
    Value setAt(int position, const Value& item, bool shared);
    int indexOf(const Value& item, int start) const;

    // ---- maps, string keys in ascending order (ValueMap.cpp) ----
    static Value makeMap();
    Value get(const Value& key) const;
    bool contains(const Value& key) const;
    void set(const Value& key, const Value& item, bool shared);
    Value keys() const;

    // ---- function values (ValueFunction.cpp) ----
    // Takes ownership of the three arrays, each from new[] (or null when
    // empty); defaults has maxArgs - minArgs entries.
    static Value makeFunction(int minArgs, int maxArgs, Value* defaults, int32_t* code, int codeLength,
                              Value* constants, int constantCount);
    Value defaultArgument(int i) const;
    const int32_t* code() const noexcept;
    int codeLength() const noexcept;
    const Value* constants() const noexcept;
    int constantCount() const noexcept;
    int minArgs() const noexcept;
    int maxArgs() const noexcept;

    // ---- error values (ValueError.cpp) ----
    // A code outside -32768..32767 becomes 20. Without a message (null) a
    // code-only error; otherwise an error holding a copy of length bytes
    // (negative: strlen).
    static Value makeError(int code, const char* message = nullptr, int length = -1);
    int errorCode() const noexcept;            // 0 for a value that is no error
    const char* errorMessage() const noexcept; // "" unless an error with message
    int errorMessageLength() const noexcept;

    // ---- operators (ValueArithmetic.cpp, ValuePower.cpp, ValueLogic.cpp,
    //      ValueConcat.cpp, ValueSelect.cpp) ----
    // The Kcl operator builtins: each is a function of its operands that
    // returns a new value and never throws or changes an operand. A failure
    // is a code-only error (60..65, 32); an error operand is the result, the
    // first operand's error winning. Integer results are int32, else int48,
    // else double; a result that would be a NaN double is error 63.
    static Value add(const Value& a, const Value& b);      // "$add"
    static Value subtract(const Value& a, const Value& b); // "$sub"
    static Value multiply(const Value& a, const Value& b); // "$mul"
    static Value divide(const Value& a, const Value& b);   // "$div"
    static Value modulo(const Value& a, const Value& b);   // "$mod"
    static Value power(const Value& a, const Value& b);    // "$pow"
    static Value negate(const Value& a);                   // "$neg"
    static Value logicalNot(const Value& a);               // "$not"
    // Both operands are always evaluated (no short-circuit).
    static Value logicalAnd(const Value& a, const Value& b);         // "$and"
    static Value logicalOr(const Value& a, const Value& b);          // "$or"
    static Value logicalXor(const Value& a, const Value& b);         // "$xor"
    static Value concat(const Value& a, const Value& b);             // "$concat"
    static Value isIn(const Value& item, const Value& container);    // "$in", always a boolean
    static Value nth(const Value& container, const Value& selector); // "$nth"
    // The comparison builtins: the boolean of compare(a, b) against 0. They
    // never fail; error operands are compared like any other value.
    static Value equal(const Value& a, const Value& b);          // "$eq"
    static Value notEqual(const Value& a, const Value& b);       // "$neq"
    static Value less(const Value& a, const Value& b);           // "$lt"
    static Value lessOrEqual(const Value& a, const Value& b);    // "$lte"
    static Value greater(const Value& a, const Value& b);        // "$gt"
    static Value greaterOrEqual(const Value& a, const Value& b); // "$gte"

    // Whether the value has a truth value, and if so which (in truth): null
    // and false are false; numbers and vector magnitudes are true unless 0.
    // Dates, strings, lists, maps, functions, references and errors have none.
    bool truthValue(bool& truth) const noexcept;
    // A string repeated n times (empty for n <= 0); error 32 when the result
    // would pass kMaxResultBytes, 65 when this is no string.
    Value repeat(int n) const;

    // Longest string that repetition and concatenation make (64 MiB).
    static constexpr int64_t kMaxResultBytes = int64_t(64) << 20;

    // ---- dates (ValueDate.cpp) ----
    // Times are nanoseconds on the leap-second scale: UTC seconds since
    // 1970-01-01 plus the TAI-UTC offset of their month, so that a leap
    // second has a time of its own (LeapSeconds.h holds the tables).
    bool isDate() const noexcept { return tag() == TagDate; }
    // The time of a date value; 0 for any other kind.
    uint64_t dateTime() const noexcept;
    static Value makeTimestamp(uint64_t time);
    // The date of a UTC instant; null when its time would not fit 64 bits.
    static Value makeDateUtc(uint64_t seconds, uint32_t nanoseconds);
    // Null unless 1970 <= year <= 65535, 1 <= month <= 12, 1 <= day <= 31,
    // hour <= 23, minute <= 59, second <= 60, nanoseconds <= 999999999, and
    // unless the time fits 64 bits (dates up to the year 2554). A day past
    // the month's end runs on into the next month; second 60 counts as the
    // first second of the next day, with the given month's offset.
    static Value makeDate(unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute, unsigned second,
                          unsigned nanoseconds);
    // Calendar fields (UTC) of a date; second is 60 during a leap second.
    // False, and every field 0, for a value that is no date.
    bool dateParts(unsigned& year, unsigned& month, unsigned& day, unsigned& hour, unsigned& minute, unsigned& second,
                   unsigned& nanoseconds) const;
    // The date moved by a signed count of nanoseconds; error 60 "Out of
    // range" when the time would leave 0 .. 2^64-1, 65 "Type mismatch" when
    // this is no date.
    Value dateAdd(int64_t nanoseconds) const;
    // This time minus the other's in nanoseconds, held to the int64 range;
    // 0 unless both are dates.
    int64_t dateDiff(const Value& other) const;

    // ---- number text and vectors (NumberText.cpp, ValueVector.cpp) ----
    // The number or vector a text writes ("42", "-1.5e3", "0x1F", "inf",
    // "1.5[mV]"), read the same in every process locale; null when it is no
    // number (NaN included). A length of 0 or less means strlen(text).
    static Value parseNumber(const char* text, int length);
    bool isVector() const noexcept { return tag() == TagVector; }
    // A vector of the magnitude in the unit, as given; error 63 "NaN" for a
    // NaN magnitude (no vector ever holds one).
    static Value makeVector(double magnitude, const Unit& unit);
    // A vector's magnitude in its own unit and its unit; 0 and the empty
    // unit for any other kind.
    double vectorMagnitude() const noexcept;
    const Unit& vectorUnit() const noexcept;
    // Arithmetic on two vectors (this one first). Failures are code-only
    // errors: 60 "Out of range" (a unit that does not fit), 61 "Divide by
    // zero", 62 "Exponent error", 63 "NaN" (any NaN magnitude), 64 "Units
    // mismatch"; 65 "Type mismatch" when an operand is no vector.
    Value vectorAdd(const Value& b) const;
    Value vectorSub(const Value& b) const;
    Value vectorMul(const Value& b) const;
    Value vectorDiv(const Value& b) const;
    Value vectorMod(const Value& b) const;
    Value vectorPow(int exponent) const;
    // The same quantity in the target unit: null when the units do not
    // match; the plain magnitude for a target without a factor.
    Value convertUnits(const Unit& target) const;
    bool magnitudeIn(const Unit& target, double* out) const;
    double toDoubleIn(const Unit& target, double fallback) const;
    // The vector with prefixes that suit its magnitude (1500 [m] is 1.5 [km]);
    // zero, an infinity, a vector without a unit and any other kind as it is.
    Value reduce() const;

    // ---- text forms (ValueText.cpp, ValueTyped.cpp) ----
    // The display text that users read: strings as their bytes, numbers in
    // decimal, dates as 2020-01-02T03:04:05.250Z; lists and maps show their
    // items in typed text.
    void print(Text_Stream& out) const;
    // The typed text: a Kcl literal that reads back as the same value. Dates,
    // errors and functions are written as typed maps {"#t":kind,"#v":payload}
    // (kind 1, 2, 3); no spaces anywhere.
    void serialize(Text_Stream& out) const;
    // The value of a typed map's payload ("#v"), or null when the payload
    // is not of that form (the map then stays an ordinary map).
    static Value dateFromTyped(const Value& payload);
    static Value errorFromTyped(const Value& payload);
    static Value functionFromTyped(const Value& payload);

    // ---- binary form (ValueBinary.cpp) ----
    // The record: the word's upper half, then its lower half or the heap
    // object's contents, little-endian. Writing stops at the first field the
    // stream does not take and leaves its state set. A value whose record
    // read would refuse (a limit below passed, a function whose argument
    // counts do not fit a byte, containers nested deeper than a reader
    // accepts) marks the stream failed before any byte of the record is
    // written.
    void write(Stream& out) const;
    // One record; null when it is malformed, over a limit or the stream
    // fails. A malformed or over-limit record marks the stream failed (a
    // short one leaves end of input set), so that nobody reads on out of
    // step; nothing is allocated for a length that cannot be honoured.
    static Value read(Stream& in);

    // Lists, maps, functions and errors nest at most this deep; the Kcl
    // parser takes the same bound, so every value that has a text form reads
    // back.
    static constexpr int kBinaryMaxDepth = 256;
    static constexpr int32_t kBinaryMaxStringBytes = 64 << 20;
    static constexpr uint32_t kBinaryMaxCodeBytes = 262144; // exclusive
    static constexpr uint32_t kBinaryMaxConstants = 65536;  // exclusive
    static constexpr uint32_t kBinaryListFirstBlock = 4096;

private:
    static constexpr Type kTypeTable[16] = {
        TypeBoolean, TypeNumber, TypeReference, TypeError, TypeNumber, TypeNull,     TypeNull,  TypeNull,
        TypeVector,  TypeDate,   TypeString,    TypeList,  TypeMap,    TypeFunction, TypeError, TypeNull,
    };

    static bool isHeapWord(uint64_t w) noexcept { return (w >> 51) == 0x1fff; }
    static std::atomic<int32_t>* counter(uint64_t w) noexcept
    {
        return reinterpret_cast<std::atomic<int32_t>*>(w & kAddressMask);
    }
    static void retain(uint64_t w) noexcept
    {
        if (isHeapWord(w))
            counter(w)->fetch_add(1, std::memory_order_relaxed);
    }
    static void release(uint64_t w) noexcept
    {
        // The thread that takes the count from 1 to 0 frees the object.
        if (isHeapWord(w) && counter(w)->fetch_sub(1, std::memory_order_acq_rel) == 1)
            freeObject(w);
    }
    static void freeObject(uint64_t w) noexcept;

    static double bitsToDouble(uint64_t w) noexcept { return std::bit_cast<double>(w); }
    int64_t int48() const noexcept { return int64_t(w_ << 16) >> 16; }

    uint64_t w_;
};

static_assert(sizeof(Value) == 8, "a value is one 64-bit word");

// ---- Modified Julian Dates (Mjd.cpp) ----
// MJD 40587 is 1970-01-01. The time of an MJD (day plus fraction of day);
// 0 for days before 40587, a NaN, or a day whose time would not fit 64 bits.
uint64_t timeFromMjd(double mjd);
// The MJD day and fraction of day of a time, leap seconds removed: a leap
// second counts as the first second of the next day.
void timeToMjd(uint64_t time, double& day, double& fraction);
void timeToMjd(uint64_t time, int& day, double& fraction);

} // namespace kest
