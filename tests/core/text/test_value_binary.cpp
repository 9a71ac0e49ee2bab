// The binary value form: fixed byte fixtures, round trips of generated
// values, and hostile records that must give null without a crash, a huge
// allocation or deep recursion.
#include "AllocationProbe.h"
#include "BinaryFixtures.h"
#include "tests/core/support/UnitTestHelpers.h"
#include "tests/core/support/ValueFixtures.h"

#include "core/io/Memory_Stream.h"
#include "core/io/String_Stream.h"
#include "core/value/ValueObjects.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>

using namespace fixtures;
using binfix::Bytes;
using binfix::Input;
using kest::Value;

namespace {

// One mebibyte, the unit of the allocation bounds below.
constexpr size_t kMiB = size_t(1) << 20;

// Joins byte pieces in order; the hand-made records below are built from it.
Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Copies v in the host's byte order. The spelled-out records below put the least significant byte
// first, so these hand-made records match them only on a little-endian host.
Bytes u32(uint32_t v)
{
    Bytes b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
}

// The first four bytes of a record with a heap tag. A record writes the high half of its word
// first, so shifting the tag into the top 16 bits of that half puts it at bits 48–63 of the word,
// as in the "00 00 f8 ff" that opens the spelled-out vector record.
Bytes heapHi(uint16_t tag) { return u32(uint32_t(tag) << 16); }

// An unboxed word as an 8-byte record: high half, then low half. For example, 2.5 is
// 0x4004000000000000, which gives "00 00 04 40 00 00 00 00".
Bytes wordRecord(uint64_t w) { return cat({u32(uint32_t(w >> 32)), u32(uint32_t(w))}); }

// Builds a vector from a magnitude and a bracketed unit text.
Value vector(double magnitude, const char* unitText)
{
    return Value::makeVector(magnitude, unit_test::unitOf(unitText));
}

// ---- the fixed fixtures ----

struct Fixture {
    // The file name under the fixture directory, which is also the failure label.
    const char* file;
    // Builds the value that the file must hold, both as written bytes and as the value read back.
    std::function<Value()> make;
};

// The cut test below uses every file here as well, so each entry is also checked for how it fails
// when truncated.
const Fixture kFixtures[] = {
    {"double_2_5.hex", [] { return num(2.5); }},
    {"double_minus_0.hex", [] { return num(-0.0); }},
    {"null.hex", [] { return Value(); }},
    {"true.hex", [] { return Value(true); }},
    {"false.hex", [] { return Value(false); }},
    {"int32_minus_7.hex", [] { return i32(-7); }},
    {"int48_5.hex", [] { return i48(5); }},
    {"int48_minus_2_pow_40.hex", [] { return i48(-(int64_t(1) << 40)); }},
    {"code_error_64.hex", [] { return Value::makeError(64); }},
    {"string_ab.hex", [] { return str("ab"); }},
    {"string_empty.hex", [] { return str(""); }},
    {"list_1_a.hex",
     [] {
         return list({i32(1), str("a")});
     }},
    {"list_empty.hex", [] { return list({}); }},
    {"map_a_1_b_null.hex",
     [] {
         return map({str("a"), i32(1), str("b"), list({Value()})});
     }},
    {"error_65_bad.hex", [] { return Value::makeError(65, "bad"); }},
    {"error_minus_1_empty.hex", [] { return Value::makeError(-1, "", 0); }},
    {"function_1_2.hex",
     [] {
         return function(1, 2, {i32(5)}, {0x01020304, 0x0000000A}, {str("k"), num(2.5)});
     }},
    {"vector_kind0_100mV.hex", [] { return vector(100, "[mV]"); }},
    {"vector_kind1_1000mV.hex", [] { return vector(1000, "[mV]"); }},
    {"vector_kind2_0_5V.hex", [] { return vector(0.5, "[V]"); }},
    {"vector_kind1_minus_129_km_s.hex", [] { return vector(-129, "[km/s]"); }},
    {"date_2020.hex", [] { return Value::makeDate(2020, 1, 1, 0, 0, 0, 0); }},
};

// Checks in both directions: the writer's bytes must equal the file, with a capacity of 4096 bytes
// that every fixture fits within, and the file must read back as a value equal to `make`, with the
// stream still good and every byte used.
TEST(ValueBinary, FixturesAreWhatTheWriterWritesAndTheReaderReads)
{
    for (const Fixture& f : kFixtures) {
        SCOPED_TRACE(f.file);
        const Bytes expected = binfix::loadFixture(f.file);
        const Value v = f.make();
        bool good = false;
        EXPECT_EQ(binfix::hex(binfix::encode(v, 4096, &good)), binfix::hex(expected));
        EXPECT_TRUE(good);

        Input in(expected);
        const Value r = in.read();
        std::string why;
        EXPECT_TRUE(binfix::same(v, r, &why)) << why;
        EXPECT_TRUE(in.stream().isGood());
        EXPECT_EQ(in.left(), 0) << "the record was not read to its end";
    }
}

// Bytes of the vector record: tag "00 00 f8 ff", kind byte 00 (one-byte magnitude), magnitude 0x64
// = 100, then the unit.
TEST(ValueBinary, KnownRecordsSpelledOut)
{
    // Spelled out as well, so that a fixture file cannot drift unnoticed.
    EXPECT_EQ(binfix::hex(binfix::encode(num(2.5))), "00 00 04 40 00 00 00 00");
    EXPECT_EQ(binfix::hex(binfix::encode(Value())), "00 00 f8 7f 00 00 00 00");
    EXPECT_EQ(binfix::hex(binfix::encode(Value(true))), "02 00 f8 7f 01 00 00 00");
    Input in(binfix::parseHex("00 00 04 40 00 00 00 00"));
    EXPECT_EQ(in.read().number(), 2.5);
    EXPECT_EQ(binfix::hex(binfix::encode(vector(100, "[mV]"))), "00 00 f8 ff 00 64 01 01 0d 01");
    EXPECT_EQ(Value::makeDate(2020, 1, 1, 0, 0, 0, 0).dateTime(), 1577836837000000000ull);
}

// The kind byte sits right after the four tag bytes. Kind 0 is an integral magnitude within
// −128..127, kind 1 an integral one within the int32 range, and kind 2 an 8-byte double for
// everything else, including fractions, infinities and the smallest subnormal. Negative zero takes
// kind 0.
TEST(ValueBinary, TheWriterPicksTheSmallestExactVectorKind)
{
    const struct {
        double magnitude;
        int kind;
    } cases[] = {
        {0, 0},
        {127, 0},
        {-128, 0},
        {128, 1},
        {-129, 1},
        {1000, 1},
        {2147483647.0, 1},
        {-2147483648.0, 1},
        {2147483648.0, 2},
        {-2147483649.0, 2},
        {0.5, 2},
        {-127.5, 2},
        {1e300, 2},
        {std::numeric_limits<double>::infinity(), 2},
        {-std::numeric_limits<double>::infinity(), 2},
        {-0.0, 0},
        {5e-324, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.magnitude);
        const Value v = vector(c.magnitude, "[Hz]");
        const Bytes b = binfix::encode(v);
        ASSERT_GT(b.size(), 4u);
        EXPECT_EQ(b[4], c.kind);
        // The magnitude takes 1, 4 or 8 bytes. For example, 128 is past the int8 range, so it
        // takes kind 1 and a record of 4 + 1 + 4 + 4 = 13 bytes.
        const size_t magnitudeBytes = c.kind == 0 ? 1 : c.kind == 1 ? 4 : 8;
        EXPECT_EQ(b.size(), 4 + 1 + magnitudeBytes + 4); // the unit [Hz]: count and one factor
        Input in(b);
        const Value r = in.read();
        ASSERT_TRUE(r.isVector());
        EXPECT_EQ(r.vectorMagnitude(), c.magnitude);
        EXPECT_EQ(Value::compare(v, r), 0);
        EXPECT_EQ(in.left(), 0);
    }
}

// No kind-2 record with a NaN magnitude is checked in the writer tests, so this one is built by
// hand from the tag, kind 2, eight NaN bytes and the unit bytes of [Hz]. The record is well
// formed, so the stream stays good and is used to its end, yet the value comes back null.
TEST(ValueBinary, ANaNVectorMagnitudeReadsAsNull)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Bytes m(8);
    std::memcpy(m.data(), &nan, 8);
    Input in(cat({heapHi(Value::TagVector), Bytes{2}, m, Bytes{1, 0, 13, 1}}));
    EXPECT_TRUE(in.read().isNull());
    EXPECT_TRUE(in.stream().isGood());
    EXPECT_EQ(in.left(), 0);
}

