// The Kcl tokenizer: characters, positions, the scanners and their errors,
// the token stack and the lookahead operations.
#include "KclTestSupport.h"

#include "core/kcl/Kcl_Compiler.h"
#include "core/kcl/Kcl_Lexicon.h"
#include "core/kcl/Kcl_Parser.h"
#include "core/io/String_Stream.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using kcltest::describe;
using kest::Kcl_Parser;
using kest::Token;

// Scans the whole text with a fresh parser and joins each token's description with single spaces,
// so a case can state its expected token sequence, including the final EOF, as one string. A
// scanning error is not caught here, so texts that may fail go through scanError first.
std::string tokensOf(const std::string& text)
{
    Kcl_Parser parser;
    // The stream is held by unique_ptr and lives until the helper returns, after every token has
    // been scanned; its length is passed as int.
    std::unique_ptr<kest::String_Stream> stream(kest::String_Stream::open(text.data(), int(text.size())));
    std::string out;
    for (const Token& t : kcltest::scanAll(parser, *stream))
        out += (out.empty() ? "" : " ") + describe(t);
    return out;
}

// "Class message line:column" of the first error scanning the text raises,
// or "no error".
std::string scanError(const std::string& text)
{
    Kcl_Parser parser;
    std::unique_ptr<kest::String_Stream> stream(kest::String_Stream::open(text.data(), int(text.size())));
    try {
        kcltest::scanAll(parser, *stream);
    } catch (const kest::Token_Error& e) {
        // Token_Error is caught first because only it reports a position. The text is joined as
        // "Token_Error message line:column", which is what the error tables spell out.
        return std::string("Token_Error ") + e.what() + " " + std::to_string(e.position().line) + ":" +
               std::to_string(e.position().column);
    } catch (const kest::Kest_Exception& e) {
        // Any other library exception yields "other" plus its message, so a case expecting a
        // Token_Error fails visibly. Exceptions outside Kest_Exception propagate out of the test.
        return std::string("other ") + e.what();
    }
    return "no error";
}

// Positions are 1-based line:column. EOF carries the position of the last character read: "a/b"
// ends at 1:3, an empty text at 1:0, and "5\n" at 2:0. Keywords match in lower case only, so
// "end.x" is a path. An exponent or a ".0" fraction that gives a whole number still yields i32,
// and "3000000000" becomes i48. "-0" is a minus followed by 0, and empty units "5[]" leave a plain
// i32.
TEST(KclScanner, TokenSequencesAndPositions)
{
    const struct {
        const char* text;
        const char* tokens;
    } cases[] = {
        {"a/b", "sym:a@1:1 /@1:2 sym:b@1:3 EOF@1:3"},
        {"a//b", "sym:a@1:1 EOF@1:4"},
        {"a /", "sym:a@1:1 /@1:3 EOF@1:3"},
        {"/", "/@1:1 EOF@1:1"},
        {"a<=b", "sym:a@1:1 <=@1:2 sym:b@1:4 EOF@1:4"},
        {"a< =b", "sym:a@1:1 <@1:2 =@1:4 sym:b@1:5 EOF@1:5"},
        {"x:=1", "sym:x@1:1 :=@1:2 i32:1@1:4 EOF@1:4"},
        {"x: =1", "sym:x@1:1 :@1:2 =@1:4 i32:1@1:5 EOF@1:5"},
        {"<<>>", "<<@1:1 >>@1:3 EOF@1:4"},
        {"(-5)", "(@1:1 -@1:2 i32:5@1:3 )@1:4 EOF@1:4"},
        {"[1,-2]", "[@1:1 i32:1@1:2 ,@1:3 -@1:4 i32:2@1:5 ]@1:6 EOF@1:6"},
        {"If Null if null", "sym:If@1:1 sym:Null@1:4 if@1:9 null@1:12 EOF@1:15"},
        {"END True false", "sym:END@1:1 sym:True@1:5 false@1:10 EOF@1:14"},
        {"ifx end.x true_", "sym:ifx@1:1 path:end.x@1:5 sym:true_@1:11 EOF@1:15"},
        {"a.b c'D x_1", "path:a.b@1:1 path:c'D@1:5 sym:x_1@1:9 EOF@1:11"},
        {"`a.b` `x`", "path:a.b@1:1 path:x@1:7 EOF@1:9"},
        {"`a<b>.c`", "path:a<b>.c@1:1 EOF@1:8"},
        {"\tx", "sym:x@1:5 EOF@1:5"},
        {"a\r\nb", "sym:a@1:1 sym:b@2:1 EOF@2:1"},
        {"\"a\rb\"", "str:\"ab\"@1:1 EOF@1:4"},
        {"5 // five\n6", "i32:5@1:1 i32:6@2:1 EOF@2:1"},
        {"5 // five", "i32:5@1:1 EOF@1:9"},
        {"// only", "EOF@1:7"},
        {"", "EOF@1:0"},
        {"5\n", "i32:5@1:1 EOF@2:0"},
        {"1e5 1E+2 2e-1", "i32:100000@1:1 i32:100@1:5 f64:0.20000000000000001@1:10 EOF@1:13"},
        {"0x1F 0Xff 007 .5 5.0", "i32:31@1:1 i32:255@1:6 i32:7@1:11 f64:0.5@1:15 i32:5@1:18 EOF@1:20"},
        {"3000000000 1e15 -0", "i48:3000000000@1:1 f64:1000000000000000@1:12 -@1:17 i32:0@1:18 EOF@1:18"},
        {"5[V] 1.5e-3[ms] 5[]", "vec:5[V]@1:1 vec:0.0015[ms]@1:6 i32:5@1:17 EOF@1:19"},
        {"0x10[Hz],", "vec:16[Hz]@1:1 ,@1:9 EOF@1:9"},
        {"\"\\a\\b\\f\\n\\r\\t\\v\\\"\\\\\"", "str:\"\\a\\b\\f\\n\\r\\t\\v\\\"\\\\\"@1:1 EOF@1:20"},
        {"\"Gr\xC3\xBC\xC3\x9F"
         "e\"",
         "str:\"Gr\\xC3\\xBC\\xC3\\x9Fe\"@1:1 EOF@1:9"},
        {"\"//\" `a.b`//c", "str:\"//\"@1:1 path:a.b@1:6 EOF@1:13"},
        {"{\"a\":[]}", "{@1:1 str:\"a\"@1:2 :@1:5 [@1:6 ]@1:7 }@1:8 EOF@1:8"},
    };
    // The text is streamed into the failure message so that a failing row can be identified.
    for (const auto& c : cases)
        EXPECT_EQ(tokensOf(c.text), c.tokens) << "text: " << c.text;
}

