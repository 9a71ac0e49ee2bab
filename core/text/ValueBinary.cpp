// The binary record of a value: the word's upper half, then either its lower
// half or the heap object's contents, recursively for containers. The
// telemetry data files keep their header in this form, so the reader treats
// every count and length as hostile: each is checked against its bound (and
// against the bytes the stream still holds, when it can tell) before
// anything is allocated, nesting is bounded, and a malformed record leaves
// the stream failed so that no caller goes on reading out of step.
#include "core/value/Value.h"

#include "core/kcl/Kcl_Verifier.h"
#include "core/value/Status.h"
#include "core/io/Stream.h"
#include "core/units/Unit.h"
#include "core/value/ValueObjects.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <vector>

namespace kest {
namespace {

constexpr uint32_t kHeapHiMask = 0xfff80000u;
// Unordered maps with keys of mixed kinds above this size are refused.
constexpr size_t kMixedKeyInsertLimit = 65536;

bool isHeapHi(uint32_t hi) { return (hi & kHeapHiMask) == kHeapHiMask; }

// ---- writing ----

bool writeRecord(const Value& v, Stream& out, int depth);

// Whether the reader takes the record of v back: every limit it applies,
// checked before the first byte of a record is written, so that a record
// it would refuse is not written at all. (Code the check refuses is still
// written: its record is well formed, and the reader reads past it.)
bool readable(const Value& v, int depth)
{
    if (!v.isHeap()) // an unboxed NaN reads as null
        return v.isBoxed() || !std::isnan(std::bit_cast<double>(v.word()));
    switch (v.tag()) {
    case Value::TagString:
        return v.size() <= Value::kBinaryMaxStringBytes;
    case Value::TagVector:
    case Value::TagDate:
        return true;
    case Value::TagNone:
        return false;
    default:
        break;
    }
    if (depth >= Value::kBinaryMaxDepth)
        return false;
    switch (v.tag()) {
    case Value::TagList: {
        const ListObject* l = listObject(v);
        const int32_t n = listLength(l);
        if (n > Value::kMaxListItems)
            return false;
        for (int32_t i = 0; i < n; ++i)
            if (!readable(listItem(l, i), depth + 1))
                return false;
        return true;
    }
    case Value::TagMap: {
        const MapObject* m = mapObject(v);
        if (m->count > Value::kMaxListItems)
            return false;
        for (int64_t i = 0; i < m->count; ++i)
            if (!readable(m->pairs[i].key, depth + 1) || !readable(m->pairs[i].value, depth + 1))
                return false;
        return true;
    }
    case Value::TagFunction: {
        const FunctionObject* f = functionObject(v);
        const int64_t codeBytes = int64_t(f->codeLength) * 4;
        if (f->minArgs < 0 || f->maxArgs > 255 || f->maxArgs < f->minArgs || codeBytes <= 0 ||
            codeBytes >= int64_t(Value::kBinaryMaxCodeBytes) ||
            uint32_t(f->constantCount) >= Value::kBinaryMaxConstants)
            return false;
        for (int i = 0; i < f->maxArgs - f->minArgs; ++i)
            if (!readable(f->defaults[i], depth + 1))
                return false;
        for (int32_t i = 0; i < f->constantCount; ++i)
            if (!readable(f->constants[i], depth + 1))
                return false;
        return true;
    }
    default: // TagError: its message is a string record
        return v.errorMessageLength() <= Value::kBinaryMaxStringBytes;
    }
}

// Containers and errors hold further records; a reader refuses them past
// kBinaryMaxDepth, and a list that holds itself would never end.
bool enterContainer(Stream& out, int depth)
{
    if (depth < Value::kBinaryMaxDepth)
        return true;
    out.setFailed();
    return false;
}

bool writeBytes(Stream& out, const char* bytes, int32_t length)
{
    out << length;
    if (!out.isGood())
        return false;
    if (length > 0 && out.write(bytes, length, true) != length) {
        if (out.isGood())
            out.setEof(); // a stream that took part of the bytes without saying so
        return false;
    }
    return out.isGood();
}

// The smallest of three magnitude forms that holds the magnitude exactly:
// kind 0 a signed byte, kind 1 a signed 32-bit integer, kind 2 a double.
bool writeVector(const Value& v, Stream& out)
{
    const double m = v.vectorMagnitude();
    const bool integral = std::floor(m) == m;
    if (integral && m >= -128.0 && m <= 127.0) {
        out << uint8_t(0);
        if (!out.isGood())
            return false;
        out << int8_t(m);
    } else if (integral && m >= -2147483648.0 && m <= 2147483647.0) {
        out << uint8_t(1);
        if (!out.isGood())
            return false;
        out << int32_t(m);
    } else {
        out << uint8_t(2);
        if (!out.isGood())
            return false;
        out << m;
    }
    if (!out.isGood())
        return false;
    v.vectorUnit().write(out);
    return out.isGood();
}

bool writeDate(const Value& v, Stream& out)
{
    out << v.dateTime();
    return out.isGood();
}

bool writeList(const Value& v, Stream& out, int depth)
{
    const ListObject* l = listObject(v);
    const int32_t n = listLength(l);
    out << uint32_t(n);
    for (int32_t i = 0; i < n && out.isGood(); ++i)
        if (!writeRecord(listItem(l, i), out, depth + 1))
            return false;
    return out.isGood();
}

bool writeMap(const Value& v, Stream& out, int depth)
{
    const Map_In_Order pairs(mapObject(v));
    out << uint32_t(pairs.size());
    for (int64_t i = 0; i < pairs.size() && out.isGood(); ++i) {
        if (!writeRecord(pairs[i].key, out, depth + 1) || !writeRecord(pairs[i].value, out, depth + 1))
            return false;
    }
    return out.isGood();
}

bool writeFunction(const Value& v, Stream& out, int depth)
{
    const FunctionObject* f = functionObject(v);
    if (f->minArgs < 0 || f->maxArgs > 255 || f->maxArgs < f->minArgs) {
        out.setFailed(); // the counts are single bytes in the record
        return false;
    }
    out << uint8_t(f->minArgs);
    if (!out.isGood())
        return false;
    out << uint8_t(f->maxArgs);
    for (int i = 0; i < f->maxArgs - f->minArgs && out.isGood(); ++i)
        if (!writeRecord(f->defaults[i], out, depth + 1))
            return false;
    if (!out.isGood())
        return false;
    const int64_t codeBytes = int64_t(f->codeLength) * 4;
    if (codeBytes > INT32_MAX) {
        out.setFailed();
        return false;
    }
    out << uint32_t(codeBytes);
    if (!out.isGood())
        return false;
    // The code words as they are in memory: little-endian on every machine
    // this builds for (the streams insist on it).
    if (codeBytes > 0 && out.write(reinterpret_cast<const char*>(f->code), int(codeBytes), true) != codeBytes) {
        if (out.isGood())
            out.setEof();
        return false;
    }
    out << uint32_t(f->constantCount);
    for (int32_t i = 0; i < f->constantCount && out.isGood(); ++i)
        if (!writeRecord(f->constants[i], out, depth + 1))
            return false;
    return out.isGood();
}

bool writeError(const Value& v, Stream& out)
{
    out << int16_t(v.errorCode());
    if (!out.isGood())
        return false;
    // The message is a string record of its own.
    out << (uint32_t(Value::TagString) << 16);
    if (!out.isGood())
        return false;
    return writeBytes(out, v.errorMessage(), v.errorMessageLength());
}

bool writeRecord(const Value& v, Stream& out, int depth)
{
    if (!v.isHeap()) {
        out << v.hi();
        if (!out.isGood())
            return false;
        out << v.lo();
        return out.isGood();
    }
    const uint16_t tag = v.tag();
    const bool container =
        tag == Value::TagList || tag == Value::TagMap || tag == Value::TagFunction || tag == Value::TagError;
    if (container && !enterContainer(out, depth))
        return false;
    // The tag alone: the address bits below it mean nothing to a reader and
    // would only make equal values write different bytes.
    out << (uint32_t(tag) << 16);
    if (!out.isGood())
        return false;
    switch (tag) {
    case Value::TagVector:
        return writeVector(v, out);
    case Value::TagDate:
        return writeDate(v, out);
    case Value::TagString:
        return writeBytes(out, v.chars(), v.size());
    case Value::TagList:
        return writeList(v, out, depth);
    case Value::TagMap:
        return writeMap(v, out, depth);
    case Value::TagFunction:
        return writeFunction(v, out, depth);
    case Value::TagError:
        return writeError(v, out);
    default: // TagNone is never made: the tag is all there is
        return true;
    }
}

// ---- reading ----

Value readRecord(Stream& in, int depth);

// A record that breaks the format or a limit: null, and the stream failed.
Value malformed(Stream& in)
{
    in.setFailed();
    return Value();
}

// A length that the stream cannot hold any more: null with end of input set,
// as the read itself would have left it, but before allocating for it.
bool beyondEnd(Stream& in, int64_t length)
{
    const int64_t left = in.remaining();
    if (left < 0 || length <= left)
        return false;
    in.setEof();
    return true;
}

// Reads exactly length bytes; false with end of input (or the stream's own
// state) set otherwise.
bool readExactly(Stream& in, char* bytes, int32_t length)
{
    if (in.read(bytes, length, true) == length && in.isGood())
        return true;
    if (in.isGood())
        in.setEof();
    return false;
}

Value readVector(Stream& in)
{
    uint8_t kind = 0;
    in >> kind;
    if (!in.isGood())
        return Value();
    double magnitude = 0.0;
    switch (kind) {
    case 0: {
        int8_t m = 0;
        in >> m;
        magnitude = m;
        break;
    }
    case 1: {
        int32_t m = 0;
        in >> m;
        magnitude = m;
        break;
    }
    case 2:
        in >> magnitude;
        break;
    default:
        return malformed(in);
    }
    if (!in.isGood())
        return Value();
    const Unit unit = Unit::read(in); // a malformed unit marks the stream failed
    if (!in.isGood())
        return Value();
    // No vector holds a NaN: like a NaN plain double, it reads as null.
    if (std::isnan(magnitude))
        return Value();
    return Value::makeVector(magnitude, unit);
}

Value readDate(Stream& in)
{
    uint64_t time = 0;
    in >> time;
    if (!in.isGood())
        return Value();
    return Value::makeTimestamp(time);
}

Value readString(Stream& in)
{
    int32_t length = 0;
    in >> length;
    if (!in.isGood())
        return Value();
    if (length < 0 || length > Value::kBinaryMaxStringBytes)
        return malformed(in);
    if (length == 0)
        return Value::makeString("", 0);
    if (beyondEnd(in, length))
        return Value();
    char* bytes = nullptr;
    Value s = makeStringBuffer(length, &bytes);
    if (!readExactly(in, bytes, length))
        return Value();
    return s;
}

Value readList(Stream& in, int depth)
{
    uint32_t count = 0;
    in >> count;
    if (!in.isGood())
        return Value();
    if (count > uint32_t(Value::kMaxListItems))
        return malformed(in);
    // A count is only a claim: the first block stays small and the list
    // grows as items actually arrive.
    Value list = Value::makeList(int(std::min(count, Value::kBinaryListFirstBlock)));
    for (uint32_t i = 0; i < count; ++i) {
        Value item = readRecord(in, depth + 1);
        if (!in.isGood())
            return Value();
        list.append(item, true);
    }
    return list;
}

// Keys of one family (all strings, or all numbers) order transitively, so
// they can be sorted; mixed kinds only by inserting one at a time.
int keyFamily(const Value& key)
{
    if (key.isString())
        return 1;
    if (key.isNumber())
        return 2;
    return 0;
}

// Inserting pairs one by one shifts the array on every key that arrives out
// of order, which is quadratic in the count. Our writer always writes keys in
// ascending order; anything else is collected, sorted once (a later duplicate
// wins, as with inserting), and then appended.
Value buildMap(std::vector<Value::Pair>& pairs, Stream& in)
{
    Value map = Value::makeMap();
    MapObject* m = mapObject(map);
    bool ascending = true;
    int family = pairs.empty() ? 0 : keyFamily(pairs[0].key);
    for (size_t i = 0; i < pairs.size(); ++i) {
        if (i > 0 && Value::compare(pairs[i - 1].key, pairs[i].key) >= 0)
            ascending = false;
        if (keyFamily(pairs[i].key) != family)
            family = 0;
    }
    if (!ascending) {
        if (family == 0) {
            // A large unordered map with keys of mixed kinds comes only from a
            // damaged or hostile file; small ones are taken as they come.
            if (pairs.size() > kMixedKeyInsertLimit)
                return malformed(in);
        } else {
            std::stable_sort(pairs.begin(), pairs.end(), [](const Value::Pair& a, const Value::Pair& b) {
                return Value::compare(a.key, b.key) < 0;
            });
            size_t kept = 0;
            for (size_t i = 0; i < pairs.size(); ++i) {
                if (kept > 0 && Value::compare(pairs[kept - 1].key, pairs[i].key) == 0)
                    pairs[kept - 1].value = std::move(pairs[i].value);
                else
                    pairs[kept++] = std::move(pairs[i]);
            }
            pairs.resize(kept);
        }
    }
    // Sorted input appends at the end: no shifting.
    for (Value::Pair& p : pairs)
        mapInsert(m, p.key, p.value, true);
    return map;
}

Value readMap(Stream& in, int depth)
{
    uint32_t count = 0;
    in >> count;
    if (!in.isGood())
        return Value();
    if (count > uint32_t(Value::kMaxListItems))
        return malformed(in);
    // A count is only a claim: reserve a little and grow as pairs arrive.
    std::vector<Value::Pair> pairs;
    pairs.reserve(std::min(count, Value::kBinaryListFirstBlock));
    for (uint32_t i = 0; i < count; ++i) {
        Value key = readRecord(in, depth + 1);
        if (!in.isGood())
            return Value();
        Value item = readRecord(in, depth + 1);
        if (!in.isGood())
            return Value();
        // Taken as they come: keys of any kind, null values kept.
        pairs.push_back(Value::Pair{std::move(key), std::move(item)});
    }
    return buildMap(pairs, in);
}

Value readFunction(Stream& in, int depth)
{
    uint8_t minArgs = 0, maxArgs = 0;
    in >> minArgs;
    if (!in.isGood())
        return Value();
    in >> maxArgs;
    if (!in.isGood())
        return Value();
    if (maxArgs < minArgs)
        return malformed(in);

    const int defaultCount = maxArgs - minArgs;
    std::unique_ptr<Value[]> defaults(defaultCount > 0 ? new Value[size_t(defaultCount)] : nullptr);
    for (int i = 0; i < defaultCount; ++i) {
        defaults[size_t(i)] = readRecord(in, depth + 1);
        if (!in.isGood())
            return Value();
    }

    uint32_t codeBytes = 0;
    in >> codeBytes;
    if (!in.isGood())
        return Value();
    if (codeBytes == 0 || codeBytes % 4 != 0 || codeBytes >= Value::kBinaryMaxCodeBytes)
        return malformed(in);
    if (beyondEnd(in, codeBytes))
        return Value();
    const int32_t codeLength = int32_t(codeBytes / 4);
    std::unique_ptr<int32_t[]> code(new int32_t[size_t(codeLength)]);
    if (!readExactly(in, reinterpret_cast<char*>(code.get()), int32_t(codeBytes)))
        return Value();

    uint32_t constantCount = 0;
    in >> constantCount;
    if (!in.isGood())
        return Value();
    if (constantCount >= Value::kBinaryMaxConstants)
        return malformed(in);
    // Grown as constants arrive, so that a claimed count costs nothing.
    std::vector<Value> constants;
    constants.reserve(std::min<uint32_t>(constantCount, 256));
    for (uint32_t i = 0; i < constantCount; ++i) {
        constants.push_back(readRecord(in, depth + 1));
        if (!in.isGood())
            return Value();
    }
    Value* constantArray = nullptr;
    if (constantCount > 0) {
        constantArray = new Value[constantCount];
        std::move(constants.begin(), constants.end(), constantArray);
    }
    const Value function = Value::makeFunction(minArgs, maxArgs, defaults.release(), code.release(), codeLength,
                                               constantArray, int(constantCount));
    // A well-formed record whose code the check refuses reads as null; the
    // stream stays good, as the record was read whole.
    return verifyFunction(function) ? function : Value();
}

Value readError(Stream& in, int depth)
{
    int16_t code = 0;
    in >> code;
    if (!in.isGood())
        return Value();
    const Value message = readRecord(in, depth + 1);
    if (!in.isGood())
        return Value();
    if (!message.isString())
        return Value::makeError(StatusUnknownError, "", 0);
    return Value::makeError(code, message.chars(), message.size());
}

Value readRecord(Stream& in, int depth)
{
    uint32_t hi = 0;
    in >> hi;
    if (!in.isGood())
        return Value();
    if (!isHeapHi(hi)) {
        uint32_t lo = 0;
        in >> lo;
        if (!in.isGood())
            return Value();
        const uint64_t word = (uint64_t(hi) << 32) | lo;
        // An unboxed NaN (a signalling bit pattern) is no number a value may
        // hold: it would print, compare and compute as garbage.
        if ((hi & 0x7ff80000u) != 0x7ff80000u && std::isnan(std::bit_cast<double>(word)))
            return Value();
        return Value::fromWord(word);
    }
    const uint16_t tag = uint16_t(hi >> 16);
    switch (tag) {
    case Value::TagVector:
        return readVector(in);
    case Value::TagDate:
        return readDate(in);
    case Value::TagString:
        return readString(in);
    default:
        break;
    }
    if (tag == Value::TagNone)
        return malformed(in); // no kind: nothing tells how long its body is
    if (depth >= Value::kBinaryMaxDepth)
        return malformed(in);
    switch (tag) {
    case Value::TagList:
        return readList(in, depth);
    case Value::TagMap:
        return readMap(in, depth);
    case Value::TagFunction:
        return readFunction(in, depth);
    default: // TagError
        return readError(in, depth);
    }
}

} // namespace

void Value::write(Stream& out) const
{
    if (!readable(*this, 0)) {
        out.setFailed();
        return;
    }
    writeRecord(*this, out, 0);
}

Value Value::read(Stream& in) { return readRecord(in, 0); }

} // namespace kest