// All 64 bits of the time must survive, from 0 up to the largest uint64.
TEST(ValueBinary, DatesKeepEveryBitOfTheirTime)
{
    for (uint64_t t :
         {uint64_t(0), uint64_t(8000000000), uint64_t(1483228826500000000), std::numeric_limits<uint64_t>::max()}) {
        Input in(binfix::encode(Value::makeTimestamp(t)));
        const Value r = in.read();
        ASSERT_EQ(r.type(), Value::TypeDate);
        EXPECT_EQ(r.dateTime(), t);
    }
}

// Every proper prefix, from 0 bytes up to size − 1, must read as null with end of input set and
// not failed: a truncated record counts as missing input, not as malformed input.
TEST(ValueBinary, EveryCutOfAFixtureIsNullWithEndOfInput)
{
    for (const Fixture& f : kFixtures) {
        const Bytes whole = binfix::loadFixture(f.file);
        for (size_t n = 0; n < whole.size(); ++n) {
            SCOPED_TRACE(std::string(f.file) + " cut to " + std::to_string(n));
            Input in(Bytes(whole.begin(), whole.begin() + long(n)));
            EXPECT_TRUE(in.read().isNull());
            EXPECT_TRUE(in.eof());
            EXPECT_FALSE(in.failed());
        }
    }
}

// ---- hostile records ----

