// Semantic analysis on hand-built trees: every rule with its message and the
// node it names, the slot counting, assignment targets and exit placement.
#include "AstBuilders.h"
#include "AstPrinter.h"

#include "core/kcl/Kcl_Semantic_Analyzer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace kest;
using namespace kcltest;

namespace {

struct Param {
    const char* name;
    Text_Position at;
    Ast_Expression* defaultValue = nullptr;
};

// Builds a definition with the parameters in the given order. Unlike function(), it leaves the
// enclosing blocks under the body unset, so nested bodies made with it stay unlinked.
Ast_Function_Definition* fn(std::initializer_list<Param> params, Ast_Block* body, Text_Position p = {})
{
    auto* d = new Ast_Function_Definition(p);
    for (const Param& q : params)
        d->addParameter(sym(q.name, q.at), q.defaultValue);
    d->setBody(body);
    return d;
}

Ast_Binary_Op* plus(Ast_Expression* l, Ast_Expression* r, Text_Position p = {})
{
    // The 0 and nullptr arguments are passed as they stand. Only the operator, the operands and
    // the position matter to these tests.
    return new Ast_Binary_Op(TokenPlus, l, r, 0, nullptr, p);
}

Ast_Assign* assign(Ast_Expression* target, Ast_Expression* value, Text_Position p = {}, int32_t kind = Ast_Assign::Set)
{
    // Set is the default. AssignmentTargets passes Add to show that a compound assignment is
    // checked the same way.
    return new Ast_Assign(kind, target, value, p);
}

Ast_Loop* loop(Ast_Block* body, Text_Position p = {}) { return new Ast_Loop(body, p); }

Ast_If* ifThen(Ast_Expression* c, Ast_Block* b, Text_Position p = {})
{
    // Builds a single branch with no else block. linkStatement then links only that branch's
    // block.
    auto* s = new Ast_If(p);
    s->addBranch(c, b);
    return s;
}

// A nested block made the parser's way: its enclosing block is set.
Ast_Block* inner(std::initializer_list<Ast_Statement*> statements, Text_Position p = {})
{
    // The enclosing block is passed as null here. linkBlocks fills it in when the tree is built
    // through function().
    return block(statements, nullptr, p);
}

// Sets the enclosing blocks of every block below the statements of b, as
// the parser would have made them.
void linkBlocks(Ast_Block* b);

// Sets the enclosing block of the blocks a statement owns to the block holding the statement, not
// to the statement itself, then recurses into them. Declarations and expression statements own no
// blocks. A function definition inside an expression is therefore never linked, and its body keeps
// a null enclosing block.
void linkStatement(Ast_Statement* s, Ast_Block* enclosing)
{
    switch (s->kind()) {
    case AstBlock:
        static_cast<Ast_Block*>(s)->setEnclosing(enclosing);
        linkBlocks(static_cast<Ast_Block*>(s));
        return;
    case AstLoop:
        static_cast<Ast_Loop*>(s)->body()->setEnclosing(enclosing);
        linkBlocks(static_cast<Ast_Loop*>(s)->body());
        return;
    default:
        break;
    }
    // If statements are found by their type rather than by kind(). Every branch block and the else
    // block get the same enclosing block.
    if (auto* i = dynamic_cast<Ast_If*>(s)) {
        for (int k = 0; k < i->branchCount(); ++k) {
            i->block(k)->setEnclosing(enclosing);
            linkBlocks(i->block(k));
        }
        if (i->elseBlock() != nullptr) {
            i->elseBlock()->setEnclosing(enclosing);
            linkBlocks(i->elseBlock());
        }
    }
}

void linkBlocks(Ast_Block* b)
{
    // Walks the statements as a singly linked list from first() through next(), so statements
    // appended later are covered too.
    for (Ast_Statement* s = b->first(); s != nullptr; s = s->next())
        linkStatement(s, b);
}

Ast_Function_Definition* function(std::initializer_list<Ast_Statement*> statements,
                                  std::initializer_list<Param> params = {})
{
    // Building the body first and linking it before wrapping gives the parser's shape for every
    // if, loop and block reached from the top.
    Ast_Block* body = block(statements);
    linkBlocks(body);
    return fn(params, body);
}

// "" when the analysis passes, else "line:column message".
std::string analyse(Kcl_Semantic_Analyzer& analyser, Ast_Function_Definition& d)
{
    // Only Parse_Error is turned into text. Any other exception leaves the test, and a passing
    // analysis yields the empty string.
    try {
        analyser.analyzeFunction(d);
        return "";
    } catch (const Parse_Error& e) {
        return std::to_string(e.position().line) + ":" + std::to_string(e.position().column) + " " + e.what();
    }
}

std::string analyse(Ast_Function_Definition* d)
{
    // Owns d from here on and deletes it on return. Each call uses a fresh analyser, so no state
    // carries over from an earlier case.
    std::unique_ptr<Ast_Function_Definition> owned(d);
    Kcl_Semantic_Analyzer analyser;
    return analyse(analyser, *d);
}

// n declarations named prefix0, prefix1, ... at lines first, first + 1, ...
std::vector<Ast_Statement*> vars(const char* prefix, int n, int firstLine)
{
    // The column is always 5, which is why the late or excess declaration errors below read "N:5".
    std::vector<Ast_Statement*> out;
    for (int i = 0; i < n; ++i)
        out.push_back(var((prefix + std::to_string(i)).c_str(), nullptr, at(firstLine + i, 5)));
    return out;
}

Ast_Block* blockOf(const std::vector<Ast_Statement*>& statements, Ast_Block* enclosing = nullptr)
{
    // The enclosing block is given explicitly instead of linked. This lets the slot tests nest
    // blocks without going through linkBlocks.
    auto* b = new Ast_Block(enclosing, {});
    for (Ast_Statement* s : statements)
        b->append(s);
    return b;
}

TEST(KclSemantic, ParameterRules)
{
    const struct {
        const char* what;
        std::function<Ast_Function_Definition*()> make;
        const char* expected;
    } cases[] = {
        {"(a, b)",
         [] {
             return fn({{"a", at(1, 11)}, {"b", at(1, 14)}}, block({}));
         },
         ""},
        {"(a, a)",
         [] {
             return fn({{"a", at(1, 11)}, {"a", at(1, 14)}}, block({}));
         },
         "1:14 Duplicate parameter name"},
        {"(a := 1, b)",
         [] {
             // A default followed by a parameter without one is reported at the later parameter
             // (1:19), not at the one holding the default.
             return fn({{"a", at(1, 11), lit(1)}, {"b", at(1, 19)}}, block({}));
         },
         "1:19 Default value required for parameter"},
        {"(a, b := 2)",
         [] {
             return fn({{"a", at(1, 11)}, {"b", at(1, 14), lit(2)}}, block({}));
         },
         ""},
        {"(a := -1), folded by the parser",
         [] {
             // A literal double of -1 counts as a literal, so a negative default folded to a
             // single value passes.
             return fn({{"a", at(1, 11), litDouble(-1)}}, block({}));
         },
         ""},
        {"(a := [x])",
         [] {
             // A list is not a literal, even one holding only a name.
             return fn({{"a", at(1, 11), list({sym("x")})}}, block({}));
         },
         "1:11 Default value must be literal"},
        {"(a := 1, b := [x])",
         [] {
             return fn({{"a", at(1, 11), lit(1)}, {"b", at(1, 19), list({sym("x")})}}, block({}));
         },
         "1:19 Default value must be literal"},
        // The first rule broken wins: the duplicate before its default.
        {"(a := 1, a := x)",
         [] {
             return fn({{"a", at(1, 11), lit(1)}, {"a", at(1, 19), sym("x")}}, block({}));
         },
         "1:19 Duplicate parameter name"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(analyse(c.make()), c.expected) << c.what;
}

TEST(KclSemantic, ParametersAreTheFirstNamesOfTheBody)
{
    // Parameters a and b plus one local c. The assignment reads a, which shows that parameters are
    // visible in the body.
    std::unique_ptr<Ast_Function_Definition> d(function({var("c", nullptr, at(2, 5)), stmt(assign(sym("c"), sym("a")))},
                                                        {{"a", at(1, 11)}, {"b", at(1, 14), lit(2)}}));
    Kcl_Semantic_Analyzer analyser;
    EXPECT_EQ(analyse(analyser, *d), "");
    EXPECT_EQ(
        printAst(d.get(), {.scopes = true}),
        "(function (a (b 2)) (block (params a b) (locals c) (slots 1) (var c null) (expr (:= c a (depth 1 c)))))");
    // Parameters look up to negative numbers by their 1-based place: a is -1 and b is -2. Locals
    // count up from 1. Elsewhere a lookup that finds nothing gives 0.
    EXPECT_EQ(d->body()->lookup(Value::makeString("b")), -2);
    EXPECT_EQ(d->body()->lookup(Value::makeString("c")), 1);
}

TEST(KclSemantic, BuiltinFormChecksParametersButNoBody)
{
    // The ":" form has an empty body; whatever a body would hold is not
    // looked at, the parameters are.
    std::unique_ptr<Ast_Function_Definition> d(fn({{"m", at(1, 11)}}, block({exitStmt(at(3, 1))})));
    // Giving a builtin name switches to the ":" form. The exit at the top of the body would
    // otherwise fail with "Found exit without loop".
    d->setBuiltinName(Value::makeString("keys"));
    // release() hands the definition to analyse, which deletes it.
    EXPECT_EQ(analyse(d.release()), "");

    std::unique_ptr<Ast_Function_Definition> dup(fn({{"m", at(1, 11)}, {"m", at(1, 14)}}, block({})));
    dup->setBuiltinName(Value::makeString("keys"));
    EXPECT_EQ(analyse(dup.release()), "1:14 Duplicate parameter name");
}

TEST(KclSemantic, DeclarationPlacementAndDuplicates)
{
    const struct {
        const char* what;
        std::function<Ast_Function_Definition*()> make;
        const char* expected;
    } cases[] = {
        {"var a; x := 1; var b",
         [] {
             return function(
                 {var("a", nullptr, at(2, 5)), stmt(assign(sym("x"), lit(1))), var("b", nullptr, at(4, 5))});
         },
         "4:5 Late variable declaration"},
        {"a nested if branch and loop body begin with their own declarations",
         [] {
             // Each nested block starts its own run of declarations, wherever it sits in the outer
             // block. Undeclared names such as c are not reported.
             return function({var("a", nullptr, at(2, 5)), stmt(assign(sym("x"), lit(1))),
                              ifThen(sym("c"), inner({var("y"), stmt(assign(sym("y"), sym("a")))})),
                              loop(inner({var("z"), exitStmt()}))});
         },
         ""},
        {"a nested block ends the outer block's declarations",
         [] {
             // A nested block counts as an ordinary statement for the outer block, so c after it
             // is late even though the nested block only declares.
             return function({var("a"), inner({var("b")}), var("c", nullptr, at(5, 5))});
         },
         "5:5 Late variable declaration"},
        {"a late declaration inside a nested block",
         [] {
             return function({inner({stmt(sym("x")), var("b", nullptr, at(3, 9))})});
         },
         "3:9 Late variable declaration"},
        {"var a; var a",
         [] {
             return function({var("a", nullptr, at(2, 5)), var("a", nullptr, at(3, 5))});
         },
         "3:5 Duplicate variable definition"},
        {"parameter a, var a at the top",
         [] {
             // Parameters and the top block's locals share one scope, so redeclaring a parameter
             // at the top is a duplicate.
             return function({var("a", nullptr, at(2, 5))}, {{"a", at(1, 11)}});
         },
         "2:5 Duplicate variable definition"},
        {"var a, then var a again in a nested block",
         [] {
             // A nested block may reuse an outer name: its declaration hides the outer one instead
             // of clashing.
             return function({var("a"), inner({var("a")})});
         },
         ""},
        {"parameter a, var a in a nested block",
         [] {
             return function({inner({var("a")})}, {{"a", at(1, 11)}});
         },
         ""},
        // The declaration is made before its initial value is looked at.
        {"var x; var x := (f() := 1)",
         [] {
             // Had the initial value been checked first, its invalid target at 3:11 would have
             // been the error reported.
             return function({var("x"), var("x", assign(call("f", {}, at(3, 11)), lit(1)), at(3, 5))});
         },
         "3:5 Duplicate variable definition"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(analyse(c.make()), c.expected) << c.what;
}

TEST(KclSemantic, InnerDeclarationHidesOuterAndInitialValueReadsTheNewName)
{
    // var x := 5; block var x := x + 1; end block
    Ast_Symbol* use = sym("x", at(3, 14));
    Ast_Block* nested = inner({var("x", plus(use, lit(1)), at(3, 9))});
    std::unique_ptr<Ast_Function_Definition> d(function({var("x", lit(5), at(2, 5)), nested}));
    // The analyser is a temporary that lives only for this call.
    EXPECT_EQ(analyse(*std::make_unique<Kcl_Semantic_Analyzer>(), *d), "");
    EXPECT_EQ(printAst(d->body(), {.scopes = true}), "(block (params) (locals x) (slots 2) (var x 5) "
                                                     "(block (params) (locals x) (slots 1) (var x (+ x 1))))");
    // The x read by the initial value is the new local (slot 2), not the
    // outer one (slot 1).
    EXPECT_EQ(nested->lookup(use->name()), 2);
    EXPECT_EQ(d->body()->lookup(use->name()), 1);
}

TEST(KclSemantic, LocalSlotLimit)
{
    const auto flat = [](int n) {
        return [n] {
            auto* body = blockOf(vars("v", n, 2));
            return fn({{"p", at(1, 11)}, {"q", at(1, 14)}}, body); // parameters do not count
        };
    };
    // The outer body declares nothing. Its two blocks are siblings and reuse the same slots, so
    // the maximum is 200, not 400.
    const auto siblings = [] {
        auto* body = new Ast_Block(nullptr, {});
        body->append(blockOf(vars("a", 200, 2), body));
        body->append(blockOf(vars("b", 200, 300), body));
        return fn({}, body);
    };
    const auto nestedIn = [](int outer, int innerCount) {
        return [outer, innerCount] {
            std::vector<Ast_Statement*> statements = vars("o", outer, 2);
            auto* body = blockOf(statements);
            body->append(blockOf(vars("i", innerCount, 1000), body));
            return fn({}, body);
        };
    };
    const auto loopVars = [] {
        // The loop body's locals sit on top of the block around it.
        auto* body = blockOf(vars("o", 250, 2));
        auto* loopBody = blockOf(vars("i", 7, 1000), body);
        body->append(loop(loopBody));
        return fn({}, body);
    };

    const struct {
        const char* what;
        std::function<Ast_Function_Definition*()> make;
        const char* expected;
        int slots;
    } cases[] = {
        {"256 locals", flat(256), "", 256},
        {"257 locals", flat(257), "258:5 Too many local variables", 0},
        {"sibling blocks of 200 each", siblings, "", 200},
        {"100 nesting 156", nestedIn(100, 156), "", 256},
        {"100 nesting 157", nestedIn(100, 157), "1156:5 Too many local variables", 0},
        {"250 around a loop body of 7", loopVars, "1006:5 Too many local variables", 0},
    };
    for (const auto& c : cases) {
        std::unique_ptr<Ast_Function_Definition> d(c.make());
        Kcl_Semantic_Analyzer analyser;
        EXPECT_EQ(analyse(analyser, *d), c.expected) << c.what;
        // Slot counts are only checked when the analysis passed. maxLocals on the body gives the
        // largest number of slots in use at once, counting nested blocks.
        if (c.expected[0] == '\0') {
            EXPECT_EQ(d->body()->maxLocals(), c.slots) << c.what;
        }
    }
}

// target[1][1]... with levels index nodes; the k-th index node from the top
// stands at line k.
Ast_Expression* indexedTarget(int levels)
{
    Ast_Expression* e = sym("a", at(levels + 1, 1));
    for (int k = levels; k >= 1; --k)
        e = nth(e, lit(1), at(k, 1));
    return e;
}

TEST(KclSemantic, AssignmentTargets)
{
    const struct {
        const char* what;
        std::function<Ast_Expression*()> target;
        const char* expected;
        int depth;
    } cases[] = {
        {"x", [] { return sym("x"); }, "", 1},
        {"app.autoSave", [] { return sym("app.autoSave"); }, "", 1},
        {"a[i][j]", [] { return nth(nth(sym("a"), sym("i")), sym("j")); }, "", 3},
        {"252 index levels", [] { return indexedTarget(252); }, "", 253},
        {"253 index levels", [] { return indexedTarget(253); }, "253:1 Assignment target too deep", 0},
        {"f()", [] { return call("f", {}, at(2, 3)); }, "2:3 Invalid target for assignment", 0},
        {"(a + b)", [] { return plus(sym("a"), sym("b"), at(2, 6)); }, "2:6 Invalid target for assignment", 0},
        {"f()[1]", [] { return nth(call("f", {}, at(2, 3)), lit(1), at(2, 7)); }, "2:3 Invalid target for assignment",
         0},
        {"5", [] { return lit(5, at(2, 3)); }, "2:3 Invalid target for assignment", 0},
    };
    for (const auto& c : cases) {
        // A fresh assignment per case. Its right side is the literal 7 and it uses Add, the
        // compound form.
        Ast_Assign* a = assign(c.target(), lit(7), at(2, 10), Ast_Assign::Add);
        std::unique_ptr<Ast_Function_Definition> d(function({stmt(a)}));
        Kcl_Semantic_Analyzer analyser;
        EXPECT_EQ(analyse(analyser, *d), c.expected) << c.what;
        if (c.expected[0] != '\0')
            continue;
        EXPECT_EQ(a->depth(), c.depth) << c.what;
        // Every index node of the spine is a target; the base name is recorded.
        int marked = 0;
        // Walks down the left side of each index node, the spine, to the base name. Every node
        // passed must be marked as a target.
        for (Ast_Expression* e = a->left(); e->kind() == AstNth; e = static_cast<Ast_Nth*>(e)->left()) {
            EXPECT_TRUE(static_cast<Ast_Nth*>(e)->isAssignmentTarget()) << c.what;
            ++marked;
        }
        EXPECT_EQ(marked + 1, c.depth) << c.what;
        // The recorded target name is compared with the base symbol's text using size() rather
        // than relying on termination.
        const Value base = a->targetName();
        ASSERT_TRUE(base.isString()) << c.what;
        Ast_Expression* bottom = a->left();
        while (bottom->kind() == AstNth)
            bottom = static_cast<Ast_Nth*>(bottom)->left();
        EXPECT_EQ(std::string(base.chars(), size_t(base.size())),
                  std::string(static_cast<Ast_Symbol*>(bottom)->name().chars()))
            << c.what;
    }
}

TEST(KclSemantic, AssignmentVisitsValueThenTargetAndMarksOnlyTheSpine)
{
    // a[b[i] := 1][j] := (c := 2): the index nodes read inside an index are
    // no targets; nested assignments get their own data.
    Ast_Assign* innerIndexAssign = assign(nth(sym("b"), sym("i")), lit(1));
    Ast_Assign* value = assign(sym("c"), lit(2));
    Ast_Assign* outer = assign(nth(nth(sym("a"), innerIndexAssign), sym("j")), value);
    std::unique_ptr<Ast_Function_Definition> d(function({stmt(outer)}));
    EXPECT_EQ(analyse(*std::make_unique<Kcl_Semantic_Analyzer>(), *d), "");
    // In the print, nth= marks a target index and nth a plain read. The assignment inside the
    // index gets its own depth 2 and base b, while the outer one counts only its own spine, depth
    // 3.
    EXPECT_EQ(printAst(outer, {.scopes = true}),
              "(:= (nth= (nth= a (:= (nth= b i) 1 (depth 2 b))) j) (:= c 2 (depth 1 c)) (depth 3 a))");

    // A read of a[i] beside a target stays a read.
    std::unique_ptr<Ast_Function_Definition> e(function({stmt(assign(sym("x"), nth(sym("a"), sym("i"))))}));
    EXPECT_EQ(analyse(*std::make_unique<Kcl_Semantic_Analyzer>(), *e), "");
    EXPECT_EQ(printAst(e->body()->first(), {.scopes = true}), "(expr (:= x (nth a i) (depth 1 x)))");

    // The value is checked before the target: its broken assignment is the
    // one reported.
    EXPECT_EQ(analyse(function({stmt(assign(nth(sym("a"), assign(call("f", {}, at(2, 3)), lit(1))),
                                            assign(call("g", {}, at(2, 20)), lit(2))))})),
              "2:20 Invalid target for assignment");
}

TEST(KclSemantic, ExitPlacement)
{
    // Uses fn, so the nested body and its blocks are not linked. They stay separate from the outer
    // function's blocks.
    const auto nestedDef = [](Ast_Block* body) { return fn({}, body); };
    const struct {
        const char* what;
        std::function<Ast_Function_Definition*()> make;
        const char* expected;
    } cases[] = {
        {"exit at the top", [] { return function({exitStmt(at(2, 1))}); }, "2:1 Found exit without loop"},
        {"exit in a loop", [] { return function({loop(inner({exitStmt(at(2, 6))}))}); }, ""},
        {"exit in an if inside a loop", [] { return function({loop(inner({ifThen(sym("c"), inner({exitStmt()}))}))}); },
         ""},
        {"exit in an if outside any loop", [] { return function({ifThen(sym("c"), inner({exitStmt(at(3, 9))}))}); },
         "3:9 Found exit without loop"},
        {"exit after a loop",
         [] {
             // The loop is already closed, so the exit after it stands outside any loop.
             return function({loop(inner({})), exitStmt(at(3, 1))});
         },
         "3:1 Found exit without loop"},
        {"exit inside a loop of a nested function",
         [nestedDef] { return function({stmt(assign(sym("f"), nestedDef(block({loop(block({exitStmt()}))}))))}); }, ""},
        {"exit in a nested function outside its loops, the definition inside a loop",
         [nestedDef] {
             // Being inside an outer loop does not carry into a nested definition's body.
             return function({loop(inner({stmt(assign(sym("f"), nestedDef(block({exitStmt(at(4, 9))}))))}))});
         },
         "4:9 Found exit without loop"},
        {"the outer loop state survives a nested definition",
         [nestedDef] {
             // The nested definition's own loop ends without leaving the outer loop state changed.
             // The exit after the definition is still inside the outer loop.
             return function(
                 {loop(inner({stmt(assign(sym("f"), nestedDef(block({loop(block({}))})))), exitStmt(at(5, 5))}))});
         },
         ""},
        {"a nested definition does not put the outer code in a loop",
         [nestedDef] {
             return function({stmt(call("g", {nestedDef(block({loop(block({exitStmt()}))}))})), exitStmt(at(4, 1))});
         },
         "4:1 Found exit without loop"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(analyse(c.make()), c.expected) << c.what;
}

TEST(KclSemantic, NestedDefinitionsHaveTheirOwnScopes)
{
    // The outer function uses 200 slots; a nested one declares 100 of its
    // own, a name of the outer code, and a third level below it: none of it
    // counts against the outer function or sees its names.
    std::vector<Ast_Statement*> nestedStatements = vars("n", 100, 10);
    // o0 also names an outer local, yet it is no duplicate: the nested body does not see the outer
    // names.
    nestedStatements.push_back(var("o0"));
    Ast_Block* thirdBody = block({var("deep")});
    nestedStatements.push_back(stmt(call("h", {fn({{"z", {}}}, thirdBody)})));
    Ast_Block* nestedBody = blockOf(nestedStatements);
    Ast_Function_Definition* nested = fn({{"p", {}}}, nestedBody);

    Ast_Block* body = blockOf(vars("o", 200, 2));
    body->append(stmt(call("g", {nested})));
    // A second nested definition reuses the nested analyser and fails in it.
    body->append(stmt(call("g", {fn({{"q", {}}, {"q", at(9, 9)}}, block({}))})));
    std::unique_ptr<Ast_Function_Definition> d(fn({}, body));

    Kcl_Semantic_Analyzer analyser;
    EXPECT_EQ(analyse(analyser, *d), "9:9 Duplicate parameter name");
    EXPECT_EQ(body->maxLocals(), 200);
    // 101 is the 100 n locals plus o0. The parameter p is not counted but shows in parameterCount.
    EXPECT_EQ(nestedBody->maxLocals(), 101);
    EXPECT_EQ(nestedBody->parameterCount(), 1);
    // A nested function's body is not tied to the block around the definition.
    EXPECT_EQ(nestedBody->enclosing(), nullptr);
    EXPECT_EQ(thirdBody->maxLocals(), 1);
    // z is the third level's only parameter, so it looks up as -1. The outer o0 looks up as 0,
    // meaning not found.
    EXPECT_EQ(thirdBody->lookup(Value::makeString("z")), -1);
    EXPECT_EQ(thirdBody->lookup(Value::makeString("o0")), 0); // outer names are not seen
}

TEST(KclSemantic, AnalyserIsFitForTheNextFunctionAfterAFailure)
{
    Kcl_Semantic_Analyzer analyser;
    // Fails deep inside a loop and a nested block...
    std::unique_ptr<Ast_Function_Definition> bad(
        function({loop(inner({inner({stmt(sym("x")), var("late", nullptr, at(3, 9))})}))}));
    // The failure is thrown from inside a loop and two nested blocks, leaving the analyser
    // mid-walk.
    EXPECT_EQ(analyse(analyser, *bad), "3:9 Late variable declaration");
    // ...and the next function starts outside any loop and block.
    std::unique_ptr<Ast_Function_Definition> top(function({exitStmt(at(1, 20))}));
    // This exit is reported, so the loop state from the failed run did not survive.
    EXPECT_EQ(analyse(analyser, *top), "1:20 Found exit without loop");
    std::unique_ptr<Ast_Function_Definition> good(function({var("a"), loop(inner({exitStmt()}))}));
    EXPECT_EQ(analyse(analyser, *good), "");
    // One slot, so no locals were left over from the failed run.
    EXPECT_EQ(good->body()->maxLocals(), 1);
}

} // namespace