// Relies on tokenName giving the exact spelling the scanner matches for every type up to
// kLastMatchedToken. Each spelling is checked on its own, padded by spaces (start 1:2, EOF at
// size+2), followed directly by another token, and through lookupToken.
TEST(KclScanner, EveryKeywordAndOperatorScansToItsType)
{
    for (int type = 0; type <= kest::kLastMatchedToken; ++type) {
        const std::string name = kest::tokenName(type);
        EXPECT_EQ(tokensOf(name), name + "@1:1 EOF@1:" + std::to_string(name.size())) << name;
        // Followed by white space and by the start of another token.
        EXPECT_EQ(tokensOf(" " + name + " "), name + "@1:2 EOF@1:" + std::to_string(name.size() + 2)) << name;
        // A digit placed right after a keyword would extend it into a longer symbol, such as
        // "if1", so words get a space before the 1 while operators take the digit directly.
        const bool word = name[0] >= 'a' && name[0] <= 'z';
        const std::string next = word ? " 1" : "1";
        // The prefix length is the name plus the four characters of "@1:1"; for "+=" that is six
        // characters, "+=@1:1". Only the first token's end and position are checked.
        EXPECT_EQ(tokensOf(name + next).substr(0, name.size() + 4), name + "@1:1") << name;
        EXPECT_EQ(kest::lookupToken(name.data(), int(name.size())), type) << name;
    }
    // Upper-case forms of keywords and the value words are no keywords.
    for (const char* text : {"Function", "RETURN", "eNd"})
        EXPECT_EQ(tokensOf(text).substr(0, 4), "sym:") << text;
    // lookupToken covers only the matched keywords and operators. "null" is not found even though
    // the scanner yields a null token for it, and neither are type names such as "value" or "EOF",
    // the spelling "==", or a keyword's prefix.
    EXPECT_EQ(kest::lookupToken("null", 4), kest::kNoToken);
    EXPECT_EQ(kest::lookupToken("==", 2), kest::kNoToken);
    EXPECT_EQ(kest::lookupToken("value", 5), kest::kNoToken);
    EXPECT_EQ(kest::lookupToken("EOF", 3), kest::kNoToken);
    EXPECT_EQ(kest::lookupToken("functio", 7), kest::kNoToken);
    EXPECT_EQ(kest::lookupToken("", 0), kest::kNoToken);
}