TEST(ValueBinary, HostileFixturesGiveNullWithTheStreamStateSet)
{
    // Each file under "hostile" carries an "# expect: eof" or "# expect: failed" line, which
    // loadFixture returns through `expect`. Any other value stops the test.
    const auto files = binfix::fixtureFiles("hostile");
    ASSERT_FALSE(files.empty());
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        std::string expect;
        const Bytes bytes = binfix::loadFixture("hostile/" + file, &expect);
        ASSERT_TRUE(expect == "eof" || expect == "failed") << "fixture without '# expect: eof|failed'";
        Input in(bytes);
        Value r;
        // Measured across the read alone: the largest single allocation must stay under 64 MiB,
        // whatever size the record claims.
        size_t largest = 0;
        {
            // The probe's scope ends before the checks, so the test's own allocations are not
            // counted.
            probe::LargestAllocation probe;
            r = in.read();
            largest = probe.bytes();
        }
        EXPECT_TRUE(r.isNull()) << r.type();
        if (expect == "eof") {
            EXPECT_TRUE(in.eof());
            EXPECT_FALSE(in.failed());
        } else {
            EXPECT_TRUE(in.failed());
        }
        EXPECT_LT(largest, 64 * kMiB);
    }
}

// Each record claims a size far beyond its data; the read must give null without allocating
// anything near that size.
TEST(ValueBinary, HugeClaimsAllocateNothingOfTheirSize)
{
    struct Case {
        const char* file;
        // Upper bound in bytes for the largest single allocation made during the read.
        size_t atMost; // bytes of the largest single allocation
    };
    // The "beyond data" bound of 1000 lies below the 1001 bytes that the string would need, so the
    // reader must compare the claim with the bytes left before it allocates.
    const Case cases[] = {
        {"hostile/string_length_7fffffff.hex", 1024},
        {"hostile/string_length_beyond_data.hex", 1000}, // the string itself would need 1000 + 1
        {"hostile/list_count_10000001.hex", 1024},
        // The first block holds at most 4096 items, whatever the count says.
        {"hostile/list_count_10000000_truncated.hex", 4096 * sizeof(Value) + 256},
        {"hostile/function_constants_65536.hex", 1024},
        {"hostile/function_code_truncated.hex", 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Input in(binfix::loadFixture(c.file));
        probe::LargestAllocation probe;
        EXPECT_TRUE(in.read().isNull());
        EXPECT_LE(probe.bytes(), c.atMost);
    }
}

// A stream that cannot tell how many bytes are left (a device, say).
class OpaqueStream final : public kest::Stream
{
public:
    // Takes ownership of the bytes. remaining() is left to the base Stream, which the first case
    // below shows gives −1.
    explicit OpaqueStream(Bytes bytes) : bytes_(std::move(bytes)) {}
    void lock() override {}
    void unlock() override {}
    // Each call first clears the state. A length of zero or less returns 0 and sets nothing. When
    // no bytes are left, or when `all` asks for more than are left, eof is set and nothing is
    // copied, so the position stays where it was.
    int read(char* buffer, int length, bool all) override
    {
        clear();
        const int n = int(std::min<size_t>(size_t(length), bytes_.size() - pos_));
        if (length <= 0)
            return 0;
        if (n < 1 || (all && n < length)) {
            setEof();
            return 0;
        }
        std::memcpy(buffer, bytes_.data() + pos_, size_t(n));
        pos_ += size_t(n);
        return n;
    }
    // Any write fails, so the stream is only ever a source.
    int write(const char*, int, bool) override
    {
        setFailed();
        return 0;
    }

private:
    Bytes bytes_;
    // Offset of the next unread byte; it never passes bytes_.size().
    size_t pos_ = 0;
};

// Here the reader cannot compare a claimed length with the bytes left, so it relies on a fixed
// upper limit and then on the read itself.
TEST(ValueBinary, StringLengthsOnStreamsThatCannotTellWhatIsLeft)
{
    {
        // Above 64 MiB is refused before allocating.
        OpaqueStream in(cat({heapHi(Value::TagString), u32(64 * kMiB + 1), Bytes{'a', 'b'}}));
        // A claim of 64 MiB + 1 is refused with failed set and less than 1 MiB allocated.
        ASSERT_EQ(in.remaining(), -1);
        probe::LargestAllocation probe;
        EXPECT_TRUE(Value::read(in).isNull());
        EXPECT_TRUE(in.isFailed());
        EXPECT_LT(probe.bytes(), kMiB);
    }
    {
        // Within the limit the read itself finds the end.
        OpaqueStream in(cat({heapHi(Value::TagString), u32(1000), Bytes{'a', 'b'}}));
        // A claim of 1000 bytes over 2 bytes of data reaches the stream's eof, which is end of
        // input and not failure.
        EXPECT_TRUE(Value::read(in).isNull());
        EXPECT_TRUE(in.isEof());
        EXPECT_FALSE(in.isFailed());
    }
    {
        // A claim that matches the data reads normally and leaves the stream good.
        OpaqueStream in(cat({heapHi(Value::TagString), u32(2), Bytes{'a', 'b'}}));
        EXPECT_EQ(bytes(Value::read(in)), "ab");
        EXPECT_TRUE(in.isGood());
    }
}

// String_Stream does report the bytes left: 8 header bytes plus 3. The reader can therefore refuse
// the claim of 1000 before allocating, as the bound below 1000 bytes shows.
TEST(ValueBinary, FilterStreamsPassOnWhatIsLeft)
{
    const Bytes record = cat({heapHi(Value::TagString), u32(1000), Bytes{'a', 'b', 'c'}});
    std::unique_ptr<kest::String_Stream> in(
        kest::String_Stream::open(reinterpret_cast<const char*>(record.data()), int(record.size())));
    EXPECT_EQ(in->remaining(), int64_t(record.size()));
    probe::LargestAllocation probe;
    EXPECT_TRUE(Value::read(*in).isNull());
    EXPECT_TRUE(in->isEof());
    EXPECT_LT(probe.bytes(), 1000u);
}

// These words are NaNs with either sign, all lying just below the 0x7ff8/0xfff8 prefixes; null's
// own word is 0x7ff8000000000000, per the spelled-out record. Each reads as exactly the null word,
// and reading goes on afterwards.
TEST(ValueBinary, UnboxedNaNWordsReadAsNull)
{
    const uint64_t nans[] = {0x7ff0000000000001ull, 0x7ff4000000000000ull, 0x7ff7ffffffffffffull, 0xfff0000000000001ull,
                             0xfff7ffffffffffffull};
    for (uint64_t w : nans) {
        SCOPED_TRACE(w);
        ASSERT_TRUE(std::isnan(std::bit_cast<double>(w)));
        Input in(wordRecord(w));
        const Value r = in.read();
        EXPECT_EQ(r.word(), Value().word());
        EXPECT_TRUE(in.stream().isGood()); // a well-formed record: reading goes on
        EXPECT_EQ(in.left(), 0);

        // Inside a list the NaN item becomes null (at() counts from 1), and the item after it is
        // still read, so the list's count stays correct.
        Input inList(cat({heapHi(Value::TagList), u32(2), wordRecord(w), binfix::encode(i32(3))}));
        const Value l = inList.read();
        ASSERT_TRUE(l.isList());
        EXPECT_TRUE(l.at(1).isNull());
        EXPECT_EQ(l.at(2).word(), i32(3).word());
    }
    // The infinities are numbers, not NaNs.
    for (double d : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
        Input in(binfix::encode(num(d)));
        EXPECT_EQ(in.read().number(), d);
    }
}

// A record of an immediate word returns the same word bit for bit, with no check of its kind.
TEST(ValueBinary, ImmediateWordsComeBackAsTheyAre)
{
    // References and the kind-less immediate tags are words like any other.
    const uint64_t words[] = {0x7ffa00000000002aull, 0x7ffd123456789abcull, 0x7fff000000000001ull,
                              0x7ff9000500000007ull, 0x7ffbffffffffffffull};
    for (uint64_t w : words) {
        Input in(wordRecord(w));
        EXPECT_EQ(in.read().word(), w);
        EXPECT_TRUE(in.stream().isGood());
    }
}

// An error record whose message is an int32, a list or a null reads as an error with code 20 and
// an empty message, whatever code the record gave. The message record is still used up to its end.
TEST(ValueBinary, ErrorMessageOfAnotherKindGivesCode20)
{
    const Value messages[] = {i32(5), list({str("x")}), Value()};
    for (const Value& m : messages) {
        Input in(cat({heapHi(Value::TagError), Bytes{65, 0}, binfix::encode(m)}));
        const Value r = in.read();
        ASSERT_EQ(r.tag(), Value::TagError);
        EXPECT_EQ(r.errorCode(), 20);
        EXPECT_EQ(r.errorMessageLength(), 0);
        EXPECT_TRUE(in.stream().isGood());
        EXPECT_EQ(in.left(), 0);
    }
}

// Five pairs come in: "b", "a", "b" again, the int32 7 and "n". They give four pairs sorted by
// compare(), and the second "b" wins.
TEST(ValueBinary, MapPairsAreTakenAsTheyCome)
{
    // Out of order, a repeated key, a number key and a null value.
    const Bytes record =
        cat({heapHi(Value::TagMap), u32(5), binfix::encode(str("b")), binfix::encode(i32(1)), binfix::encode(str("a")),
             binfix::encode(i32(2)), binfix::encode(str("b")), binfix::encode(i32(3)), binfix::encode(i32(7)),
             binfix::encode(str("seven")), binfix::encode(str("n")), binfix::encode(Value())});
    Input in(record);
    const Value m = in.read();
    ASSERT_TRUE(m.isMap());
    EXPECT_TRUE(in.stream().isGood());
    const kest::MapObject* o = kest::mapObject(m);
    // Five pairs less one repeated key gives 4.
    ASSERT_EQ(o->count, 4);
    // Keys in compare order: the int32 7 sorts before the strings.
    EXPECT_EQ(o->pairs[0].key.word(), i32(7).word());
    EXPECT_EQ(bytes(o->pairs[0].value), "seven");
    EXPECT_EQ(bytes(o->pairs[1].key), "a");
    EXPECT_EQ(o->pairs[1].value.word(), i32(2).word());
    EXPECT_EQ(bytes(o->pairs[2].key), "b");
    EXPECT_EQ(o->pairs[2].value.word(), i32(3).word()); // the later pair replaced the first
    EXPECT_EQ(bytes(o->pairs[3].key), "n");
    EXPECT_TRUE(o->pairs[3].value.isNull());
}

// A map record whose keys arrive in descending order must not cost a shift of
// the whole pair array per key (at this size that would not finish).
TEST(ValueBinary, LargeMapsInDescendingKeyOrderReadSorted)
{
    // 100000 keys are written from k0099999 down to k0000000, then k0000000 again, which makes n +
    // 1 pairs in the record.
    const uint32_t n = 100000;
    Bytes record = cat({heapHi(Value::TagMap), u32(n + 1)});
    char key[16];
    for (uint32_t i = n; i-- > 0;) {
        // Zero-padding to seven digits makes the byte order of the keys match their numeric order.
        std::snprintf(key, sizeof key, "k%07u", i);
        const Bytes pair = cat({binfix::encode(str(key)), binfix::encode(i32(int32_t(i)))});
        record.insert(record.end(), pair.begin(), pair.end());
    }
    // A repeat of the first key, last: it replaces the earlier pair.
    const Bytes repeat = cat({binfix::encode(str("k0000000")), binfix::encode(i32(-1))});
    record.insert(record.end(), repeat.begin(), repeat.end());
    Input in(record);
    const Value m = in.read();
    ASSERT_TRUE(m.isMap());
    EXPECT_TRUE(in.stream().isGood());
    const kest::MapObject* o = kest::mapObject(m);
    // The repeat replaced a pair instead of adding one, so the count is n and not n + 1.
    ASSERT_EQ(o->count, int64_t(n));
    EXPECT_EQ(bytes(o->pairs[0].key), "k0000000");
    EXPECT_EQ(o->pairs[0].value.word(), i32(-1).word());
    EXPECT_EQ(bytes(o->pairs[n - 1].key), "k0099999");
    for (uint32_t i = 1; i < n; ++i)
        ASSERT_LT(Value::compare(o->pairs[i - 1].key, o->pairs[i].key), 0) << i;
    EXPECT_EQ(m.get(str("k0012345")).word(), i32(12345).word());
}

// 70000 pairs are written in descending i: odd i gets an int32 key and even i gets the key true,
// so true repeats 35000 times. The record is expected to read as null with failed set.
TEST(ValueBinary, LargeUnorderedMapsWithMixedKeyKindsAreMalformed)
{
    const uint32_t n = 70000;
    Bytes record = cat({heapHi(Value::TagMap), u32(n)});
    for (uint32_t i = n; i-- > 0;) {
        const Bytes k = (i % 2) ? binfix::encode(i32(int32_t(i))) : binfix::encode(Value(true));
        const Bytes pair = cat({k, binfix::encode(i32(1))});
        record.insert(record.end(), pair.begin(), pair.end());
    }
    Input in(record);
    EXPECT_TRUE(in.read().isNull());
    EXPECT_TRUE(in.stream().isFailed());
}

// ---- nesting ----

// The smallest code the byte-code check accepts: one jump to itself.
constexpr int32_t kJumpToItself = 0x7FFFFF0B;

using Wrap = std::function<Value(const Value&)>;

// Four ways one value can sit inside another: a list item, a map value, a function's default
// argument and a function's constant. Each adds one level of depth.
const struct {
    const char* kind;
    Wrap wrap;
} kWrappers[] = {
    {"list", [](const Value& x) { return list({x}, 1); }},
    {"map",
     [](const Value& x) {
         return map({str("k"), x});
     }},
    {"function default", [](const Value& x) { return function(0, 1, {x}, {kJumpToItself}, {}); }},
    {"function constant", [](const Value& x) { return function(0, 0, {}, {kJumpToItself}, {x}); }},
};

// Wraps the int32 42 `levels` times, so `levels` containers enclose it.
Value nest(const Wrap& wrap, int levels)
{
    Value v = i32(42);
    for (int i = 0; i < levels; ++i)
        v = wrap(v);
    return v;
}

// At kBinaryMaxDepth levels the value must be both written and read; one level more must be
// refused by each of them.
TEST(ValueBinary, ContainersNest256DeepAndNoDeeper)
{
    for (const auto& w : kWrappers) {
        SCOPED_TRACE(w.kind);
        const Value deepest = nest(w.wrap, Value::kBinaryMaxDepth);
        bool good = false;
        const Bytes bytes = binfix::encode(deepest, 1 << 20, &good);
        ASSERT_TRUE(good);
        Input in(bytes);
        const Value r = in.read();
        std::string why;
        EXPECT_TRUE(binfix::same(deepest, r, &why)) << why;
        EXPECT_TRUE(in.stream().isGood());

        // One level more is refused by the writer...
        const Value tooDeep = w.wrap(deepest);
        // Only the good flag matters here; the bytes are dropped.
        binfix::encode(tooDeep, 1 << 20, &good);
        EXPECT_FALSE(good);
        // ...and by the reader, whoever wrote it.
        const Bytes level = binfix::encode(w.wrap(i32(0)));
        const Bytes inner = binfix::encode(i32(0));
        // The wrapper's bytes around its item: the record with the item cut out.
        const auto at = std::search(level.begin(), level.end(), inner.begin(), inner.end());
        ASSERT_NE(at, level.end());
        const Bytes before(level.begin(), at), after(at + long(inner.size()), level.end());
        // Puts the prefix in front of the deepest valid record and the suffix after it, which
        // gives a record one level too deep that the writer would never produce.
        Bytes deep = bytes;
        deep.insert(deep.begin(), before.begin(), before.end());
        deep.insert(deep.end(), after.begin(), after.end());
        Input tooDeepIn(deep);
        EXPECT_TRUE(tooDeepIn.read().isNull());
        EXPECT_TRUE(tooDeepIn.failed());
    }
}

// Each header is 8 bytes: the list tag and a count of 1. The nesting is far deeper than the bound,
// so it must stop without recursing through the rest.
TEST(ValueBinary, AHundredThousandNestedListHeadersStopAtTheBound)
{
    const int levels = 100000;
    Bytes bytes;
    // 8 bytes for each header plus the 8-byte int32 leaf.
    bytes.reserve(size_t(levels) * 8 + 8);
    const Bytes header = cat({heapHi(Value::TagList), u32(1)});
    for (int i = 0; i < levels; ++i)
        bytes.insert(bytes.end(), header.begin(), header.end());
    const Bytes leaf = binfix::encode(i32(1));
    bytes.insert(bytes.end(), leaf.begin(), leaf.end());

    Input in(bytes);
    probe::LargestAllocation probe;
    EXPECT_TRUE(in.read().isNull());
    EXPECT_TRUE(in.failed());
    // Reading stopped at the tag of the 257th header: no recursion through
    // the rest.
    EXPECT_EQ(in.left(), int64_t(bytes.size()) - (8 * Value::kBinaryMaxDepth + 4));
    EXPECT_LT(probe.bytes(), kMiB);
}

// The list holds itself after the append; the writer must notice the cycle and set good to false
// rather than recursing without end.
TEST(ValueBinary, AListThatHoldsItselfIsNotWritten)
{
    Value l = list({i32(1)});
    l.append(l, true);
    bool good = true;
    binfix::encode(l, 1 << 20, &good);
    EXPECT_FALSE(good);
    l.setAt(2, Value(), true); // break the cycle so that the list can be freed
}

// ---- the writer's failures ----

TEST(ValueBinary, TheWriterStopsAtTheFirstFieldTheStreamRefuses)
{
    // The list header and the string header fit, and the string's 10 bytes do not. Writing must
    // stop there, so the int32 is never tried, even though its record would fit in what is left.
    const Value v = list({str("0123456789"), i32(7)});
    // Room for the list header, the string's header and 4 more bytes: the
    // string's bytes do not fit, the int32 after it would.
    const int capacity = 8 + 8 + 4;
    std::vector<char> buffer(capacity);
    kest::Memory_Stream out(buffer.data(), capacity, 0, false);
    v.write(out);
    EXPECT_TRUE(out.isEof());
    EXPECT_EQ(out.remaining(), 16); // nothing after the refused field
}

// 256 defaults make a maximum argument count that does not fit in one byte; the writer gives up
// after at most the 4 tag bytes.
TEST(ValueBinary, ArgumentCountsThatDoNotFitAByteAreNotWritten)
{
    auto* defaults = new Value[256];
    const Value f = Value::makeFunction(0, 256, defaults, new int32_t[1]{1}, 1, nullptr, 0);
    bool good = true;
    const Bytes written = binfix::encode(f, 1 << 20, &good);
    EXPECT_FALSE(good);
    EXPECT_LE(written.size(), 4u); // at most the tag
}

// Every record the reader refuses is refused by the writer before a byte of
// it is written, whether it stands alone or inside another record.
TEST(ValueBinary, RecordsTheReaderRefusesAreNotWritten)
{
    // Builds `words` code words, all 0 except for the final return word.
    const auto codeOf = [](int words) {
        auto* code = new int32_t[size_t(words)];
        std::fill(code, code + words, 0); // no operation
        code[words - 1] = 0x0000000A;     // return
        return code;
    };
    // 100006 words, with a push of 0 just before the return; a plain push-and-return body like
    // this one is written and read back at 1000 words at the end of this test.
    const auto bigFunction = [&] {
        const int words = 100006;
        auto* code = codeOf(words);
        code[words - 2] = int32_t(0x7FFFFF04); // push integer 0 before the return
        return Value::makeFunction(0, 0, nullptr, code, words, nullptr, 0);
    };
    // 70000 constants, each an int32.
    const auto manyConstants = [&] {
        const int n = 70000;
        auto* constants = new Value[size_t(n)];
        for (int i = 0; i < n; ++i)
            constants[i] = i32(i);
        return Value::makeFunction(0, 0, nullptr, new int32_t[2]{0x02, 0x0000000A}, 2, constants, n);
    };
    // A string one byte past kBinaryMaxStringBytes, filled with 'x'.
    const auto longString = [] {
        char* bytes = nullptr;
        const Value s = kest::makeStringBuffer(Value::kBinaryMaxStringBytes + 1, &bytes);
        std::memset(bytes, 'x', size_t(Value::kBinaryMaxStringBytes) + 1);
        return s;
    };
    // kMaxListItems + 1 null items, one past the bound.
    const auto manyItems = [] {
        Value l = Value::makeList(Value::kMaxListItems + 1);
        for (int i = 0; i <= Value::kMaxListItems; ++i)
            l.append(Value(), true);
        return l;
    };
    const struct {
        const char* name;
        std::function<Value()> make;
    } cases[] = {
        {"100006 code words", bigFunction},
        {"70000 constants", manyConstants},
        {"a string past the bound", longString},
        {"a list past the bound", manyItems},
    };
    // Each bad value is checked alone and as the second item of a list.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Value bad = c.make();
        for (const Value& v : {bad, list({i32(1), bad})}) {
            bool good = true;
            // The writer must refuse the whole value before writing any byte of it, even the outer
            // list's header, so the result is empty and not a partial record.
            const Bytes written = binfix::encode(v, 1 << 10, &good);
            EXPECT_FALSE(good);
            EXPECT_TRUE(written.empty()) << written.size();
        }
    }
    // The same function with fewer words is written and reads back.
    const int words = 1000;
    auto* code = codeOf(words);
    code[words - 2] = int32_t(0x7FFFFF04);
    const Value f = Value::makeFunction(0, 0, nullptr, code, words, nullptr, 0);
    bool good = false;
    const Bytes bytes = binfix::encode(f, 1 << 20, &good);
    ASSERT_TRUE(good);
    Input in(bytes);
    const Value r = in.read();
    ASSERT_TRUE(r.isFunction());
    EXPECT_EQ(r.codeLength(), words);
}

