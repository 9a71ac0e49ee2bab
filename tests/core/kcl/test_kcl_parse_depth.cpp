// Nesting is bounded: recursive constructs count levels, and the chains
// read in a loop (operators, indexing) count the depth of the tree they
// build. Texts far past the bound fail with "Nesting too deep" and no
// crash; texts at the bound parse, analyse, fold and are destroyed.
#include "KclParseHelpers.h"

#include <gtest/gtest.h>

using namespace kest;
using namespace kcltest;

namespace {

std::string repeat(const std::string& s, int n)
{
    std::string out;
    out.reserve(s.size() * size_t(n));
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// "function () return " + expression + "; end function": the expression
// starts at column 20 at nesting level 1 (the definition).
std::string returning(const std::string& expression) { return "function () return " + expression + "; end function"; }

std::string result(const std::string& text)
{
    Kcl_Parser parser;
    Kcl_Semantic_Analyzer analyzer;
    const std::string out = analysed(parser, analyzer, text);
    return out.rfind("(function", 0) == 0 ? "ok" : out;
}

TEST(KclParseDepth, FarPastTheBoundFailsWithoutACrash)
{
    constexpr int n = 100000;
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"nested (", returning(repeat("(", n) + "1" + repeat(")", n))},
        {"prefix -", returning(repeat("-", n) + "1")},
        {"prefix !", returning(repeat("! ", n) + "x")},
        {"1 + 1 + ...", returning("1" + repeat(" + 1", n))},
        {"2 ^ 2 ^ ...", returning("2" + repeat("^2", n))},
        {"a[1][1]...", returning("a" + repeat("[1]", n))},
        {"nested [", returning(repeat("[", n) + repeat("]", n))},
        {"nested {", returning(repeat("{1: ", n) + "1" + repeat("}", n))},
        {"nested calls", returning(repeat("f(", n) + repeat(")", n))},
        {"nested indexes", returning(repeat("a[", n) + "1" + repeat("]", n))},
        {"assignment chain", "function () " + repeat("a := ", n) + "1; end function"},
        {"conditional chain", returning(repeat("c ? 1 : ", n) + "2")},
        {"conditional then arms", returning(repeat("c ? ", n) + "1" + repeat(" : 2", n))},
        {"nested blocks", "function () " + repeat("block ", n) + repeat("end block; ", n) + "end function"},
        {"nested ifs", "function () " + repeat("if c then ", n) + repeat("end if; ", n) + "end function"},
        {"nested loops", "function () " + repeat("loop ", n) + repeat("end loop; ", n) + "end function"},
        {"nested whiles", "function () " + repeat("while c loop ", n) + repeat("end loop; ", n) + "end function"},
        {"nested fors", "function () " + repeat("for i is 1 to 2 loop ", n) + repeat("end loop; ", n) + "end function"},
        {"nested definitions", repeat("function () return ", n) + "1" + repeat("; end function", n)},
    };
    for (const auto& c : cases) {
        const std::string out = result(c.text);
        EXPECT_NE(out.find(" Nesting too deep"), std::string::npos) << c.what << ": " << out;
    }
}

TEST(KclParseDepth, BoundsAreExact)
{
    // The 256th level opened inside the definition is refused, at the token
    // that opens it; a chain may add as many links as the levels left.
    const struct {
        const char* what;
        std::string text;
        const char* expected;
    } cases[] = {
        {"255 (", returning(repeat("(", 255) + "1" + repeat(")", 255)), "ok"},
        {"256 (", returning(repeat("(", 256) + "1" + repeat(")", 256)), "1:275 Nesting too deep"},
        {"255 -", returning(repeat("-", 255) + "1"), "ok"},
        {"256 -", returning(repeat("-", 256) + "1"), "1:275 Nesting too deep"},
        {"255 +", returning("1" + repeat("+1", 255)), "ok"},
        {"256 +", returning("1" + repeat("+1", 256)), "1:531 Nesting too deep"},
        {"254 [1]", returning("a" + repeat("[1]", 254)), "ok"},
        {"255 [1]", returning("a" + repeat("[1]", 255)), "1:783 Nesting too deep"},
        // A chain inside parentheses has fewer levels left.
        {"100 ( around 155 +", returning(repeat("(", 100) + "1" + repeat("+1", 155) + repeat(")", 100)), "ok"},
        {"100 ( around 156 +", returning(repeat("(", 100) + "1" + repeat("+1", 156) + repeat(")", 100)),
         "1:431 Nesting too deep"},
        // A chain whose first operand is itself deep: (1+1+...) + 1 + ...
        // The inner chain of 150 links reaches level 152; 104 more links
        // outside reach 256.
        {"(150 +) then 104 +", returning("(1" + repeat("+1", 150) + ")" + repeat("+1", 104)), "ok"},
        {"(150 +) then 105 +", returning("(1" + repeat("+1", 150) + ")" + repeat("+1", 105)), "1:531 Nesting too deep"},
        // Statements count too: 254 nested blocks around a return of a
        // parenthesis are 256 levels.
        {"254 blocks around (1)",
         "function () " + repeat("block ", 254) + "return (1);" + repeat(" end block;", 254) + " end function", "ok"},
        {"254 blocks around ((1))",
         "function () " + repeat("block ", 254) + "return ((1));" + repeat(" end block;", 254) + " end function",
         "1:1545 Nesting too deep"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(result(c.text), c.expected) << c.what;
}

} // namespace
