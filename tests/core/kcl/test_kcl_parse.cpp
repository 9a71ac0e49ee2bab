// The function form: the trees the parser builds (grouping, statements, the
// loop rewrites) and where their nodes stand.
#include "AstPositions.h"
#include "KclParseHelpers.h"

#include <gtest/gtest.h>

using namespace kest;
using namespace kcltest;

namespace {

struct Case {
    const char* text;
    const char* expected;
};

TEST(KclParse, ExpressionGrouping)
{
    const Case cases[] = {
        // Five binary levels, each grouping from the left.
        {"x := 1 + 2 * 3;", "(expr (:= x (+ 1 (* 2 3))))"},
        {"x := a - b - c;", "(expr (:= x (- (- a b) c)))"},
        {"x := a / b * c % d;", "(expr (:= x (% (* (/ a b) c) d)))"},
        {"x := 2 ^ 3 ^ 2;", "(expr (:= x (^ (^ 2 3) 2)))"},
        {"x := a & b + c;", "(expr (:= x (+ (& a b) c)))"},
        {"x := a + b = c * d;", "(expr (:= x (= (+ a b) (* c d))))"},
        {"x := a < b != c >= d;", "(expr (:= x (>= (!= (< a b) c) d)))"},
        {"x := a and b or c xor d in e;", "(expr (:= x (in (xor (or (and a b) c) d) e)))"},
        {"x := a or b = c;", "(expr (:= x (or a (= b c))))"},
        {"x := a <= b > c;", "(expr (:= x (> (<= a b) c)))"},
        // Prefix operators bind tighter than every binary one, looser than
        // indexing.
        {"x := -2 ^ 2;", "(expr (:= x (^ (- 2) 2)))"},
        {"x := !a and b;", "(expr (:= x (and (! a) b)))"},
        {"x := - - !a;", "(expr (:= x (- (- (! a)))))"},
        {"x := -a[1];", "(expr (:= x (- (nth a 1))))"},
        {"x := a[1][i + 1];", "(expr (:= x (nth (nth a 1) (+ i 1))))"},
        {"x := (a + b) * c;", "(expr (:= x (* (+ a b) c)))"},
        {"x := a - (b - c);", "(expr (:= x (- a (- b c))))"},
        // Conditionals and assignments group from the right.
        {"x := a ? b : c ? d : e;", "(expr (:= x (? a b (? c d e))))"},
        {"x := a ? b ? c : d : e;", "(expr (:= x (? a (? b c d) e)))"},
        {"x := a + 1 > b ? c and d : e;", "(expr (:= x (? (> (+ a 1) b) (and c d) e)))"},
        {"a := b += c -= d;", "(expr (:= a (+= b (-= c d))))"},
        {"a[i] *= b /= 2;", "(expr (*= (nth a i) (/= b 2)))"},
        {"s &= \"x\";", "(expr (&= s \"x\"))"},
        {"x := (c ? (a := 1) : 2);", "(expr (:= x (? c (:= a 1) 2)))"},
        {"app.autoSave := true;", "(expr (:= app.autoSave true))"},
    };
    Kcl_Parser parser;
    for (const Case& c : cases)
        EXPECT_EQ(statements(parser, c.text), c.expected) << c.text;
}

TEST(KclParse, PrimariesAndConstructors)
{
    const Case cases[] = {
        {"return 5;", "(return 5)"},
        {"return -2.5;", "(return (- 2.5))"},
        {"return \"a\\tb\";", "(return \"a\\tb\")"},
        {"return null;", "(return null)"},
        {"return 5[V];", "(return 5.0[V])"},
        {"return [];", "(return (list))"},
        {"return [1, x, [2]];", "(return (list 1 x (list 2)))"},
        {"return {};", "(return (map))"},
        {"return {\"a\": 1, b: x + 1};", "(return (map (\"a\" 1) (b (+ x 1))))"},
        // A comma may follow the last map entry (not the last list element).
        {"return {\"a\": 1, \"b\": [true],};", "(return (map (\"a\" 1) (\"b\" (list true))))"},
        {"return f();", "(return (call f))"},
        {"return f(1, g(x), self(2));", "(return (call f 1 (call g x) (call self 2)))"},
        {"return self();", "(return (call self))"},
        {"return app.count(x)[2];", "(return (nth (call app.count x) 2))"},
        {"return (x);", "(return x)"},
        // Function definitions as values: return value, variable, argument,
        // list element, map value, right side of ":=".
        {"return function (a) return a; end function;", "(return (function (a) (block (return a) (return null))))"},
        {"var f := function () end function;", "(var f (function () (block (return null))))"},
        {"g(function (m) : keys, 1);", "(expr (call g (function (m) : keys) 1))"},
        {"x := [function () : now];", "(expr (:= x (list (function () : now))))"},
        {"x := {\"f\": function (a,) : length};", "(expr (:= x (map (\"f\" (function (a) : length)))))"},
        {"x := function (a := 1) return a; end function;",
         "(expr (:= x (function ((a 1)) (block (return a) (return null)))))"},
    };
    Kcl_Parser parser;
    for (const Case& c : cases)
        EXPECT_EQ(statements(parser, c.text), c.expected) << c.text;
}

TEST(KclParse, FunctionDefinitions)
{
    const Case cases[] = {
        {"function () end function", "(function () (block (return null)))"},
        {"function () return 1; end function", "(function () (block (return 1) (return null)))"},
        {"function (a, b := 2) return a + b; end function",
         "(function (a (b 2)) (block (return (+ a b)) (return null)))"},
        // A comma may follow the last parameter.
        {"function (a, b,) return a; end function", "(function (a b) (block (return a) (return null)))"},
        // The builtin alias has no body and no "end function".
        {"function (m) : keys", "(function (m) : keys)"},
        {"function (a, b) : $not_written", "1:19 Unrecognized token"},
        // Defaults are folded at once.
        {"function (a := -1, b := 2 * 3, c := \"x\" & \"y\") end function",
         "(function ((a -1) (b 6) (c \"xy\")) (block (return null)))"},
        {"function (a := [1, 2], b := x) end function", "(function ((a [1, 2]) (b x)) (block (return null)))"},
        // Semicolons before and after statements are empty statements.
        {"function () ;; x := 1;;; ; y := 2; ; end function",
         "(function () (block (expr (:= x 1)) (expr (:= y 2)) (return null)))"},
        {"function () // comment\n  return 1; // more\nend function", "(function () (block (return 1) (return null)))"},
        // Not a definition at all.
        {"5", "<none>"},
        {"", "<none>"},
        {"x := function () end function", "<none>"},
    };
    Kcl_Parser parser;
    for (const Case& c : cases)
        EXPECT_EQ(parsed(parser, c.text), c.expected) << c.text;
}

TEST(KclParse, Statements)
{
    const Case cases[] = {
        {"var x;", "(var x null)"},
        {"var x := 1; var y := x;", "(var x 1) (var y x)"},
        {"block var y := 1; f(y); end block;", "(block (var y 1) (expr (call f y)))"},
        {"block end block;", "(block)"},
        {"if a then x := 1; end if;", "(if (a (block (expr (:= x 1)))))"},
        {"if a then x := 1; elsif b then x := 2; elsif c then else x := 3; end if;",
         "(if (a (block (expr (:= x 1)))) (b (block (expr (:= x 2)))) (c (block)) (else (block (expr (:= x 3)))))"},
        {"if a then else end if;", "(if (a (block)) (else (block)))"},
        {"loop exit; end loop;", "(loop (block (exit)))"},
        {"loop loop exit; end loop; exit; end loop;", "(loop (block (loop (block (exit))) (exit)))"},
        {"return x;", "(return x)"},
    };
    Kcl_Parser parser;
    for (const Case& c : cases)
        EXPECT_EQ(statements(parser, c.text), c.expected) << c.text;
}

TEST(KclParse, LoopRewrites)
{
    const Case cases[] = {
        // exit when c;  is  if c then exit; end if;
        {"loop exit when x > 3; end loop;", "(loop (block (if ((> x 3) (block (exit))))))"},
        // while: a loop whose body first leaves when !c holds, the body in
        // a block of its own.
        {"while x < 3 loop x += 1; end loop;",
         "(loop (block (if ((! (< x 3)) (block (exit)))) (block (expr (+= x 1)))))"},
        {"while true loop end loop;", "(loop (block (if ((! true) (block (exit)))) (block)))"},
        // for: a block with the variable and the hidden ones, and a loop
        // that first tests, then runs the body, then steps.
        {"for i is 1 to n loop f(i); end loop;",
         "(block (var i 1) (var $last n) (var $step 1) (var $fwd (> (+ i $step) i)) (var $bwd (< (+ i $step) i)) "
         "(loop (block (if ((? $fwd (> i $last) (? $bwd (< i $last) (!= i $last))) (block (exit)))) "
         "(block (expr (call f i))) (expr (+= i $step)))))"},
        {"for k is a + 1 to 0 step -2 loop exit when k = 3; end loop;",
         "(block (var k (+ a 1)) (var $last 0) (var $step (- 2)) (var $fwd (> (+ k $step) k)) "
         "(var $bwd (< (+ k $step) k)) "
         "(loop (block (if ((? $fwd (> k $last) (? $bwd (< k $last) (!= k $last))) (block (exit)))) "
         "(block (if ((= k 3) (block (exit))))) (expr (+= k $step)))))"},
    };
    Kcl_Parser parser;
    for (const Case& c : cases)
        EXPECT_EQ(statements(parser, c.text), c.expected) << c.text;
}

TEST(KclParse, NestedForLoopsDeclareTheirOwnHiddenVariables)
{
    Kcl_Parser parser;
    Kcl_Semantic_Analyzer analyzer;
    const std::string text = inFunction("for i is 1 to 2 loop for j is i to 3 loop x := i * j; end loop; end loop;");
    EXPECT_EQ(
        analysed(parser, analyzer, text, {.scopes = true}),
        "(function () (block (params) (locals) (slots 10) "
        "(block (params) (locals i $last $step $fwd $bwd) (slots 10) "
        "(var i 1) (var $last 2) (var $step 1) (var $fwd (> (+ i $step) i)) (var $bwd (< (+ i $step) i)) "
        "(loop (block (params) (locals) (slots 5) "
        "(if ((? $fwd (> i $last) (? $bwd (< i $last) (!= i $last))) (block (params) (locals) (slots 0) (exit)))) "
        "(block (params) (locals) (slots 5) "
        "(block (params) (locals j $last $step $fwd $bwd) (slots 5) "
        "(var j i) (var $last 3) (var $step 1) (var $fwd (> (+ j $step) j)) (var $bwd (< (+ j $step) j)) "
        "(loop (block (params) (locals) (slots 0) "
        "(if ((? $fwd (> j $last) (? $bwd (< j $last) (!= j $last))) (block (params) (locals) (slots 0) (exit)))) "
        "(block (params) (locals) (slots 0) (expr (:= x (* i j) (depth 1 x)))) "
        "(expr (+= j $step (depth 1 j))))))) "
        "(expr (+= i $step (depth 1 i)))))) "
        "(return null)))");
}

TEST(KclParse, Positions)
{
    const Case cases[] = {
        // Operators at their token, an index node at its index, a call at
        // its name, constructors at their bracket.
        {"function () return a + b[c - 1]; end function",
         "(function@1:1 (block@1:13 (return@1:22 (+@1:22 a@1:20 (nth@1:28 b@1:24 (-@1:28 c@1:26 1@1:30)))) "
         "(return@0:0 null@0:0)))"},
        {"function (a, b := -1)\n  x := c ? f(a) : self([1], {});\nend function",
         "(function@1:1 a@1:11 (b@1:14 -1@1:19) (block@2:3 (expr@2:5 (:=@2:5 x@2:3 (?@2:10 c@2:8 (f@2:12 a@2:14) "
         "(self@2:19 (list@2:24 1@2:25) (map@2:29))))) (return@0:0 null@0:0)))"},
        {"function (m) : keys", "(function@1:1 m@1:11 : keys)"},
        // var without a value: the null stands at the name.
        {"function ()\n\tvar x;\nend function",
         "(function@1:1 (block@2:5 (var@2:9 x@2:9 null@2:9) (return@0:0 null@0:0)))"},
        // exit when: the if at "when", its block and the exit at "exit".
        {"function () loop exit when x; end loop; end function",
         "(function@1:1 (block@1:13 (loop@1:13 (block@1:18 (if@1:23 (x@1:28 (block@1:18 (exit@1:18)))))) "
         "(return@0:0 null@0:0)))"},
        // while: everything made up at (0, 0) but the wrapper, which stands
        // where the body does.
        {"function () while x loop y; end loop; end function",
         "(function@1:1 (block@1:13 (loop@1:21 (block@1:26 (if@0:0 ((!@0:0 x@1:19) (block@0:0 (exit@0:0)))) "
         "(block@1:26 (expr@1:26 y@1:26)))) (return@0:0 null@0:0)))"},
        // for: the variable at its name, $last at the bound, $step at the
        // step (or at "for" without one); the rest made up at (0, 0).
        {"function () for i is 1 to n step s loop y; end loop; end function",
         "(function@1:1 (block@1:13 (block@1:13 (var@1:17 i@1:17 1@1:22) (var@1:27 $last@1:27 n@1:27) "
         "(var@1:34 $step@1:34 s@1:34) "
         "(var@0:0 $fwd@0:0 (>@0:0 (+@0:0 i@0:0 $step@0:0) i@0:0)) (var@0:0 $bwd@0:0 (<@0:0 (+@0:0 i@0:0 $step@0:0) "
         "i@0:0)) "
         "(loop@1:36 (block@1:41 (if@0:0 ((?@0:0 $fwd@0:0 (>@0:0 i@0:0 $last@0:0) (?@0:0 $bwd@0:0 (<@0:0 i@0:0 "
         "$last@0:0) "
         "(!=@0:0 i@0:0 $last@0:0))) (block@0:0 (exit@0:0)))) (block@1:41 (expr@1:41 y@1:41)) "
         "(expr@0:0 (+=@0:0 i@0:0 $step@0:0))))) (return@0:0 null@0:0)))"},
        {"function () for i is 1 to 2 loop end loop; end function",
         "(function@1:1 (block@1:13 (block@1:13 (var@1:17 i@1:17 1@1:22) (var@1:27 $last@1:27 2@1:27) "
         "(var@1:13 $step@1:13 1@1:13) "
         "(var@0:0 $fwd@0:0 (>@0:0 (+@0:0 i@0:0 $step@0:0) i@0:0)) (var@0:0 $bwd@0:0 (<@0:0 (+@0:0 i@0:0 $step@0:0) "
         "i@0:0)) "
         "(loop@1:29 (block@1:34 (if@0:0 ((?@0:0 $fwd@0:0 (>@0:0 i@0:0 $last@0:0) (?@0:0 $bwd@0:0 (<@0:0 i@0:0 "
         "$last@0:0) "
         "(!=@0:0 i@0:0 $last@0:0))) (block@0:0 (exit@0:0)))) (block@1:34) "
         "(expr@0:0 (+=@0:0 i@0:0 $step@0:0))))) (return@0:0 null@0:0)))"},
        // A statement list stands at the next position: the token pushed
        // back, or else where reading stopped -- after "block" and "then"
        // here, at the start of the next line, since the LF that ended the
        // keyword has been read.
        {"function () block\n  x; end block; if c then\n  y; end if; end function",
         "(function@1:1 (block@1:13 (block@2:1 (expr@2:3 x@2:3)) (if@2:17 (c@2:20 (block@3:1 (expr@3:3 y@3:3)))) "
         "(return@0:0 null@0:0)))"},
    };
    Kcl_Parser parser;
    for (const Case& c : cases) {
        std::unique_ptr<Ast_Function_Definition> d;
        try {
            d = parseFunction(parser, c.text);
        } catch (const Parse_Error& e) {
            ADD_FAILURE() << c.text << ": " << errorText(e);
            continue;
        }
        EXPECT_EQ(printPositions(d.get()), c.expected) << c.text;
    }
}

TEST(KclParse, FoldingAfterAnalysis)
{
    const Case cases[] = {
        // A power is always a double.
        {"function () x := 2 ^ 3 ^ 2; return x; end function", "(function () (block (expr (:= x 64.0)) (return x)))"},
        {"function () return -2 ^ 2; end function", "(function () (block (return 4.0)))"},
        {"function () return 1 + 2 * 3 = 7 ? \"yes\" : \"no\"; end function", "(function () (block (return \"yes\")))"},
        {"function () return [1, 2, x]; end function", "(function () (block (return (list 1 2 x))))"},
        {"function () return {\"a\": 1, \"b\": 2,}; end function",
         "(function () (block (return {\"a\": 1, \"b\": 2})))"},
        // The made-up test of a while loop folds like written code.
        {"function () while 1 < 2 loop exit; end loop; end function",
         "(function () (block (loop (block (if (false (block (exit)))) (block (exit)))) (return null)))"},
    };
    Kcl_Parser parser;
    Kcl_Semantic_Analyzer analyzer;
    for (const Case& c : cases)
        EXPECT_EQ(analysed(parser, analyzer, c.text), c.expected) << c.text;
}

} // namespace