// The stream opened on a const text accepts no writes, so writing sets failed.
TEST(ValueBinary, WritingIntoAReadOnlyStreamFails)
{
    const char text[] = "x";
    std::unique_ptr<kest::String_Stream> out(kest::String_Stream::open(text, 1));
    list({i32(1), i32(2)}).write(*out);
    EXPECT_TRUE(out->isFailed());
}

// ---- generated values of every kind ----

class Generator
{
public:
    // A fixed seed makes every run generate the same 3000 values.
    explicit Generator(uint32_t seed) : rng_(seed) {}

    // At depth 0 only kinds 0–10 are possible, none of which contain other values, so the
    // recursion ends when depth reaches 0. At depth > 0, kinds 11–14 add lists, maps, functions
    // and a second way to make errors.
    Value any(int depth)
    {
        const int kinds = depth > 0 ? 15 : 11;
        switch (pick(kinds)) {
        case 0:
            return Value();
        case 1:
            return Value(pick(2) == 1);
        case 2:
            return i32(int32_t(rng_()));
        case 3:
            // Joins 64 random bits, shifts them left 16 and arithmetic-shifts back, which
            // sign-extends the low 48 bits into the int48 range.
            return i48(int64_t(((uint64_t(rng_()) << 32) | rng_()) << 16) >> 16);
        case 4:
            return aDouble();
        case 5:
            // Half code-only errors, half errors with a message, with codes in the int16 range.
            return pick(2) ? Value::makeError(int(int16_t(rng_()))) : anError();
        case 6:
            return aString();
        case 7: // a reference word: nothing makes one, but it has a record
            return Value::fromWord((uint64_t(Value::TagReference) << 48) | (uint64_t(rng_()) << 8));
        case 8:
            return str("");
        case 9:
            return aVector();
        case 10:
            return Value::makeTimestamp((uint64_t(rng_()) << 32) | rng_());
        case 11: {
            const int n = pick(6);
            Value l = Value::makeList(pick(3));
            for (int i = 0; i < n; ++i)
                l.append(any(depth - 1), true);
            return l;
        }
        case 12: {
            const int n = pick(6);
            Value m = Value::makeMap();
            for (int i = 0; i < n; ++i)
                m.set(aString(), any(depth - 1), true);
            return m;
        }
        case 13:
            return aFunction(depth);
        default:
            return anError();
        }
    }

private:
    // A value in 0..n−1; n must be positive.
    int pick(int n) { return int(rng_() % uint32_t(n)); }

