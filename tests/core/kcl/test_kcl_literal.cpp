// The literal form read through Kcl_Compiler::parseLiteral and
// Kcl_Parser::parseLiteralText: values, errors with their positions, the
// nesting bound, reuse after failures, and robustness on cut fixtures.
#include "KclTestSupport.h"

#include "core/kcl/Kcl_Compiler.h"
#include "core/kcl/Kcl_Parser.h"
#include "core/io/String_Stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

using kcltest::literalOutcome;

// Concatenates n copies of s, reserving the full length first. n of zero gives an empty string.
std::string repeat(const std::string& s, int n)
{
    std::string out;
    out.reserve(s.size() * size_t(n));
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

TEST(KclLiteral, Values)
{
    // Each text with the form describe prints for its value: a kind prefix such as i32:, i48:,
    // f64:, vec: or str:, then the value. The rows show which kind each spelling produces: "5.0"
    // and "1e3" give i32, "3000000000" gives i48, "1e15" gives f64.
    const struct {
        const char* text;
        const char* value;
    } cases[] = {
        {"[1, 2, 3]", "[i32:1,i32:2,i32:3]"},
        {"[]", "[]"},
        {"{}", "{}"},
        {"[[[]], {}]", "[[[]],{}]"},
        {"5", "i32:5"},
        {"5.0", "i32:5"},
        {"1e3", "i32:1000"},
        {"0x1F", "i32:31"},
        {".5", "f64:0.5"},
        {"007", "i32:7"},
        {"3000000000", "i48:3000000000"},
        {"1e15", "f64:1000000000000000"},
        {"2.5[mV]", "vec:2.5[mV]"},
        {"5[]", "i32:5"},
        // A sign makes a double of any number and keeps a vector's unit.
        {"-5", "f64:-5"},
        {"- 5", "f64:-5"},
        {"-0", "f64:-0"},
        {"-0x10", "f64:-16"},
        {"-2.5", "f64:-2.5"},
        {"-3000000000", "f64:-3000000000"},
        {"-5[mV]", "vec:-5[mV]"},
        {"-5[]", "f64:-5"},
        {"+5", "i32:5"},
        {"+2.5", "f64:2.5"},
        {"+5[mV]", "vec:5[mV]"},
        {"\"a\\tb\"", "str:\"a\\tb\""},
        {"\"\"", "str:\"\""},
        {"\"Gr\xC3\xBC\xC3\x9F"
         "e\"",
         "str:\"Gr\\xC3\\xBC\\xC3\\x9Fe\""},
        {"null", "null"},
        {"true", "true"},
        {"false", "false"},
        {"{\"a\": 1, \"b\": [true, null]}", "{\"a\":i32:1,\"b\":[true,null]}"},
        {"{\"b\": 1, \"a\": 2}", "{\"a\":i32:2,\"b\":i32:1}"},
        // A later key wins; a null value drops the key.
        {"{\"a\": 1, \"a\": 2}", "{\"a\":i32:2}"},
        {"{\"a\": 1, \"a\": null}", "{}"},
        {"{\"a\": null}", "{}"},
        {"[null, {\"x\": null}]", "[null,{}]"},
        // Typed maps stay plain maps in the literal form.
        {"{\"#t\": 1, \"#v\": \"AAAAAAAAAAA=\"}", "{\"#t\":i32:1,\"#v\":str:\"AAAAAAAAAAA=\"}"},
        {"{\"#t\": 2, \"#v\": {\"c\": 64}}", "{\"#t\":i32:2,\"#v\":{\"c\":i32:64}}"},
        {"5 // five", "i32:5"},
        {"// head\n[1, // one\n 2]\n// tail", "[i32:1,i32:2]"},
        {"\r\n  42  \r\n", "i32:42"},
        {"{\"k\": {\"n\": -1}}", "{\"k\":{\"n\":f64:-1}}"},
    };
    // One compiler serves every row, so a value does not depend on the texts read before it.
    kest::Kcl_Compiler compiler;
    for (const auto& c : cases)
        EXPECT_EQ(literalOutcome(compiler, c.text), c.value) << "text: " << c.text;
}

TEST(KclLiteral, ErrorsWithTheirPositions)
{
    // Failures print as "line:column message". Texts with no literal at the start report 0:0.
    // Otherwise the position is the offending token's: in "5 6" the second value starts at column
    // 3.
    const struct {
        std::string text;
        const char* error;
    } cases[] = {
        // Texts that do not begin with a literal.
        {"", "0:0 Expected literal value"},
        {"  \n\t ", "0:0 Expected literal value"},
        {"// nothing", "0:0 Expected literal value"},
        {"]", "0:0 Expected literal value"},
        {"NULL", "0:0 Expected literal value"},
        {"True", "0:0 Expected literal value"},
        {"x", "0:0 Expected literal value"},
        {"`a.b`", "0:0 Expected literal value"},
        // Something after the literal.
        {"5 6", "1:3 Unexpected 'value'"},
        {"[1] x", "1:5 Unexpected 'symbol'"},
        {"5,", "1:2 Unexpected ','"},
        {"{}\n\n  if", "3:3 Unexpected 'if'"},
        // Lists.
        {"[1, 2, ]", "1:8 Expected literal value"},
        {"[1,\n]", "2:1 Expected literal value"},
        {"[1, 2", "1:5 Expected ']', found 'EOF'"},
        {"[1 2]", "1:4 Expected ']', found 'value'"},
        {"[,1]", "1:2 Expected ']', found ','"},
        {"[a.b]", "1:2 Expected ']', found 'symbol'"},
        // Maps.
        {"{\"a\": 1,}", "1:9 Expected string"},
        {"{\"a\": 1, }", "1:10 Expected string"},
        {"{1: 2}", "1:2 Expected string"},
        {"{\"a\": 1, -5: 2}", "1:10 Expected string"},
        {"{[\"a\"]: 1}", "1:2 Expected string"},
        {"{\"a\" 1}", "1:6 Expected ':', found 'value'"},
        {"{\"a\"}", "1:5 Expected ':', found '}'"},
        {"{\"a\":}", "1:6 Expected literal value"},
        {"{\"a\": 1 \"b\": 2}", "1:9 Expected '}', found 'value'"},
        {"{a: 1}", "1:2 Expected '}', found 'symbol'"},
        // Signs.
        {"-\"a\"", "1:2 Expected number"},
        {"+null", "1:2 Expected number"},
        {"- true", "1:3 Expected number"},
        {"-x", "1:2 Expected 'value', found 'symbol'"},
        {"-", "1:1 Expected 'value', found 'EOF'"},
        {"--5", "1:2 Expected 'value', found '-'"},
        {"-[1]", "1:2 Expected 'value', found '['"},
        // Token errors leave as parse errors with the token's position.
        {"\"abc", "1:1 Unterminated string"},
        {"[\n  \"abc\n]", "2:3 Unterminated string"},
        {"\"a\\qb\"", "1:4 Invalid escape sequence"},
        {"[1, 5x]", "1:5 Invalid number"},
        {"\t5x", "1:5 Invalid number"},
        {"{\"a\": #t}", "1:7 Unrecognized token"},
        {std::string(63, '1'), "1:1 Invalid number"},
    };
    // One compiler for the whole table: each failure leaves it fit for the
    // next text.
    kest::Kcl_Compiler compiler;
    for (const auto& c : cases) {
        EXPECT_EQ(literalOutcome(compiler, c.text), c.error) << "text: " << c.text;
        // A valid text read after each failure must still give its value, so a failed parse leaves
        // nothing behind for the next call.
        EXPECT_EQ(literalOutcome(compiler, "{\"ok\": [1]}"), "{\"ok\":[i32:1]}") << "after: " << c.text;
    }
}

TEST(KclLiteral, TokenErrorsBecomeParseErrorsOfTheSameLength)
{
    kest::Kcl_Compiler compiler;
    // Each text holds a bad token at its first byte: an unterminated string, a malformed number,
    // characters no token accepts.
    for (const char* text : {"\"abc", "5x", "ab$c", "``", "#"}) {
        try {
            // The length is passed explicitly. parseLiteral takes a pointer and a byte count.
            compiler.parseLiteral(text, int(std::strlen(text)));
            ADD_FAILURE() << text;
        } catch (const kest::Parse_Error& e) {
            // The error's length equals its message length and is above zero, and the position is
            // the bad token's, 1:1.
            EXPECT_EQ(e.length(), std::strlen(e.what())) << text;
            EXPECT_GT(e.length(), 0u) << text;
            EXPECT_EQ(e.position(), (kest::Text_Position{1, 1})) << text;
        }
    }
}

TEST(KclLiteral, TextIsReadInPlaceWithoutTerminator)
{
    kest::Kcl_Compiler compiler;
    // No NUL follows the bytes, so only the count passed stops the reader at "[1]" before the
    // trailing 'x' and 'y'.
    const char buffer[] = {'[', '1', ']', 'x', 'y'};
    EXPECT_EQ(kcltest::describe(compiler.parseLiteral(buffer, 3)), "[i32:1]");
    try {
        // A null pointer with a nonzero count gives the same outcome as an empty text: "Expected
        // literal value" at 0:0.
        compiler.parseLiteral(nullptr, 5);
        ADD_FAILURE();
    } catch (const kest::Parse_Error& e) {
        EXPECT_STREQ(e.what(), "Expected literal value");
        EXPECT_EQ(e.position(), (kest::Text_Position{0, 0}));
    }
}

TEST(KclLiteral, ParseLiteralTextGivesTheNodeAndDetaches)
{
    kest::Kcl_Parser parser;
    const std::string text = "// list\n  [1, \"a\"]";
    std::unique_ptr<kest::String_Stream> stream(kest::String_Stream::open(text.data(), int(text.size())));
    std::unique_ptr<kest::Ast_Literal> literal(parser.parseLiteralText(*stream));
    ASSERT_TRUE(literal);
    EXPECT_EQ(literal->position(), (kest::Text_Position{2, 3}));
    EXPECT_EQ(kcltest::describe(literal->value()), "[i32:1,str:\"a\"]");
    // Detached: the parser sees no stream any more.
    EXPECT_EQ(kcltest::describe(parser.nextToken()), "EOF@1:1");

    const std::string symbol = "x";
    std::unique_ptr<kest::String_Stream> s2(kest::String_Stream::open(symbol.data(), 1));
    // A text that does not start a literal gives a null node, not an exception. The parser still
    // ends detached.
    EXPECT_EQ(parser.parseLiteralText(*s2), nullptr);
    EXPECT_EQ(kcltest::describe(parser.nextToken()), "EOF@1:1");

    const std::string bad = "[1, 5x]";
    std::unique_ptr<kest::String_Stream> s3(kest::String_Stream::open(bad.data(), int(bad.size())));
    // A token error in the middle of the list throws, and the stream is let go on that path too.
    EXPECT_THROW(parser.parseLiteralText(*s3), kest::Parse_Error);
    EXPECT_EQ(kcltest::describe(parser.nextToken()), "EOF@1:1");
}

TEST(KclLiteral, NestingIsBounded)
{
    const std::string mapOpen = "{\"a\": ";
    const struct {
        std::string text;
        std::string outcome;
    } cases[] = {
        {repeat("[", 256) + repeat("]", 256), repeat("[", 256) + repeat("]", 256)},
        {repeat("[", 257) + repeat("]", 257), "1:257 Nesting too deep"},
        {repeat("[", 100000), "1:257 Nesting too deep"},
        {repeat("{", 100000), "1:257 Nesting too deep"},
        {repeat("[\n", 300), "257:1 Nesting too deep"},
        {repeat(mapOpen, 256) + "1" + repeat("}", 256), repeat("{\"a\":", 256) + "i32:1" + repeat("}", 256)},
        {repeat(mapOpen, 257) + "1" + repeat("}", 257), "1:" + std::to_string(256 * 6 + 1) + " Nesting too deep"},
        {repeat("[" + mapOpen, 128) + "1" + repeat("}]", 128), repeat("[{\"a\":", 128) + "i32:1" + repeat("}]", 128)},
        {repeat("[" + mapOpen, 129) + "1" + repeat("}]", 129),
         "1:" + std::to_string(128 * 7 + 1) + " Nesting too deep"},
    };
    // The 100000-opener texts stop at the 257th opener with the same error, whatever follows it.
    kest::Kcl_Compiler compiler;
    for (const auto& c : cases) {
        EXPECT_EQ(literalOutcome(compiler, c.text), c.outcome) << c.text.substr(0, 40);
        // The count starts again from nothing on the next text.
        EXPECT_EQ(literalOutcome(compiler, cases[0].text), cases[0].outcome);
    }
    // A deep value is still an ordinary value.
    const kest::Value deep = compiler.parseLiteral(cases[0].text.data(), int(cases[0].text.size()));
    // A clone of the deepest allowed value compares equal to it.
    EXPECT_EQ(kest::Value::compare(deep.clone(), deep), 0);
}

// Literal fixtures and JSON fixtures, joined into one list for the robustness tests.
std::vector<std::string> fixtureFiles()
{
    std::vector<std::string> files = kcltest::sourceFiles("tests/data/kcl/literal", ".kcl");
    for (const std::string& f : kcltest::sourceFiles("tests/data/json", ".json"))
        files.push_back(f);
    return files;
}

TEST(KclLiteral, FixturesExist)
{
    // The robustness tests below run over these folders.
    EXPECT_FALSE(kcltest::sourceFiles("tests/data/kcl/literal", ".kcl").empty());
    EXPECT_FALSE(kcltest::sourceFiles("tests/data/json", ".json").empty());
}

TEST(KclLiteral, EveryCutOfEveryFixtureGivesAValueOrAParseError)
{
    kest::Kcl_Compiler compiler;
    for (const std::string& file : fixtureFiles()) {
        const std::string text = kcltest::readFile(file);
        // n runs from 0 to the full size inclusive, so the empty text and the whole file are both
        // cut points.
        for (size_t n = 0; n <= text.size(); ++n) {
            const std::string result = literalOutcome(compiler, text.substr(0, n));
            // literalOutcome names the class of anything but a Parse_Error.
            const bool escaped = result.rfind("Token_Error", 0) == 0 || result.rfind("Stream_Error", 0) == 0 ||
                                 result.rfind("Stack_Error", 0) == 0;
            EXPECT_FALSE(escaped) << file << " cut at " << n << ": " << result;
        }
    }
}

TEST(KclLiteral, ByteByByteReadingGivesTheSameResults)
{
    kest::Kcl_Compiler compiler;
    kest::Kcl_Parser parser;
    for (const std::string& file : fixtureFiles()) {
        const std::string text = kcltest::readFile(file);
        const std::string whole = literalOutcome(compiler, text);
        // Reading in steps of 1 and 7 bytes must give exactly what reading the whole text at once
        // gives, error positions included.
        for (int step : {1, 7}) {
            kcltest::Trickle_Stream stream(text, step);
            std::string trickled;
            try {
                std::unique_ptr<kest::Ast_Literal> literal(parser.parseLiteralText(stream));
                // A null node becomes the text literalOutcome gives for a non-literal, so the two
                // results can be compared as strings.
                trickled = literal ? kcltest::describe(literal->value()) : "0:0 Expected literal value";
            } catch (const kest::Parse_Error& e) {
                // Same "line:column message" form as literalOutcome's.
                trickled =
                    std::to_string(e.position().line) + ":" + std::to_string(e.position().column) + " " + e.what();
            }
            EXPECT_EQ(trickled, whole) << file << " step " << step;
        }
    }
}

} // namespace

