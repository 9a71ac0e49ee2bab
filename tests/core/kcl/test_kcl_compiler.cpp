// The compiler entry point for function texts, and function definitions
// inside literals.
#include "CodegenHelpers.h"
#include "tests/core/support/ValueFixtures.h"

#include "core/kcl/Kcl_Compiler.h"
#include "core/kcl/Kcl_Disassembler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>

using namespace kest;
using namespace kcltest;

namespace {

// Passes the string's data and length, not a C string, so a text with a null byte inside (the
// 25-byte entry below) reaches the compiler whole.
Value compile(Kcl_Compiler& compiler, const std::string& text)
{
    return compiler.compileFunction(text.data(), int(text.size()));
}

// Compiles on a fresh compiler, so the listing carries no state from earlier texts and can serve
// as the reference that other tests compare against.
std::string listing(const std::string& text)
{
    Kcl_Compiler compiler;
    return disassemble(compile(compiler, text));
}

// Holds one failing text with the exact message and line and column the Parse_Error must carry;
// texts that hold no function definition at all report position {0, 0}.
struct Failure {
    std::string text;
    const char* message;
    Text_Position at;
};

// Texts that fail, each with the message and position callers report.
const Failure kFailures[] = {
    {"", "Expected function definition", {0, 0}},
    {std::string("\0function () end function", 25), "Expected function definition", {0, 0}},
    {"5 + 1", "Expected function definition", {0, 0}},
    {"   \n  ", "Expected function definition", {0, 0}},
    {"x := function () end function;", "Expected function definition", {0, 0}},
    {"function () return 1; end function 5", "Unexpected 'value'", {1, 36}},
    {"function () end function\nextra", "Unexpected 'symbol'", {2, 1}},
    {"function (a, b, a) return a; end function", "Duplicate parameter name", {1, 17}},
    {"function (a := 1, b) return a; end function", "Default value required for parameter", {1, 19}},
    {"function () exit; end function", "Found exit without loop", {1, 13}},
    {"function ()\n  return \"abc;\nend function", "Unterminated string", {2, 10}},
    {"function () return 1 end function", "Expected ';', found 'end'", {1, 22}},
    {"function () var x := 1; x := 2; var y; end function", "Late variable declaration", {1, 37}},
};

// Each case gets its own compiler, so one failure cannot affect the next; ADD_FAILURE is reached
// only when compiling returns instead of throwing.
TEST(KclCompiler, FailuresCarryTheirMessageAndPosition)
{
    for (const Failure& f : kFailures) {
        Kcl_Compiler compiler;
        try {
            compile(compiler, f.text);
            ADD_FAILURE() << "compiled: " << f.text;
        } catch (const Parse_Error& e) {
            // The message is compared over e.length() characters taken from what().
            EXPECT_EQ(std::string(e.what(), e.length()), f.message) << f.text;
            EXPECT_EQ(e.position().line, f.at.line) << f.text;
            EXPECT_EQ(e.position().column, f.at.column) << f.text;
        }
    }
    // A null text reads as empty.
    Kcl_Compiler compiler;
    EXPECT_THROW(compiler.compileFunction(nullptr, 10), Parse_Error);
}

// One compiler alternates a failing text with a good one, and each good listing must match the
// fresh compiler's listing, so no failure may leave state that changes later code.
TEST(KclCompiler, OneCompilerServesTheNextTextAfterAnyFailure)
{
    // The good text touches defaults, a list default, a loop with exit when, a compound assignment
    // and a dotted path, so leftover state in any of these would show in the listing.
    const std::string good = "function (a, b := [1]) var x := a; loop x += 1; exit when x > 3; end loop; "
                             "return [x, b, app.v]; end function";
    const std::string expected = listing(good);
    Kcl_Compiler compiler;
    for (const Failure& f : kFailures) {
        EXPECT_THROW(compile(compiler, f.text), Parse_Error) << f.text;
        EXPECT_EQ(disassemble(compile(compiler, good)), expected) << "after " << f.text;
    }
}

TEST(KclCompiler, CompiledFunctionsTakeTheirShapeFromTheDefinition)
{
    Kcl_Compiler compiler;
    const Value f = compile(compiler, "function (a, b := 2, c := \"x\") return a; end function");
    ASSERT_TRUE(f.isFunction());
    // minArgs counts the leading parameters without defaults (only a), and maxArgs counts all
    // three; defaultArgument is indexed by parameter position, so 1 is b and 2 is c.
    EXPECT_EQ(f.minArgs(), 1);
    EXPECT_EQ(f.maxArgs(), 3);
    EXPECT_EQ(Value::compare(f.defaultArgument(1), Value(2)), 0);
    EXPECT_EQ(Value::compare(f.defaultArgument(2), Value::makeString("x")), 0);
    // The text is read in place for its length only: what follows is not
    // part of it.
    const char text[] = "function () return 7; end function GARBAGE";
    // Subtracting 8 drops " GARBAGE" (a space and seven letters), so the text ends at "end
    // function"; reading on would hit a trailing symbol, as in the failure table.
    const Value g = compiler.compileFunction(text, int(std::strlen(text)) - 8);
    EXPECT_EQ(codeOf(g), "0 push_nulls 0\n1 push_integer 7\n2 return");
    // Folding runs before code generation.
    EXPECT_EQ(codeOf(compile(compiler, "function () return 1 + 2 * 3; end function")),
              "0 push_nulls 0\n1 push_integer 7\n2 return");
}

// The stored form of a compiled text, word by word.
TEST(KclCompiler, GoldenCodeWordsOfACompiledText)
{
    Kcl_Compiler compiler;
    const Value f =
        compile(compiler, "function (a, b := 2)\n  if a > b then return a; end if;\n  return b;\nend function");
    // a is local -3 and b is local -2; jump_if_false at index 4 with +5 lands on index 9, the nop,
    // which starts "return b".
    const int32_t expected[] = {
        0x00000005,          // push_nulls 0
        0x7FFFFC06,          // load_local -3
        0x7FFFFD06,          // load_local -2
        0x00060208,          // call_builtin 6 ($gt), 2 args
        int32_t(0x8000040C), // jump_if_false +5
        0x00000002,          // push_constant 0 (null)
        0x00000001,          // pop
        0x7FFFFC06,          // load_local -3
        0x0000000A,          // return
        0x00000000,          // nop
        0x7FFFFD06,          // load_local -2
        0x0000000A,          // return
    };
    // Asserted first so the loop below never reads past the end of expected.
    ASSERT_EQ(f.codeLength(), int(std::size(expected)));
    for (int i = 0; i < f.codeLength(); ++i)
        EXPECT_EQ(f.code()[i], expected[i]) << i;
    ASSERT_EQ(f.constantCount(), 1);
    // The only constant is the null that index 5 pushes and index 6 pops.
    EXPECT_TRUE(f.constants()[0].isNull());
}

TEST(KclCompiler, FunctionDefinitionsInsideLiterals)
{
    Kcl_Compiler compiler;
    const std::string text = "{\"f\": function (a, b := 1) return a + b; end function,\n"
                             " \"l\": [function () : now, 2], \"n\": 3}";
    const Value m = compiler.parseLiteral(text.data(), int(text.size()));
    ASSERT_TRUE(m.isMap());
    const Value f = m.get(Value::makeString("f"));
    ASSERT_TRUE(f.isFunction());
    EXPECT_EQ(f.minArgs(), 1);
    EXPECT_EQ(f.maxArgs(), 2);
    EXPECT_EQ(disassemble(f), listing("function (a, b := 1) return a + b; end function"));
    const Value l = m.get(Value::makeString("l"));
    ASSERT_TRUE(l.isList());
    ASSERT_TRUE(l.at(1).isFunction());
    // Indexing with at is 1-based here: element 1 of "l" is the function. The short form "function
    // () : now" compiles to a builtin call and a return, with no push_nulls word.
    EXPECT_EQ(codeOf(l.at(1)), "0 call_builtin 26 now, 0 args\n1 return");
    EXPECT_EQ(Value::compare(m.get(Value::makeString("n")), Value(3)), 0);

    // A whole literal that is a function.
    const std::string alone = "function (x) return x; end function";
    // A literal that is only a function definition yields the function itself, with no map or list
    // around it.
    const Value g = compiler.parseLiteral(alone.data(), int(alone.size()));
    ASSERT_TRUE(g.isFunction());
    EXPECT_EQ(g.maxArgs(), 1);
}

TEST(KclCompiler, LiteralFunctionsAreCheckedLikeCompiledOnes)
{
    const struct {
        const char* text;
        const char* message;
        Text_Position at;
    } cases[] = {
        {"[function (a, a) end function]", "Duplicate parameter name", {1, 15}},
        {"{\"f\": function () exit; end function}", "Found exit without loop", {1, 19}},
        {"[function () return 1; end function x]", "Expected ']', found 'symbol'", {1, 37}},
        {"[function (a) : length, function]", "Expected '(', found ']'", {1, 33}},
    };
    // Each case gets a fresh compiler, and after its failure the same compiler must still read
    // "[1]" as a one-element list.
    for (const auto& c : cases) {
        Kcl_Compiler compiler;
        try {
            compiler.parseLiteral(c.text, int(std::strlen(c.text)));
            ADD_FAILURE() << "read: " << c.text;
        } catch (const Parse_Error& e) {
            EXPECT_EQ(std::string(e.what(), e.length()), c.message) << c.text;
            EXPECT_EQ(e.position().line, c.at.line) << c.text;
            EXPECT_EQ(e.position().column, c.at.column) << c.text;
        }
        // The compiler reads the next literal.
        EXPECT_EQ(Value::compare(compiler.parseLiteral("[1]", 3), fixtures::list({Value(1)})), 0);
    }
}

} // namespace