    // One draw in three takes a special value, with both zeros, extremes, the smallest subnormal
    // and both infinities.
    Value aDouble()
    {
        static const double specials[] = {0.0,
                                          -0.0,
                                          1e300,
                                          -1e-300,
                                          5e-324,
                                          std::numeric_limits<double>::infinity(),
                                          -std::numeric_limits<double>::infinity(),
                                          2.5,
                                          -7.0};
        if (pick(3) == 0)
            return num(specials[pick(int(std::size(specials)))]);
        uint64_t w;
        // Random bits that form a NaN are drawn again, since NaN words read as null and would not
        // round trip.
        do
            w = (uint64_t(rng_()) << 32) | rng_();
        while (std::isnan(std::bit_cast<double>(w)));
        return num(std::bit_cast<double>(w));
    }

    // The four magnitude sources aim at the three vector kinds: int8 values give kind 0, int32
    // values kind 0 or 1, any double mostly kind 2, and int32 / 1024 gives fractions that are
    // exact in binary.
    Value aVector()
    {
        static const char* units[] = {"[]", "[mV]", "[Hz]", "[km/s]", "[kg*m*s^-2]", "[ns^2]", "[%]", "[dC]"};
        double m;
        switch (pick(4)) {
        case 0:
            m = double(int8_t(rng_()));
            break;
        case 1:
            m = double(int32_t(rng_()));
            break;
        case 2:
            m = aDouble().number();
            break;
        default:
            m = double(int32_t(rng_())) / 1024.0;
            break;
        }
        return vector(m, units[pick(int(std::size(units)))]);
    }

