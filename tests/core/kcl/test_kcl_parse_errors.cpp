// Broken function texts: every parse error with its position, the semantic
// rules through the parser, the limits of 255, and that parser and analyser
// go on with the next text after each failure.
#include "KclParseHelpers.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace kest;
using namespace kcltest;

namespace {

// One broken text and the string the helpers turn its failure into; the table of these below
// drives both the plain parse test and the recovery test further down, so an entry changed there
// is checked twice.
struct ErrorCase {
    const char* text;
    const char* expected; // "line:column message"
};

// Columns count from the "f" of "function", so the first statement after
// "function () " starts at column 13. The end of the text is placed at the
// column of its last character ("function () return 1" ends at 1:20).
const ErrorCase kParseErrors[] = {
    {"function () var x := ; end function", "1:22 Expected expression"},
    {"function () return 1", "1:20 Expected ';', found 'EOF'"},
    {"function () return 1 end function", "1:22 Expected ';', found 'end'"},
    {"function () x += function () return 1; end function; end function", "1:15 Expected ':=', found '+='"},
    {"function () x &= function () : keys; end function", "1:15 Expected ':=', found '&='"},
    {"function (a.b) return 1; end function", "1:11 Invalid parameter name"},
    {"function (a, `b`) return 1; end function", "1:14 Invalid parameter name"},
    {"function (x) return x +; end function", "1:24 Expected operand"},
    {"function () return; end function", "1:19 Expected expression"},
    {"function () return 1; end function x", "1:36 Unexpected 'symbol'"},
    {"function () return 1; end function;", "1:35 Unexpected ';'"},
    {"function", "1:8 Expected '(', found 'EOF'"},
    {"function ( return", "1:12 Expected ')', found 'return'"},
    {"function (a b) end function", "1:13 Expected ')', found 'symbol'"},
    {"function (,) end function", "1:11 Expected ')', found ','"},
    {"function (a :=) end function", "1:15 Expected expression"},
    {"function () : a.b", "1:15 Expected 'identifier', found 'path'"},
    {"function () : 5", "1:15 Expected 'symbol', found 'value'"},
    {"function () : keys end function", "1:20 Unexpected 'end'"},
    {"function () return 1;", "1:21 Expected 'end', found 'EOF'"},
    {"function () end", "1:15 Expected 'function', found 'EOF'"},
    {"function () ) end function", "1:13 Expected 'end', found ')'"},
    // Statements.
    {"function () var 5; end function", "1:17 Expected 'symbol', found 'value'"},
    {"function () var a.b; end function", "1:17 Expected 'identifier', found 'path'"},
    {"function () var x := 1 end function", "1:24 Expected ';', found 'end'"},
    {"function () block x; ] end function", "1:22 Expected statement"},
    {"function () block x; end loop; end function", "1:26 Expected 'block', found 'loop'"},
    {"function () loop x; ) end function", "1:21 Expected statement"},
    {"function () loop x; end; end function", "1:24 Expected 'loop', found ';'"},
    {"function () loop end loop end function", "1:27 Expected ';', found 'end'"},
    {"function () if then end if; end function", "1:16 Expected expression"},
    {"function () if x x := 1; end if; end function", "1:18 Expected 'then', found 'symbol'"},
    {"function () if x then elsif then end if; end function", "1:29 Expected expression"},
    {"function () if x then else else end if; end function", "1:28 Expected 'end', found 'else'"},
    {"function () if x then end loop; end function", "1:27 Expected 'if', found 'loop'"},
    {"function () exit when ; end function", "1:23 Expected expression"},
    {"function () exit x; end function", "1:18 Expected ';', found 'symbol'"},
    {"function () while loop end loop; end function", "1:19 Expected expression"},
    {"function () while x end loop; end function", "1:21 Expected 'loop', found 'end'"},
    {"function () for a.b is 1 to 2 loop end loop; end function", "1:17 Expected 'identifier', found 'path'"},
    {"function () for i to 2 loop end loop; end function", "1:19 Expected 'is', found 'to'"},
    {"function () for i is to 2 loop end loop; end function", "1:22 Expected expression"},
    {"function () for i is 1 2 loop end loop; end function", "1:24 Expected 'to', found 'value'"},
    {"function () for i is 1 to loop end loop; end function", "1:27 Expected expression"},
    {"function () for i is 1 to 2 step loop end loop; end function", "1:34 Expected expression"},
    {"function () for i is 1 to 2 x; end function", "1:29 Expected 'loop', found 'symbol'"},
    // Expressions.
    {"function () x := ; end function", "1:18 Expected expression"},
    {"function () x := y := ; end function", "1:23 Expected expression"},
    {"function () -; end function", "1:14 Expected operand"},
    {"function () x := !; end function", "1:19 Expected operand"},
    {"function () x := a ? b; end function", "1:23 Expected ':', found ';'"},
    {"function () x := a ? : c; end function", "1:22 Expected expression"},
    {"function () x := a ? b : ; end function", "1:26 Expected expression"},
    {"function () x := a << b; end function", "1:20 Expected ';', found '<<'"},
    {"function () x := a >> b; end function", "1:20 Expected ';', found '>>'"},
    {"function () x := a[]; end function", "1:20 Expected expression"},
    {"function () x := a[1; end function", "1:21 Expected ']', found ';'"},
    {"function () x := (1; end function", "1:20 Expected ')', found ';'"},
    {"function () x := (); end function", "1:19 Expected expression"},
    {"function () x := [1, ]; end function", "1:22 Expected expression"},
    {"function () x := [1, 2; end function", "1:23 Expected ']', found ';'"},
    {"function () x := [,]; end function", "1:19 Expected ']', found ','"},
    {"function () x := {1: }; end function", "1:22 Expected expression"},
    {"function () x := {1 2}; end function", "1:21 Expected ':', found 'value'"},
    {"function () x := {,}; end function", "1:19 Expected '}', found ','"},
    {"function () x := {1: 2,,}; end function", "1:24 Expected '}', found ','"},
    {"function () f(1,); end function", "1:17 Expected expression"},
    {"function () f(1 2); end function", "1:17 Expected ')', found 'value'"},
    {"function () self 1; end function", "1:18 Expected '(', found 'value'"},
    {"function () x := 1 + function () end function; end function", "1:22 Expected operand"},
    {"function () x := a then; end function", "1:20 Expected ';', found 'then'"},
    // Token errors leave as parse errors, at the token.
    {"function () x := 5x; end function", "1:18 Invalid number"},
    {"function () x := \"abc; end function", "1:18 Unterminated string"},
    {"function () x := \"a\\qb\"; end function", "1:21 Invalid escape sequence"},
    {"function () x := $add(1, 2); end function", "1:18 Unrecognized token"},
    {"function () x := `a; end function", "1:18 Unterminated path expression"},
};

// Only the parser runs here, so every expected string is a parse error; one parser object takes
// all the texts in turn, each failure followed directly by the next text.
TEST(KclParseErrors, MessagesAndPositions)
{
    Kcl_Parser parser;
    for (const ErrorCase& c : kParseErrors)
        EXPECT_EQ(parsed(parser, c.text), c.expected) << c.text;
}

TEST(KclParseErrors, TokenErrorsReachTheCallerAsParseErrors)
{
    Kcl_Parser parser;
    // inFunction wraps the statement in a definition, and the error lands at 1:15, the same column
    // the kParseErrors entry for this statement gives to "+=".
    const std::string text = inFunction("x += function () return 1; end function;");
    try {
        // The returned tree is dropped; only whether this call throws, and what, is checked.
        parseFunction(parser, text);
        ADD_FAILURE() << "no error";
    } catch (const Parse_Error& e) {
        // what() holds the bare message, without the "line:column" that errorText puts in front of
        // it in the tables, and length() reports that message's byte count.
        EXPECT_STREQ(e.what(), "Expected ':=', found '+='");
        EXPECT_EQ(e.length(), std::strlen("Expected ':=', found '+='"));
        EXPECT_EQ(e.position(), (Text_Position{1, 15}));
    } catch (const Kest_Exception& e) {
        // Reached only for a Kest_Exception that the Parse_Error handler above did not take, so a
        // wrong exception type is told apart from no exception at all.
        ADD_FAILURE() << "not a Parse_Error: " << e.what();
    }
}

// A text with no definition at its start gives the same message at 0:0, not at any token; errors
// after a complete definition, and a repeated parameter, keep their own positions.
TEST(KclParseErrors, EntryPointErrors)
{
    const ErrorCase cases[] = {
        {"", "0:0 Expected function definition"},
        {"   ", "0:0 Expected function definition"},
        {"5", "0:0 Expected function definition"},
        {"return 1;", "0:0 Expected function definition"},
        {"function () return 1; end function 5", "1:36 Unexpected 'value'"},
        {"function (a, a) return 1; end function", "1:14 Duplicate parameter name"},
    };
    // These cases run through analysed, parser and analyser together, so errors from either come
    // back in the one "line:column message" form.
    Kcl_Parser parser;
    Kcl_Semantic_Analyzer analyzer;
    for (const ErrorCase& c : cases)
        EXPECT_EQ(analysed(parser, analyzer, c.text), c.expected) << c.text;
    // A NUL first byte ends the text before it is parsed.
    const char withNul[] = "\0function () end function";
    try {
        // The length given is 25: sizeof counts the NUL, the 24 visible characters and the
        // literal's own terminator, and the minus one drops only that terminator, so the whole
        // definition lies within the length and is still not read.
        analyzeFunctionText(parser, analyzer, withNul, int(sizeof withNul - 1));
        ADD_FAILURE() << "no error";
    } catch (const Parse_Error& e) {
        EXPECT_EQ(errorText(e), "0:0 Expected function definition");
    }
}

// Semantic rules through the parser, each message at its node.
TEST(KclParseErrors, SemanticRulesThroughTheParser)
{
    std::string vars256, vars257;
    for (int i = 0; i < 257; ++i)
        (i < 256 ? vars256 : vars257) += "\nvar v" + std::to_string(i) + ";";
    std::string blockA, blockB, block157;
    // 200 locals in each of two sibling blocks make 400 in all, yet the text is accepted, since
    // the limit applies to what is live at once.
    for (int i = 0; i < 200; ++i) {
        blockA += " var a" + std::to_string(i) + ";";
        blockB += " var b" + std::to_string(i) + ";";
    }
    std::string outer100;
    for (int i = 0; i < 100; ++i)
        outer100 += " var o" + std::to_string(i) + ";";
    for (int i = 0; i < 157; ++i)
        block157 += "\nvar i" + std::to_string(i) + ";";
    // 251 declared locals plus the loop's five hidden ones (i, $last, $step, $fwd, $bwd) make
    // exactly 256; one more "var w" pushes the count to 257, and the 257th is $bwd, made up at
    // 0:0, hence that error's position.
    std::string vars251;
    for (int i = 0; i < 251; ++i)
        vars251 += " var w" + std::to_string(i) + ";";
    const auto indexed = [](int levels) {
        std::string t = "\na";
        for (int i = 0; i < levels; ++i)
            t += "[" + std::to_string(i + 1) + "]";
        return t + " := 1;";
    };

    const struct {
        std::string text;
        const char* expected; // "" when the text compiles
    } cases[] = {
        {"function ()\n  var a;\n  x := 1;\n  var b;\nend function", "4:7 Late variable declaration"},
        {"function ()\n  var a;\n  if a then var y; end if;\n  loop var z; exit; end loop;\nend function", ""},
        {"function (a := 1, b) end function", "1:19 Default value required for parameter"},
        {"function (a, b := 2) end function", ""},
        {"function (a := -1) end function", ""},
        {"function (a := [x]) end function", "1:11 Default value must be literal"},
        {"function (a) var a; end function", "1:18 Duplicate variable definition"},
        {"function () var a; var b; var a; end function", "1:31 Duplicate variable definition"},
        {"function () var a; block var a; end block; end function", ""},
        {("function ()" + vars256 + "\nend function"), ""},
        {("function ()" + vars256 + vars257 + "\nend function"), "258:5 Too many local variables"},
        {("function () block" + blockA + " end block; block" + blockB + " end block; end function"), ""},
        {("function ()" + outer100 + " block" + block157 + "\nend block; end function"),
         "158:5 Too many local variables"},
        // The five hidden variables of a for loop count.
        {("function ()" + vars251 + " for i is 1 to 2 loop end loop; end function"), ""},
        {("function ()" + vars251 + " var w; for i is 1 to 2 loop end loop; end function"),
         "0:0 Too many local variables"},
        {("function ()" + indexed(252) + "\nend function"), ""},
        // The 253rd index node from the top is the first one written; it
        // stands at its index.
        {("function ()" + indexed(253) + "\nend function"), "2:3 Assignment target too deep"},
        {"function () f() := 1; end function", "1:13 Invalid target for assignment"},
        {"function () (a + b) := 1; end function", "1:16 Invalid target for assignment"},
        {"function () 5 := 1; end function", "1:13 Invalid target for assignment"},
        {"function () exit; end function", "1:13 Found exit without loop"},
        {"function () exit when x; end function", "1:13 Found exit without loop"},
        {"function () loop f := function () loop exit; end loop; end function; exit; end loop; end function", ""},
        {"function () loop f := function () exit; end function; end loop; end function",
         "1:35 Found exit without loop"},
        {"function () while x loop exit when y; end loop; for i is 1 to 2 loop exit; end loop; end function", ""},
    };
    Kcl_Parser parser;
    Kcl_Semantic_Analyzer analyzer;
    for (const auto& c : cases) {
        const std::string out = analysed(parser, analyzer, c.text);
        // For a text that compiles, only the "(function" prefix of the output is checked, as its
        // whole tree would be long.
        if (c.expected[0] == '\0')
            EXPECT_EQ(out.rfind("(function", 0), 0u) << c.text << "\n" << out;
        else
            EXPECT_EQ(out, c.expected) << c.text;
    }
}

TEST(KclParseErrors, ScopeDataThroughTheParser)
{
    Kcl_Parser parser;
    Kcl_Semantic_Analyzer analyzer;
    // Sibling blocks share their slots.
    std::string a, b;
    for (int i = 0; i < 200; ++i) {
        a += " var a" + std::to_string(i) + ";";
        b += " var b" + std::to_string(i) + ";";
    }
    // p is a parameter outside both blocks, so it is counted by parameterCount and not among the
    // locals.
    std::string text = "function (p) block" + a + " end block; block" + b + " end block; end function";
    std::unique_ptr<Ast_Function_Definition> d = analyzeFunctionText(parser, analyzer, text.data(), int(text.size()));
    // 200 is the larger sibling's count, not the 400 of both blocks, and p does not add one to it.
    EXPECT_EQ(d->body()->maxLocals(), 200);
    EXPECT_EQ(d->body()->parameterCount(), 1);

    // var x := x + 1 reads the new x: the initial value's x resolves to the
    // inner slot.
    text = "function () var x := 5; block var x := x + 1; return x; end block; end function";
    d = analyzeFunctionText(parser, analyzer, text.data(), int(text.size()));
    EXPECT_EQ(printAst(d.get(), {.scopes = true}),
              "(function () (block (params) (locals x) (slots 2) (var x 5) "
              "(block (params) (locals x) (slots 1) (var x (+ x 1)) (return x)) (return null)))");
    // The body's first statement is the outer var, so its next is the inner block; inside that,
    // the first statement is the new var, whose initial value is the sum x + 1.
    auto* inner = static_cast<Ast_Block*>(d->body()->first()->next());
    auto* declaration = static_cast<Ast_Var*>(inner->first());
    auto* sum = static_cast<Ast_Binary_Op*>(declaration->initialValue());
    // Slot 2 belongs to the inner x, the second variable declared in the function, so the x on the
    // right was resolved after the new name entered the block.
    EXPECT_EQ(inner->lookup(static_cast<Ast_Symbol*>(sum->left())->name()), 2);

    // Assignment data.
    text = "function (a) a[1][\"k\"] += 1; app.x := a; end function";
    // Index nodes inside a target print as nth=, and depth counts the target's levels: 3 for a,
    // [1] and ["k"], and 1 for the bare path app.x.
    d = analyzeFunctionText(parser, analyzer, text.data(), int(text.size()));
    EXPECT_EQ(printAst(d.get(), {.scopes = true}),
              "(function (a) (block (params a) (locals) (slots 0) "
              "(expr (+= (nth= (nth= a 1) \"k\") 1 (depth 3 a))) (expr (:= app.x a (depth 1 app.x))) (return null)))");
}

TEST(KclParseErrors, LimitsOf255)
{
    // Joins n items named item0, item1 and so on, with the separator only between them, so with
    // ",\n" a0 opens the first line and every later item starts a line of its own.
    const auto join = [](int n, const std::string& item, const std::string& separator) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += (i > 0 ? separator : "") + item + std::to_string(i);
        return out;
    };
    // Arguments and parameters on line 2, one per line after that: the
    // 256th stands on line 257.
    const std::string args255 = "function () f(\n" + join(255, "a", ",\n") + "); end function";
    const std::string args256 = "function () f(\n" + join(256, "a", ",\n") + "); end function";
    const std::string params255 = "function (\n" + join(255, "p", ",\n") + ") end function";
    const std::string params256 = "function (\n" + join(256, "p", ",\n") + ") end function";
    // 254 conditions on lines 1 to 254, then one or two more.
    std::string conditions = "function () if c0 then x;";
    for (int i = 1; i < 254; ++i)
        conditions += "\nelsif c" + std::to_string(i) + " then x;";
    const std::string if255 = conditions + "\nelsif c999 then x; else y; end if; end function";
    const std::string if256 = conditions + "\nelsif c254 then x;\nelsif c255 then x;\nend if; end function";