// Most errors report the token's start. An invalid escape instead reports the column of the
// character after the backslash: in "\"ab\\q\"" the q sits at 1:5, and after a leading TAB the q
// sits at 1:7. An unterminated string still reports the opening quote, even when the break comes
// right after a backslash.
TEST(KclScanner, TokenErrorsAndTheirPositions)
{
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"1e", "Invalid number 1:1"},
        {"1e+", "Invalid number 1:1"},
        {"1e+x", "Invalid number 1:1"},
        {"0x", "Invalid number 1:1"},
        {"0xG", "Invalid number 1:1"},
        {"0x1p3", "Invalid number 1:1"},
        {"5.", "Invalid number 1:1"},
        {"5.e3", "Invalid number 1:1"},
        {".", "Invalid number 1:1"},
        {"5x", "Invalid number 1:1"},
        {"x 5x", "Invalid number 1:3"},
        {"\t5x", "Invalid number 1:5"},
        {"a\n  5x", "Invalid number 2:3"},
        {"5\"", "Invalid number 1:1"},
        {"5_", "Invalid number 1:1"},
        {"5[V]x", "Invalid number 1:1"},
        {"5[xyz]", "Invalid number 1:1"},
        {"5[V)", "Unterminated units 1:1"},
        {"5[V", "Unterminated units 1:1"},
        {"5[V ]", "Unterminated units 1:1"},
        {"_x", "Unrecognized token 1:1"},
        {"#t", "Unrecognized token 1:1"},
        {"$add", "Unrecognized token 1:1"},
        {"a #t", "Unrecognized token 1:3"},
        {"|", "Unrecognized token 1:1"},
        {"~(", "Unrecognized token 1:1"},
        {"'a'", "Unrecognized token 1:1"},
        {"\\", "Unrecognized token 1:1"},
        {"@", "Unrecognized token 1:1"},
        {"\x01", "Unrecognized token 1:1"},
        {"\x7f", "Unrecognized token 1:1"},
        {"\xC3\xBC", "Unrecognized token 1:1"},
        {"ab$c", "Invalid symbol 1:1"},
        {"x ab#", "Invalid symbol 1:3"},
        {"a\"", "Invalid symbol 1:1"},
        {"a'b'c", "Invalid symbol 1:1"},
        {"x.1a", "Invalid symbol 1:1"},
        {"``", "Invalid path expression 1:1"},
        {"`1a`", "Invalid path expression 1:1"},
        {"`a b`", "Invalid path expression 1:1"},
        {"`a>`", "Invalid path expression 1:1"},
        {"`a\nb`", "Unterminated path expression 1:1"},
        {"x `abc", "Unterminated path expression 1:3"},
        {"\"abc", "Unterminated string 1:1"},
        {"x \"a\nb\"", "Unterminated string 1:3"},
        {"\"a\\", "Unterminated string 1:1"},
        {"\"a\\\nb\"", "Unterminated string 1:1"},
        {"\"ab\\q\"", "Invalid escape sequence 1:5"},
        {"\"\\u0041\"", "Invalid escape sequence 1:3"},
        {"\"\\/\"", "Invalid escape sequence 1:3"},
        {"\t\"\\q\"", "Invalid escape sequence 1:7"},
        {"\"a\\\tb\"", "Invalid escape sequence 1:4"},
        {"\n\n  \"\\x\"", "Invalid escape sequence 3:5"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(scanError(c.text), std::string("Token_Error ") + c.error) << "text: " << c.text;
    }
}

TEST(KclScanner, NulAndHighBytesAreUnrecognizedOutsideStrings)
{
    // The std::string length constructor keeps the embedded NUL, which is the third character and
    // therefore reported at column 3.
    EXPECT_EQ(scanError(std::string("a \0", 3)), "Token_Error Unrecognized token 1:3");
    EXPECT_EQ(scanError(std::string("\x80\x81\x82", 3)), "Token_Error Unrecognized token 1:1");
    // Inside a string every byte but LF, the quote and the backslash passes
    // as it stands (CR is dropped everywhere); TAB counts four columns.
    EXPECT_EQ(tokensOf(std::string("\"\0\x01\x7f\xff\"", 6)), "str:\"\\x00\\x01\\x7F\\xFF\"@1:1 EOF@1:6");
    // Builds every byte a string may hold as it stands, in ascending order, together with the
    // columns that run takes. CR is skipped because the reader drops it, and TAB adds four.
    std::string all;
    int columns = 0;
    for (int b = 0; b < 256; ++b) {
        if (b == '\n' || b == '"' || b == '\\' || b == '\r')
            continue;
        all += char(b);
        columns += b == '\t' ? 4 : 1;
    }
    // Uses one copy, two copies, and five x's in front of one copy. The column formula below
    // multiplies the per-copy count and adds the leftover plain bytes.
    for (const std::string& text : {all, all + all, std::string(5, 'x') + all}) {
        kest::Kcl_Compiler compiler;
        // The opening quote is column 1, the bytes follow, the closing quote comes next, the CR is
        // dropped, then the space, so the trailing 0 lands at columns + 4. With the five x's,
        // text.size() / all.size() is 1 and the remainder is 5. The extra 0 makes literalOutcome
        // report an unexpected value at that column.
        const std::string quoted = "\"" + text + "\"\r 0";
        EXPECT_EQ(kcltest::literalOutcome(compiler, quoted),
                  "1:" + std::to_string(columns * int(text.size() / all.size()) + int(text.size() % all.size()) + 4) +
                      " Unexpected 'value'");
        // Without the trailing value the literal is exactly the string, which shows that every
        // byte came through unchanged.
        EXPECT_EQ(kcltest::literalOutcome(compiler, "\"" + text + "\"\r"),
                  describe(kest::Value::makeString(text.data(), int(text.size()))));
    }
}