namespace {

// Map literals give the map that inserting their entries one after the
// other with Value::set gives: generated texts with repeated keys, null
// values between them, keys that differ only after a NUL (the same key to
// a map) and maps larger than the small-map path.
TEST(KclLiteral, MapsMatchInsertionOneByOne)
{
    // A fixed seed makes every run produce the same texts, so a failing text can be replayed. The
    // update wraps modulo 2^32 through uint32_t arithmetic.
    uint32_t seed = 2024;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        // Drops the low 8 bits and returns a number in [0, n). n must not be zero.
        return (seed >> 8) % n;
    };
    // Each key as the literal writes it and as the bytes it stands for.
    const struct {
        std::string text, bytes;
    } keys[] = {
        {"a", "a"},
        {"b", "b"},
        {"ab", "ab"},
        {"ba", "ba"},
        {"key", "key"},
        {"Key", "Key"},
        {"\\t", "\t"},
        {std::string("x\0y", 3), std::string("x\0y", 3)},
        {std::string("x\0z", 3), std::string("x\0z", 3)},
        {"zz", "zz"},
        {"m1", "m1"},
        {"m2", "m2"},
        {"long key text", "long key text"},
        {"", ""},
        {"k", "k"},
    };
    kest::Kcl_Compiler compiler;
    for (int round = 0; round < 300; ++round) {
        // The first 200 rounds have 0 to 11 entries. The last 100 have up to 79, which with the
        // "k" keys makes maps large.
        const int entries = int(next(round < 200 ? 12 : 80));
        std::string text = "{";
        kest::Value expected = kest::Value::makeMap();
        for (int i = 0; i < entries; ++i) {
            const auto& key = keys[next(uint32_t(std::size(keys)))];
            // "k" stands for many distinct keys, so that maps grow large.
            const std::string suffix = key.text == "k" ? std::to_string(next(60)) : "";
            // A kind of 0, about one entry in four, writes null. The expected map gets a null
            // Value at the same point, so both sides drop or keep the key alike.
            const int kind = int(next(4));
            const int number = int(next(1000));
            // The literal gets the key as written (the escaped "\\t"). The expected map gets the
            // bytes it stands for (a tab).
            text += (i ? ", \"" : "\"") + key.text + suffix + "\": " + (kind == 0 ? "null" : std::to_string(number));
            const std::string bytes = key.bytes + suffix;
            expected.set(kest::Value::makeString(bytes.data(), int(bytes.size())),
                         kind == 0 ? kest::Value() : kest::Value(int32_t(number)), true);
        }
        text += "}";
        EXPECT_EQ(literalOutcome(compiler, text), kcltest::describe(expected)) << text;
    }
}

// The numbers 7i mod 10007 jump around (i = 1430 gives 3), so a reordered or dropped element
// changes the text.
TEST(KclLiteral, LongListsKeepTheirOrder)
{
    std::string text = "[";
    std::string expected = "[";
    for (int i = 0; i < 10000; ++i) {
        text += (i ? "," : "") + std::to_string(i * 7 % 10007);
        expected += (i ? ",i32:" : "i32:") + std::to_string(i * 7 % 10007);
    }
    kest::Kcl_Compiler compiler;
    EXPECT_EQ(literalOutcome(compiler, text + "]"), expected + "]");
    // The count covers text plus the closing ']', and the temporary string lives until
    // parseLiteral returns.
    const kest::Value list = compiler.parseLiteral((text + "]").data(), int(text.size() + 1));
    EXPECT_EQ(list.size(), 10000);
    // at(10000) gives the element written for i = 9999, so at counts from 1 and this reads the
    // last element.
    EXPECT_EQ(kcltest::describe(list.at(10000)), "i32:" + std::to_string(9999 * 7 % 10007));
}

} // namespace