    Kcl_Parser parser;
    // rfind with position 0 can only match at the start, so comparing its result with 0 tests for
    // a prefix; the same idiom recurs throughout these tests.
    EXPECT_EQ(parsed(parser, args255).rfind("(function () (block (expr (call f a0 a1", 0), 0u);
    EXPECT_EQ(parsed(parser, args256), "257:1 Too many arguments");
    EXPECT_EQ(parsed(parser, params255).rfind("(function (p0 p1 p2", 0), 0u);
    EXPECT_EQ(parsed(parser, params256), "257:1 Too many parameters");
    // 255 conditions and an else are fine; the 256th condition is refused
    // once its statements have been read, at the token after them.
    const std::string parsedIf = parsed(parser, if255);
    EXPECT_NE(parsedIf.find("(c999 (block (expr x))) (else (block (expr y))))"), std::string::npos) << parsedIf;
    EXPECT_EQ(parsed(parser, if256), "257:1 If-statement too long");

    // Counted exactly: the 255th argument is the last one.
    std::unique_ptr<Ast_Function_Definition> d = parseFunction(parser, args255);
    auto* call =
        static_cast<Ast_Function_Call*>(static_cast<Ast_Expression_Statement*>(d->body()->first())->expression());
    // argumentCount reports all 255, so the limit refuses only the 256th argument, not the 255th.
    EXPECT_EQ(call->argumentCount(), 255);
    d = parseFunction(parser, params255);
    // entryCount gives 255 here, one for each parameter of params255.
    EXPECT_EQ(d->entryCount(), 255);
}