TEST(KclScanner, LengthLimits)
{
    // Wraps a body in double quotes to make a string literal.
    const auto quoted = [](const std::string& s) { return "\"" + s + "\""; };
    const std::string x1023(1023, 'x');
    const struct {
        std::string text;
        std::string outcome; // a token description prefix or "Token_Error ..."
    } cases[] = {
        // Strings: far longer than the other tokens (their limit is
        // StringTokensUpToTheLimit's).
        {quoted(x1023), "str:\"" + x1023 + "\"@1:1"},
        {quoted(std::string(1024, 'x')), "str:\"" + std::string(1024, 'x') + "\"@1:1"},
        {quoted(std::string(1023, 'x') + "\\n"), "str:\"" + std::string(1023, 'x') + "\\n\"@1:1"},
        {quoted(std::string(100000, 'x') + "\\n"), "str:\"" + std::string(100000, 'x') + "\\n\"@1:1"},
        // Symbols: read up to 1024 characters, then the key syntax (255) decides.
        {std::string(255, 'a'), "sym:" + std::string(255, 'a') + "@1:1"},
        {std::string(256, 'a'), "Token_Error Invalid symbol 1:1"},
        {std::string(1024, 'a'), "Token_Error Invalid symbol 1:1"},
        {std::string(1025, 'a'), "Token_Error Symbol too long 1:1"},
        {"x " + std::string(1025, 'a'), "Token_Error Symbol too long 1:3"},
        // Backquoted paths: at most 1023 characters.
        {"`" + std::string(255, 'a') + "`", "path:" + std::string(255, 'a') + "@1:1"},
        {"`" + std::string(1023, 'a') + "`", "Token_Error Invalid path expression 1:1"},
        {"`" + std::string(1024, 'a') + "`", "Token_Error Path expression too long 1:1"},
        // Numbers: 62 characters for the number reader, 1023 for the buffer
        // (the closing "]" of a unit may be the 1024th).
        {std::string(61, '0') + "1", "i32:1@1:1"},
        {std::string(62, '0') + "1", "Token_Error Invalid number 1:1"},
        {std::string(1023, '1'), "Token_Error Invalid number 1:1"},
        {std::string(1024, '1'), "Token_Error Exceeded number length 1:1"},
        {"1[" + std::string(1021, 'm') + "]", "Token_Error Invalid number 1:1"},
        {"1[" + std::string(1022, 'm') + "]", "Token_Error Exceeded number length 1:1"},
        // Unrecognised runs: at most 1023 characters.
        {std::string(1023, '#'), "Token_Error Unrecognized token 1:1"},
        {std::string(1024, '#'), "Token_Error Token size exceeded 1:1"},
    };
    // A text that scans without error is compared by the prefix of its first token's description;
    // otherwise the full error string must match. The text's size stands in for the text in
    // failure messages because the texts are too long to print.
    for (const auto& c : cases) {
        const std::string error = scanError(c.text);
        if (error == "no error")
            EXPECT_EQ(tokensOf(c.text).substr(0, c.outcome.size()), c.outcome) << c.text.size();
        else
            EXPECT_EQ(error, c.outcome) << c.text.size();
    }
}

TEST(KclScanner, CharacterClasses)
{
    // The set of delimiters leaves out '"', '\'', '_', '#' and '$'. That is why "a\"" and "ab$c"
    // are read as one invalid symbol instead of ending the symbol early.
    const std::string delimiters = "\t\n\r `!%&()*+,-./:;<=>?[]^{}";
    for (int c = 0; c < 256; ++c) {
        const bool white = c == '\t' || c == '\n' || c == '\r' || c == ' ';
        EXPECT_EQ(kest::isWhiteSpace(c), white) << c;
        EXPECT_EQ(kest::isDelimiter(c), delimiters.find(char(c)) != std::string::npos) << c;
    }
    // The end-of-input sentinel belongs to neither class, so scanners that stop on a delimiter or
    // on white space must test for the end separately.
    EXPECT_FALSE(kest::isDelimiter(Kcl_Parser::kEndOfInput));
    EXPECT_FALSE(kest::isWhiteSpace(Kcl_Parser::kEndOfInput));
}