    // 0 to 11 random bytes, so the empty string is covered as well.
    Value aString()
    {
        std::string s(size_t(pick(12)), '\0');
        for (char& c : s)
            c = char(rng_()); // NUL and bytes above 127 included
        return Value::makeString(s.data(), int(s.size()));
    }

    // An error whose message comes from a random string, so it may hold NUL bytes.
    Value anError()
    {
        const Value m = aString();
        return Value::makeError(int(int16_t(rng_())), m.chars(), m.size());
    }

    // minArgs is 0–3 and maxArgs adds 0–2 more, with one default per optional argument and a null
    // array when there is none. There are 0–3 constants. Defaults and constants recurse with depth
    // − 1.
    Value aFunction(int depth)
    {
        const int minArgs = pick(4);
        const int maxArgs = minArgs + pick(3);
        // The array has maxArgs − minArgs defaults; it is null when that count is 0.
        Value* defaults = maxArgs > minArgs ? new Value[size_t(maxArgs - minArgs)] : nullptr;
        for (int i = 0; i < maxArgs - minArgs; ++i)
            defaults[i] = any(depth - 1);
        // Pushes of random integers and a return: code the reader's
        // byte-code check accepts.
        const int codeLength = 2 + pick(7);
        auto* code = new int32_t[size_t(codeLength)];
        // Shifting a uint32 left by 8 drops its top 8 bits, so each word is 24 random bits over a
        // low byte of 4, the same low byte as 0x7FFFFF04 above.
        for (int i = 0; i + 1 < codeLength; ++i)
            code[i] = int32_t((rng_() << 8) | 4u);
        code[codeLength - 1] = 0x0000000A;
        const int constantCount = pick(4);
        Value* constants = constantCount ? new Value[size_t(constantCount)] : nullptr;
        for (int i = 0; i < constantCount; ++i)
            constants[i] = any(depth - 1);
        return Value::makeFunction(minArgs, maxArgs, defaults, code, codeLength, constants, constantCount);
    }