TEST(KclParseErrors, ParserAndAnalyserGoOnAfterEveryFailure)
{
    Kcl_Parser parser;
    Kcl_Semantic_Analyzer analyzer;
    const std::string good =
        "function (a, b := 2)\n  for i is a to b loop exit when i = 3; end loop;\n  return a;\nend function";
    // The good text is analysed once first, and its output is the reference every later run must
    // match; it holds a default, a for loop with its hidden variables and an exit when, all
    // rebuilt on each run.
    const std::string expected = analysed(parser, analyzer, good);
    // ASSERT rather than EXPECT: without a valid reference every later comparison would be
    // meaningless, so the test stops here.
    ASSERT_EQ(expected.rfind("(function (a (b 2))", 0), 0u) << expected;
    // The same table as the parse-only test, now through analysed, followed each time by the good
    // text.
    for (const ErrorCase& c : kParseErrors) {
        EXPECT_EQ(analysed(parser, analyzer, c.text), c.expected) << c.text;
        // Nothing is left pushed back, half-read or nested.
        EXPECT_EQ(analysed(parser, analyzer, good), expected) << "after " << c.text;
    }
    // And after an analysis failure deep inside a loop.
    EXPECT_EQ(analysed(parser, analyzer, "function () loop block x; var y; end block; end loop; end function"),
              "1:31 Late variable declaration");
    // The analysis error was raised with a loop and a block open; the good text afterwards must
    // come out as before, with no loop or scope left over from it.
    EXPECT_EQ(analysed(parser, analyzer, good), expected);
}

} // namespace