// Derives the expected precedence from each type's spelling, where 0 means the type is not binary
// and "^" binds tightest at 5. "-" is both binary (level 3) and unary, "=" is a comparison at
// level 2, and ":=" is one of the six assignment forms.
TEST(KclScanner, OperatorClassesAndLevels)
{
    for (int type = 0; type < kest::kTokenTypeCount; ++type) {
        const std::string name = kest::tokenName(type);
        int level = 0;
        if (name == "and" || name == "or" || name == "xor" || name == "in")
            level = 1;
        else if (name == "=" || name == "!=" || name == "<" || name == "<=" || name == ">" || name == ">=")
            level = 2;
        else if (name == "+" || name == "-" || name == "&")
            level = 3;
        else if (name == "*" || name == "/" || name == "%")
            level = 4;
        else if (name == "^")
            level = 5;
        EXPECT_EQ(kest::binaryLevel(type), level) << name;
        EXPECT_EQ(kest::isBinaryOperator(type), level > 0) << name;
        EXPECT_EQ(kest::isUnaryOperator(type), name == "-" || name == "!") << name;
        const bool assign =
            name == ":=" || name == "+=" || name == "-=" || name == "*=" || name == "/=" || name == "&=";
        EXPECT_EQ(kest::isAssignOperator(type), assign) << name;
    }
}

// Line and column describe the position after each character is read. The CR of "\r\n" never
// reaches readChar, and a TAB adds a fixed four columns, so it moves from 2 to 6 rather than to a
// tab stop. At the end of input the position stays put.
TEST(KclScanner, CharactersLinesAndColumns)
{
    const std::string text = "a\tb\r\nc";
    std::unique_ptr<kest::String_Stream> stream(kest::String_Stream::open(text.data(), int(text.size())));
    Kcl_Parser parser;
    parser.reset(stream.get());
    const struct {
        int c, line, column; // after reading c
    } steps[] = {{'a', 1, 2}, {'\t', 1, 6}, {'b', 1, 7}, {'\n', 2, 1}, {'c', 2, 2}, {Kcl_Parser::kEndOfInput, 2, 2}};
    for (const auto& s : steps) {
        EXPECT_EQ(parser.readChar(), s.c);
        EXPECT_EQ(parser.line(), s.line);
        EXPECT_EQ(parser.column(), s.column);
    }
    // Pushed-back characters come back last in, first out, and leave the
    // position alone.
    for (int c : {'1', '2', '3', '4'})
        parser.unreadChar(c);
    // The unread buffer holds four characters, and a fifth push throws Stream_Error. The inner try
    // checks the message, then rethrows so that EXPECT_THROW still sees the exception's type. The
    // four held characters survive the failed push.
    EXPECT_THROW(
        {
            try {
                parser.unreadChar('5');
            } catch (const kest::Stream_Error& e) {
                EXPECT_STREQ(e.what(), "Tokenizer unread buffer exceeded");
                throw;
            }
        },
        kest::Stream_Error);
    // They come back in reverse order, and the column stays at 2, the value it had at the end of
    // input.
    for (int c : {'4', '3', '2', '1'}) {
        EXPECT_EQ(parser.readChar(), c);
        EXPECT_EQ(parser.column(), 2);
    }
    // Once the pushed characters are used up, reading falls through to the exhausted stream again.
    EXPECT_EQ(parser.readChar(), Kcl_Parser::kEndOfInput);
    // matchChar consumes only what matches.
    parser.unreadChar('y');
    parser.unreadChar('x');
    EXPECT_FALSE(parser.matchChar('y'));
    EXPECT_TRUE(parser.matchChar('x'));
    EXPECT_TRUE(parser.matchChar('y'));
    EXPECT_FALSE(parser.matchChar('y'));
}

TEST(KclScanner, TokenStack)
{
    const std::string text = "a b";
    std::unique_ptr<kest::String_Stream> stream(kest::String_Stream::open(text.data(), int(text.size())));
    Kcl_Parser parser;
    // Without a stream the parser sees only the end.
    EXPECT_EQ(describe(parser.nextToken()), "EOF@1:1");
    parser.reset(stream.get());
    const Token a = parser.nextToken();
    const Token b = parser.nextToken();
    // With nothing pushed back, nextPosition gives the reader's current position, 1:4 after "a b".
    // That differs from the 1:3 the EOF token carries later.
    EXPECT_EQ(parser.nextPosition(), (kest::Text_Position{1, 4}));
    parser.pushBack(b);
    // Once tokens are pushed back, nextPosition gives the position of the topmost one.
    EXPECT_EQ(parser.nextPosition(), (kest::Text_Position{1, 3}));
    parser.pushBack(a);
    // Any token can be pushed back, whatever its position; this third push fills the three slots.
    parser.pushBack(Token(kest::TokenComma, kest::Text_Position{7, 7}));
    EXPECT_EQ(parser.nextPosition(), (kest::Text_Position{7, 7}));
    // The fourth push throws Stack_Error and leaves the stack as it was, as the three pops that
    // follow show.
    try {
        parser.pushBack(a);
        ADD_FAILURE() << "a fourth token was taken";
    } catch (const kest::Stack_Error& e) {
        EXPECT_STREQ(e.what(), "stack is full");
    }
    // Pushed tokens come back last in, first out, and only then does scanning resume with EOF.
    EXPECT_EQ(describe(parser.nextToken()), ",@7:7");
    EXPECT_EQ(describe(parser.nextToken()), "sym:a@1:1");
    EXPECT_EQ(describe(parser.nextToken()), "sym:b@1:3");
    EXPECT_EQ(describe(parser.nextToken()), "EOF@1:3");

    // A stand-alone Token_Stack has the same capacity of three, and popping an empty one throws.
    kest::Token_Stack stack;
    EXPECT_EQ(stack.capacity(), 3);
    try {
        stack.pop();
        ADD_FAILURE() << "an empty stack gave a token";
    } catch (const kest::Stack_Error& e) {
        EXPECT_STREQ(e.what(), "stack is empty");
    }
}