    // The only state: every choice draws from this engine, in call order.
    std::mt19937 rng_;
};

// True when compare() can judge the value: functions and errors with a
// message compare by identity, so a read-back copy never equals them.
bool comparable(const Value& v)
{
    if (v.tag() == Value::TagFunction || v.tag() == Value::TagError)
        return false;
    // List items are checked recursively, counting from 1.
    if (v.isList()) {
        for (int i = 1; i <= v.size(); ++i)
            if (!comparable(v.at(i)))
                return false;
    }
    // Only map values are checked; the keys are not.
    if (v.isMap()) {
        const kest::MapObject* m = kest::mapObject(v);
        for (int64_t i = 0; i < m->count; ++i)
            if (!comparable(m->pairs[i].value))
                return false;
    }
    return true;
}

// For each value: it must be written within 64 KiB, read back the same, use every byte, and give
// identical bytes when written again. compare() must also find it equal when comparable.
TEST(ValueBinary, GeneratedValuesRoundTrip)
{
    // The seed is a fixed number; the values it yields are fixed by mt19937.
    Generator gen(20240611);
    int compared = 0;
    for (int n = 0; n < 3000; ++n) {
        // The depth cycles through 0–4, which bounds the nesting.
        const Value v = gen.any(n % 5);
        bool good = false;
        const Bytes bytes = binfix::encode(v, 1 << 16, &good);
        ASSERT_TRUE(good) << n;
        Input in(bytes);
        const Value r = in.read();
        std::string why;
        ASSERT_TRUE(binfix::same(v, r, &why)) << n << ": " << why << " in " << binfix::hex(bytes);
        ASSERT_TRUE(in.stream().isGood()) << n;
        ASSERT_EQ(in.left(), 0) << n;
        // Writing what was read gives the same bytes.
        ASSERT_EQ(binfix::encode(r), bytes) << n;
        // Errors and functions are skipped here; same() has already checked them.
        if (comparable(v)) {
            EXPECT_EQ(Value::compare(v, r), 0) << n;
            ++compared;
        }
    }
    // Makes sure compare() ran on at least one value, so the check cannot pass trivially.
    EXPECT_GT(compared, 0);
}

// Five records written one after another must read back in order, each read using exactly its own
// bytes.
TEST(ValueBinary, RecordsFollowEachOtherInOneStream)
{
    const Value values[] = {i32(1), str("two"), list({num(3.5)}), Value::makeError(4, "four"), Value()};
    Bytes all;
    for (const Value& v : values) {
        const Bytes b = binfix::encode(v);
        all.insert(all.end(), b.begin(), b.end());
    }
    Input in(all);
    for (const Value& v : values) {
        std::string why;
        EXPECT_TRUE(binfix::same(v, in.read(), &why)) << why;
    }
    EXPECT_EQ(in.left(), 0);
    // A read past the last record gives null with end of input set.
    EXPECT_TRUE(in.read().isNull());
    EXPECT_TRUE(in.eof());
}

} // namespace