namespace {

// Every prefix of a text that uses every construct: a tree or a Parse_Error
// (never another exception, a crash or a leak), and the parser and analyser
// are fit for the whole text afterwards.
TEST(KclParseErrors, EveryPrefixOfAFunction)
{
    // The text holds each statement form, defaults, list and map constructors with trailing
    // commas, a builtin alias, self calls, a path, a unit value and a nested definition, so its
    // prefixes break off inside each of them.
    const std::string text =
        "function (a, b := -1, c := [1, \"x\"],)\n"
        "  var n := {\"k\": a, b: function (m) : keys,};\n"
        "  for i is 1 to 10 step 2 loop\n"
        "    exit when i > b ? a : -c[1];\n"
        "    block var t := self(i, n[\"k\"]); t &= `app.x`; end block;\n"
        "  end loop;\n"
        "  while !(a and b or c xor d in e) loop n[1][2] += a * b / c % 2 ^ 3; exit; end loop;\n"
        "  if a = 1 then return 1; elsif a != 2 then return a <= 3; else app.count := a >= 4 & \"s\"; end if;\n"
        "  loop exit; end loop;\n"
        "  return function () return 5[V] - .5; end function;\n"
        "end function";
    Kcl_Parser parser;
    Kcl_Semantic_Analyzer analyzer;
    const std::string whole = analysed(parser, analyzer, text);
    ASSERT_EQ(whole.rfind("(function", 0), 0u) << whole;
    // n runs from 0, the empty text, to size - 1, the text missing only its last byte; the whole
    // text was already analysed above.
    for (size_t n = 0; n < text.size(); ++n) {
        const std::string prefix = text.substr(0, n);
        std::string out;
        try {
            // A Parse_Error comes back as text from analysed; any std::exception that escapes is
            // counted as a failure, and the loop moves on to the next prefix.
            out = analysed(parser, analyzer, prefix);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "prefix of " << n << " bytes: " << e.what();
            continue;
        }
        // Even the longest prefix stops one byte short of the closing "function" keyword, so no
        // prefix may yield a tree.
        EXPECT_NE(out.rfind("(function", 0), 0u) << "a prefix of " << n << " bytes is no whole function";
        // The full text after each failed prefix must give the tree from before, so no state from
        // the broken prefix carried over.
        EXPECT_EQ(analysed(parser, analyzer, text), whole) << "after the prefix of " << n << " bytes";
    }
}

} // namespace