TEST(KclScanner, LookaheadOperations)
{
    const std::string text = "a.b x += << ! 5 - end";
    std::unique_ptr<kest::String_Stream> stream(kest::String_Stream::open(text.data(), int(text.size())));
    Kcl_Parser parser;
    parser.reset(stream.get());
    // A path is no identifier: refused when identifiers are asked, and left.
    EXPECT_FALSE(parser.acceptSymbol(true));
    EXPECT_FALSE(parser.accept(kest::TokenValue));
    try {
        parser.expectIdentifier(true);
        ADD_FAILURE();
    } catch (const kest::Parse_Error& e) {
        EXPECT_STREQ(e.what(), "Expected 'identifier', found 'path'");
        EXPECT_EQ(e.position(), (kest::Text_Position{1, 1}));
    }
    // Again from the start, taking the path this time.
    std::unique_ptr<kest::String_Stream> again(kest::String_Stream::open(text.data(), int(text.size())));
    // A fresh stream is needed because reset starts scanning over from that stream's beginning.
    parser.reset(again.get());
    // With false, acceptSymbol takes paths as well; it returns something that tests true and
    // dereferences to the token.
    auto path = parser.acceptSymbol(false);
    ASSERT_TRUE(path);
    EXPECT_EQ(describe(*path), "path:a.b@1:1");
    EXPECT_EQ(describe(parser.expectIdentifier(true)), "sym:x@1:5");
    // "+=" belongs to neither the binary nor the unary class, and each failed accept leaves it in
    // place for acceptAssignOp.
    EXPECT_FALSE(parser.acceptBinaryOp());
    EXPECT_FALSE(parser.acceptUnaryOp());
    auto assign = parser.acceptAssignOp();
    ASSERT_TRUE(assign);
    EXPECT_EQ(describe(*assign), "+=@1:7");
    // "<<" is a token that no operator class takes.
    EXPECT_FALSE(parser.acceptBinaryOp());
    EXPECT_FALSE(parser.acceptAssignOp());
    EXPECT_FALSE(parser.acceptUnaryOp());
    // expect returns the matched token, here the shift that every operator accept refused.
    EXPECT_EQ(describe(parser.expect(kest::TokenShiftLeft)), "<<@1:10");
    EXPECT_FALSE(parser.acceptBinaryOp());
    EXPECT_EQ(describe(*parser.acceptUnaryOp()), "!@1:13");
    // The message names the expected type and the type found, and the position is that of the 5.
    // The failed expect does not leave the 5 to be read again, because the next accept sees "-".
    try {
        parser.expect(kest::TokenRightBracket);
        ADD_FAILURE();
    } catch (const kest::Parse_Error& e) {
        EXPECT_STREQ(e.what(), "Expected ']', found 'value'");
        EXPECT_EQ(e.position(), (kest::Text_Position{1, 15}));
    }
    EXPECT_EQ(describe(*parser.acceptBinaryOp()), "-@1:17");
    // When EOF is expected the message is only "Unexpected" plus the token found. The "end" is
    // gone afterwards, because the next call finds EOF.
    try {
        parser.expect(kest::TokenEOF);
        ADD_FAILURE();
    } catch (const kest::Parse_Error& e) {
        EXPECT_STREQ(e.what(), "Unexpected 'end'");
        EXPECT_EQ(e.position(), (kest::Text_Position{1, 19}));
    }
    try {
        // With false, the expected kind is named 'symbol' rather than 'identifier'.
        parser.expectIdentifier(false);
        ADD_FAILURE();
    } catch (const kest::Parse_Error& e) {
        EXPECT_STREQ(e.what(), "Expected 'symbol', found 'EOF'");
        EXPECT_EQ(e.position(), (kest::Text_Position{1, 21}));
    }
    // EOF can still be taken after the failed identifier request, at the column of the last
    // character, 21.
    EXPECT_EQ(describe(parser.expect(kest::TokenEOF)), "EOF@1:21");
}

// Resetting drops the pushed-back token, the unread character and the position. Afterwards a null
// stream yields EOF at 1:1, tokenStart reads 0:0, and a new stream starts from x at 1:1 with no
// leftover '[' or 'z'.
TEST(KclScanner, ResetClearsAllScanningState)
{
    Kcl_Parser parser;
    const std::string first = "\n\n  [abc";
    std::unique_ptr<kest::String_Stream> s1(kest::String_Stream::open(first.data(), int(first.size())));
    parser.reset(s1.get());
    const Token open = parser.nextToken();
    parser.pushBack(open);
    parser.unreadChar('z');
    parser.reset(nullptr);
    EXPECT_EQ(describe(parser.nextToken()), "EOF@1:1");
    EXPECT_EQ(parser.tokenStart(), (kest::Text_Position{0, 0}));
    const std::string second = "x";
    std::unique_ptr<kest::String_Stream> s2(kest::String_Stream::open(second.data(), int(second.size())));
    EXPECT_EQ(describe(kcltest::scanAll(parser, *s2).front()), "sym:x@1:1");
}

// Each way the stream can fail must reach the caller as a Stream_Error: a set failed state gets
// the message "input stream failed", while a thrown runtime error or Stream_Error keeps its own
// message.
TEST(KclScanner, StreamFailures)
{
    using kcltest::Trickle_Stream;
    const struct {
        Trickle_Stream::Failure failure;
        const char* message;
    } cases[] = {
        {Trickle_Stream::SetFailed, "input stream failed"},
        {Trickle_Stream::ThrowRuntime, "device unplugged"},
        {Trickle_Stream::ThrowStreamError, "stream gone"},
    };
    for (const auto& c : cases) {
        Trickle_Stream stream("abc def", 2, c.failure, 5);
        Kcl_Parser parser;
        parser.reset(&stream);
        // The first token is scanned whole before the failure shows; the failure only surfaces on
        // the next token.
        EXPECT_EQ(describe(parser.nextToken()), "sym:abc@1:1");
        try {
            parser.nextToken();
            ADD_FAILURE() << c.message;
        } catch (const kest::Stream_Error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        // The compiler's callers see the same Stream_Error, unconverted.
        Trickle_Stream literal("[1,2,3]", 3, c.failure, 4);
        try {
            // parseLiteralText returns an owned pointer, which is deleted if parsing ever
            // succeeds; the failure is recorded right after.
            delete parser.parseLiteralText(literal);
            ADD_FAILURE() << c.message;
        } catch (const kest::Stream_Error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

// The stream hands out the text step bytes at a time. Tokens and positions must match the
// whole-text scan, even with CRLF, comments, units and escapes split across pieces.
TEST(KclScanner, ChunkedReadingKeepsTokensAndPositions)
{
    const std::string text = "{\"name\": \"T3\",\t// device\r\n \"rates\": [1, 2.5, -3e2, 0x1F[Hz]],\n"
                             "  `a.b'Default`: true, \"x\\ty\": null} If /\n//end";
    const std::string whole = tokensOf(text);
    for (int step : {1, 2, 3, 5, 64}) {
        kcltest::Trickle_Stream stream(text, step);
        Kcl_Parser parser;
        std::string out;
        for (const Token& t : kcltest::scanAll(parser, stream))
            out += (out.empty() ? "" : " ") + describe(t);
        EXPECT_EQ(out, whole) << "step " << step;
        // The end is asked of the stream once, however often the scanners look.
        EXPECT_EQ(stream.reads(), int(text.size() + step - 1) / step + 1) << "step " << step;
    }
}

} // namespace

namespace {

// Numbers read by the scanner are the values the general number reader
// makes of the same text, whichever way the scanner takes to them.
TEST(KclScanner, NumbersAgreeWithTheNumberReader)
{
    // The fixed texts sit on both sides of the integer widths' limits, go past exact double
    // precision, and include exponent extremes, long fractions, and zero in several spellings.
    std::vector<std::string> texts = {
        "0",
        "00",
        "7",
        "2147483647",
        "2147483648",
        "4294967296",
        "140737488355327",
        "140737488355328",
        "9007199254740992",
        "9007199254740993",
        "18446744073709551616",
        "123456789012345678901234567890",
        "0.1",
        "0.5",
        "4.35",
        "1.5e-3",
        "2.5E+2",
        "1e22",
        "1e23",
        "1e-22",
        "1e-23",
        "9007199254740993e-5",
        "123.456e3",
        "0.000001",
        "1e0",
        "1e308",
        "1e309",
        "1e-400",
        "5.0",
        "1.0e1",
        "0.30000000000000004",
        "3.141592653589793",
        "2.718281828459045235360287",
        "1e00000",
        "1e-0",
        "0.0",
    };
    // Generated: up to 19 digits, an optional fraction and exponent.
    uint32_t seed = 77;
    // A seeded generator keeps the 3000 cases the same on every run; each call returns a value
    // from 0 to n - 1.
    auto next = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    // Each text has 1 to 19 digits, half of them get a fraction of 1 to 12 digits, and a third get
    // an exponent from 0 to 29 with e or E and an optional sign.
    for (int i = 0; i < 3000; ++i) {
        std::string t;
        for (uint32_t d = 1 + next(19); d > 0; --d)
            t += char('0' + next(10));
        if (next(2))
            for (uint32_t d = 1 + next(12), first = 1; d > 0; --d, first = 0)
                t += (first ? "." : "") + std::string(1, char('0' + next(10)));
        if (next(3) == 0)
            t += std::string(next(2) ? "e" : "E") + (next(2) ? "-" : (next(2) ? "+" : "")) + std::to_string(next(30));
        texts.push_back(t);
    }
    for (const std::string& t : texts) {
        // A null result from parseNumber marks text the scanner must reject as an invalid number
        // at 1:1. Otherwise the token must describe the same value.
        const kest::Value expected = kest::Value::parseNumber(t.data(), int(t.size()));
        const std::string want = expected.isNull() ? "Token_Error Invalid number 1:1" : describe(expected) + "@1:1";
        // The description is compared only up to the expected length, which leaves out the EOF
        // that follows.
        const std::string got = scanError(t) == "no error" ? tokensOf(t).substr(0, want.size()) : scanError(t);
        EXPECT_EQ(got, want) << t;
    }
}

// Strings are read in words straight from the stream's chunks: around a
// chunk's end, with stops at every offset, the result is the same text.
TEST(KclScanner, StringsAcrossChunkEnds)
{
    const std::string body = "abc def\xC3\xA9"
                             "ghijklmnopqrstuvwxyz0123456789";
    // Pads the string's start past a range of offsets, and at every third offset of the body
    // inserts a TAB escape, so that both the string and the escape fall on every side of a chunk's
    // end.
    for (int pad = 4070; pad <= 4100; ++pad) {
        for (size_t stop = 0; stop <= body.size(); stop += 3) {
            std::string content = body;
            content.insert(stop, "\\t");
            const std::string text = std::string(size_t(pad), ' ') + "\"" + content + "\" 5";
            std::string expected = body;
            expected.insert(stop, "\t");
            // Columns: pad spaces, the quoted string (the escape counts two), a space.
            const int five = pad + int(content.size()) + 4;
            const std::string want = describe(kest::Value::makeString(expected.data(), int(expected.size()))) +
                                     "@1:" + std::to_string(pad + 1) + " i32:5@1:" + std::to_string(five) +
                                     " EOF@1:" + std::to_string(five);
            EXPECT_EQ(tokensOf(text), want) << "pad " << pad << " stop " << stop;
        }
        // A string longer than a chunk reads whole wherever the chunk ends.
        EXPECT_EQ(tokensOf(std::string(size_t(pad), ' ') + "\"" + std::string(5000, 'x') + "\""),
                  "str:\"" + std::string(5000, 'x') + "\"@1:" + std::to_string(pad + 1) +
                      " EOF@1:" + std::to_string(pad + 5002));
        // The newline ends the string, and the error is reported at its opening quote wherever
        // that falls.
        EXPECT_EQ(scanError(std::string(size_t(pad), ' ') + "\"ab\ncd\""),
                  "Token_Error Unterminated string 1:" + std::to_string(pad + 1));
    }
}

// A string token holds as many bytes as the longest string a value makes
// by joining, escapes resolved; one byte more is refused at the token's
// start, whether the last byte is plain or an escape.
TEST(KclScanner, StringTokensUpToTheLimit)
{
    const size_t limit = size_t(Kcl_Parser::kMaxStringBytes);
    // Returns the scanned string's resolved byte count, or -1 when the first token is not a string
    // or is refused. A refusal also records the message and position.
    const auto lengthOfString = [](const std::string& text, std::string& error) -> int64_t {
        Kcl_Parser parser;
        std::unique_ptr<kest::String_Stream> stream(kest::String_Stream::open(text.data(), int(text.size())));
        parser.reset(stream.get());
        try {
            const Token token = parser.nextToken();
            return token.value.isString() ? token.value.size() : -1;
        } catch (const kest::Token_Error& e) {
            error = std::string(e.what()) + " " + std::to_string(e.position().line) + ":" +
                    std::to_string(e.position().column);
        }
        return -1;
    };
    const struct {
        std::string body;
        int64_t length; // -1: refused
    } cases[] = {
        {std::string(limit, 'x'), int64_t(limit)},
        {std::string(limit - 1, 'x') + "\\n", int64_t(limit)},
        {std::string(limit + 1, 'x'), -1},
        {std::string(limit, 'x') + "\\n", -1},
    };
    for (const auto& c : cases) {
        std::string error;
        // The two leading spaces put the token's start at 1:3, so a refusal must be reported there
        // and not where the limit was crossed. The escape case counts one resolved byte, so limit
        // - 1 x's plus "\n" fit exactly.
        EXPECT_EQ(lengthOfString("  \"" + c.body + "\"", error), c.length) << c.body.size();
        EXPECT_EQ(error, c.length < 0 ? "String length exceeded 1:3" : "") << c.body.size();
    }
}

} // namespace
