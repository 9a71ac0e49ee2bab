// The syntax tree's classes: kind numbers, dispatch, links, ownership and the
// adders' limits.
#include "AstBuilders.h"
#include "AstPrinter.h"

#include "core/kcl/Kcl_Hash.h"
#include "core/units/Unit.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using namespace kest;
using namespace kcltest;

namespace {

// Counts live nodes of a class, so a test sees what was deleted.
int g_live = 0;
// Wraps a node class so that each construction adds one to g_live and each destruction takes one
// away. Since the destructor overrides, T's destructor is virtual, so deleting a Tracked node
// through an Ast_Node pointer, as its owner does, still runs the decrement.
template <class T>
struct Tracked : T {
    // Forwards every argument unchanged to T's constructor, so a Tracked node is built with
    // exactly the arguments the plain class takes.
    template <class... A>
    explicit Tracked(A&&... args) : T(std::forward<A>(args)...)
    {
        ++g_live;
    }
    ~Tracked() override { --g_live; }
};

// Names the visit operation a node's accept calls.
class Which : public Ast_Processor
{
public:
    std::string name;
    void visitLiteral(Ast_Literal&) override { name = "visitLiteral"; }
    void visitMap(Ast_Map&) override { name = "visitMap"; }
    void visitList(Ast_List&) override { name = "visitList"; }
    void visitFunctionCall(Ast_Function_Call&) override { name = "visitFunctionCall"; }
    void visitSymbol(Ast_Symbol&) override { name = "visitSymbol"; }
    void visitUnaryOp(Ast_Unary_Op&) override { name = "visitUnaryOp"; }
    void visitBinaryOp(Ast_Binary_Op&) override { name = "visitBinaryOp"; }
    void visitAssign(Ast_Assign&) override { name = "visitAssign"; }
    void visitNth(Ast_Nth&) override { name = "visitNth"; }
    void visitConditional(Ast_Conditional&) override { name = "visitConditional"; }
    void visitFunctionDefinition(Ast_Function_Definition&) override { name = "visitFunctionDefinition"; }
    void visitBlock(Ast_Block&) override { name = "visitBlock"; }
    void visitExit(Ast_Exit&) override { name = "visitExit"; }
    void visitExpressionStatement(Ast_Expression_Statement&) override { name = "visitExpressionStatement"; }
    void visitIf(Ast_If&) override { name = "visitIf"; }
    void visitLoop(Ast_Loop&) override { name = "visitLoop"; }
    void visitReturn(Ast_Return&) override { name = "visitReturn"; }
    void visitVar(Ast_Var&) override { name = "visitVar"; }
};

// Each row builds one node and checks both the number kind() reports and the visit method accept
// calls. Ast_Assign is expected to report kind 7, the same as Ast_Binary_Op, and Ast_If kind 11,
// the same as an expression statement. So only accept, not kind(), tells those pairs apart.
TEST(KclAst, KindsAndDispatch)
{
    const struct {
        std::function<Ast_Node*()> make;
        int kind;
        const char* visit;
    } cases[] = {
        {[] { return lit(1); }, 0, "visitLiteral"},
        {[] { return map({}); }, 1, "visitMap"},
        {[] { return list({}); }, 2, "visitList"},
        {[] { return sym("x"); }, 3, "visitSymbol"},
        {[] { return call("f", {}); }, 4, "visitFunctionCall"},
        {[] { return new Ast_Function_Definition({}); }, 5, "visitFunctionDefinition"},
        {[] { return new Ast_Unary_Op(TokenMinus, sym("x"), 0, nullptr, {}); }, 6, "visitUnaryOp"},
        {[] { return new Ast_Binary_Op(TokenPlus, sym("x"), sym("y"), 0, nullptr, {}); }, 7, "visitBinaryOp"},
        {[] { return new Ast_Assign(0, sym("x"), lit(1), {}); }, 7, "visitAssign"},
        {[] { return cond(sym("c"), lit(1), lit(2)); }, 9, "visitConditional"},
        {[] { return nth(sym("a"), lit(1)); }, 10, "visitNth"},
        {[] { return stmt(sym("x")); }, 11, "visitExpressionStatement"},
        {[] { return new Ast_If({}); }, 11, "visitIf"},
        {[] { return block({}); }, 12, "visitBlock"},
        {[] { return exitStmt(); }, 13, "visitExit"},
        {[] { return new Ast_Loop(block({}), {}); }, 15, "visitLoop"},
        {[] { return ret(litNull()); }, 16, "visitReturn"},
        {[] { return var("x"); }, 17, "visitVar"},
    };
    for (const auto& c : cases) {
        // Owning each node in a unique_ptr deletes it, with all its parts, before the next row is
        // built.
        std::unique_ptr<Ast_Node> n(c.make());
        Which which;
        n->accept(which);
        // Streaming the visit name labels a failing row, since kind numbers repeat across rows.
        EXPECT_EQ(n->kind(), c.kind) << c.visit;
        EXPECT_EQ(which.name, c.visit);
    }
}

TEST(KclAst, PositionsOfStatementsComeFromTheirParts)
{
    // A statement takes its position from the expression it holds, and a return from its value.
    // The var's position is the one passed to var().
    std::unique_ptr<Ast_Statement> e(stmt(sym("x", at(3, 7))));
    std::unique_ptr<Ast_Statement> r(ret(lit(1, at(4, 9))));
    std::unique_ptr<Ast_Var> v(var("y", nullptr, at(5, 5)));
    EXPECT_EQ(e->position(), at(3, 7));
    EXPECT_EQ(r->position(), at(4, 9));
    EXPECT_EQ(v->position(), at(5, 5));
    // A declaration without a value holds a null literal.
    ASSERT_NE(v->initialValue(), nullptr);
    EXPECT_EQ(printAst(v.get()), "(var y null)");
}

// link() points from an expression to the node that holds it: operands to their operator, elements
// to their list or map, arguments to their call, and the three parts to the conditional. The
// statement at the top owns the whole tree, so deleting s frees every node made here.
TEST(KclAst, HoldersLinkTheirExpressions)
{
    Ast_Expression* a = sym("a");
    Ast_Expression* b = lit(2);
    Ast_Expression* c = sym("c");
    Ast_Expression* k = lit("k");
    Ast_Expression* v = sym("v");
    Ast_Expression* arg = sym("arg");
    Ast_Expression* operand = sym("o");
    // The star token, the two operands, the hash of the builtin name, nullptr and a default
    // position.
    auto* bin = new Ast_Binary_Op(TokenStar, a, b, hashName("$mul"), nullptr, {});
    auto* neg = new Ast_Unary_Op(TokenMinus, operand, hashName("$neg"), nullptr, {});
    auto* l = list({bin, c});
    auto* m = map({k, v});
    auto* f = call("f", {arg, neg});
    auto* conditional = cond(l, m, f);
    std::unique_ptr<Ast_Statement> s(stmt(conditional));

    EXPECT_EQ(a->link(), bin);
    EXPECT_EQ(b->link(), bin);
    EXPECT_EQ(operand->link(), neg);
    EXPECT_EQ(bin->link(), l);
    EXPECT_EQ(c->link(), l);
    EXPECT_EQ(k->link(), m);
    EXPECT_EQ(v->link(), m);
    EXPECT_EQ(arg->link(), f);
    EXPECT_EQ(neg->link(), f);
    EXPECT_EQ(l->link(), conditional);
    EXPECT_EQ(m->link(), conditional);
    EXPECT_EQ(f->link(), conditional);
    EXPECT_EQ(conditional->link(), nullptr); // a statement does not link
    EXPECT_EQ(printAst(s.get()), "(expr (? (list (* a 2) c) (map (\"k\" v)) (call f arg (- o))))");
}

// Indexes count from 0, and an index outside the entries gives nullptr instead of failing. A map
// is built from a flat key, value, key, value row, so four items make entryCount 2.
TEST(KclAst, Accessors)
{
    std::unique_ptr<Ast_Map> m(map({lit("a"), lit(1), lit("b"), sym("x")}));
    EXPECT_EQ(m->entryCount(), 2);
    EXPECT_EQ(printAst(m->entryFirst(1)), "\"b\"");
    EXPECT_EQ(printAst(m->entrySecond(1)), "x");
    EXPECT_EQ(m->entryFirst(2), nullptr);
    EXPECT_EQ(m->entrySecond(-1), nullptr);

    std::unique_ptr<Ast_List> l(list({lit(1), sym("y")}));
    EXPECT_EQ(l->entryCount(), 2);
    EXPECT_EQ(printAst(l->element(1)), "y");
    EXPECT_EQ(l->element(2), nullptr);
    EXPECT_EQ(l->entryFirst(0), nullptr); // lists have no pairs

    // A function definition's entries are its parameters: entryFirst is the name and entrySecond
    // the default, nullptr when none was given.
    auto def = std::make_unique<Ast_Function_Definition>(at(1, 1));
    def->addParameter(sym("a"), nullptr);
    def->addParameter(sym("b"), lit(2));
    EXPECT_EQ(def->entryCount(), 2);
    EXPECT_EQ(def->parameterCount(), 2);
    EXPECT_EQ(printAst(def->entryFirst(1)), "b");
    EXPECT_EQ(def->entrySecond(0), nullptr);
    EXPECT_EQ(printAst(def->entrySecond(1)), "2");
    EXPECT_TRUE(def->builtinName().isNull());
    def->setBuiltinName(Value::makeString("length"));
    EXPECT_EQ(printAst(def.get()), "(function (a (b 2)) : length)");

    // A call's arguments are not entries, so entryCount stays 0. A call made without a name
    // reports isSelfCall and prints as "self".
    std::unique_ptr<Ast_Function_Call> named(call("f", {lit(1)}, at(2, 4)));
    std::unique_ptr<Ast_Function_Call> self(call(nullptr, {}, at(2, 9)));
    EXPECT_FALSE(named->isSelfCall());
    EXPECT_TRUE(self->isSelfCall());
    EXPECT_EQ(printValue(named->value()), "\"f\"");
    EXPECT_EQ(named->argumentCount(), 1);
    EXPECT_EQ(named->argument(1), nullptr);
    EXPECT_EQ(named->entryCount(), 0);
    EXPECT_EQ(printAst(self.get()), "(call self)");

    std::unique_ptr<Ast_Symbol> s(sym("app.autoSave"));
    EXPECT_EQ(printValue(s->value()), "\"app.autoSave\"");
}

TEST(KclAst, AssignmentAndIndexNodes)
{
    // A compound assignment reports the binary-op kind but no operator token and no builtin hash;
    // its operation is kept as assignmentKind, where Concat is 5. Depth starts at 0 and the target
    // name at null until they are set, and printing with scopes shows them as "(depth 3 s)".
    std::unique_ptr<Ast_Assign> a(new Ast_Assign(Ast_Assign::Concat, sym("s"), lit("t"), at(1, 3)));
    EXPECT_EQ(a->kind(), AstBinaryOp);
    EXPECT_EQ(a->operatorType(), TokenEOF);
    EXPECT_EQ(a->builtinHash(), 0);
    EXPECT_EQ(a->assignmentKind(), 5);
    EXPECT_EQ(a->depth(), 0);
    EXPECT_TRUE(a->targetName().isNull());
    a->setDepth(3);
    a->setTargetName(Value::makeString("s"));
    EXPECT_EQ(a->depth(), 3);
    EXPECT_EQ(printValue(a->targetName()), "\"s\"");
    EXPECT_EQ(printAst(a.get(), {.scopes = true}), "(&= s \"t\" (depth 3 s))");

    std::unique_ptr<Ast_Nth> n(nth(sym("a"), lit(1)));
    EXPECT_EQ(n->operatorType(), TokenEOF);
    EXPECT_EQ(n->builtinHash(), 0);
    EXPECT_FALSE(n->isAssignmentTarget());
}

TEST(KclAst, MarkAssignmentTargetFollowsTheIndexedSide)
{
    // a[b[i]][j]: the outer index and the inner a[...] are on the target's
    // spine; b[i] is an index expression and stays a read.
    Ast_Nth* inner = nth(sym("a"), nth(sym("b"), sym("i")));
    std::unique_ptr<Ast_Nth> outer(nth(inner, sym("j")));
    // Marking only the inner node changes inner alone: the outer one still prints as a plain nth.
    inner->markAssignmentTarget();
    EXPECT_EQ(printAst(outer.get()), "(nth (nth= a (nth b i)) j)");
    // Marking the outer node also marks the node it indexes, but never the index expressions, so
    // (nth b i) stays a read.
    outer->markAssignmentTarget();
    EXPECT_TRUE(outer->isAssignmentTarget());
    EXPECT_TRUE(inner->isAssignmentTarget());
    EXPECT_EQ(printAst(outer.get()), "(nth= (nth= a (nth b i)) j)");
}

// g_live is shared by every test, so it is reset before counting. Each adder returns false for the
// entry past 255 and deletes what it was given, so afterwards the live count equals only the
// accepted nodes. Leaving each scope must bring the count back to 0.
TEST(KclAst, AddersRefuseTheEntryPastTheLimit)
{
    g_live = 0;
    {
        Ast_Function_Call c(Value::makeString("f"), {});
        for (int i = 0; i < 255; ++i)
            ASSERT_TRUE(c.addArgument(new Tracked<Ast_Literal>(Value(i), Text_Position{})));
        EXPECT_FALSE(c.addArgument(new Tracked<Ast_Literal>(Value(255), Text_Position{})));
        EXPECT_EQ(c.argumentCount(), 255);
        // 255 accepted literals plus one refused: only 255 live means the refused one was deleted.
        EXPECT_EQ(g_live, 255); // the refused argument is gone
        EXPECT_EQ(printAst(c.argument(254)), "254");
    }
    EXPECT_EQ(g_live, 0);

    {
        Ast_Function_Definition d({});
        for (int i = 0; i < 255; ++i)
            ASSERT_TRUE(d.addParameter(new Tracked<Ast_Symbol>(Value::makeString("p"), Text_Position{}), nullptr));
        // Both the refused name and its default value are deleted: two nodes built, none kept.
        EXPECT_FALSE(d.addParameter(new Tracked<Ast_Symbol>(Value::makeString("q"), Text_Position{}),
                                    new Tracked<Ast_Literal>(Value(1), Text_Position{})));
        EXPECT_EQ(d.parameterCount(), 255);
        EXPECT_EQ(g_live, 255);
    }
    EXPECT_EQ(g_live, 0);

    {
        Ast_If s({});
        for (int i = 0; i < 255; ++i)
            ASSERT_TRUE(s.addBranch(new Tracked<Ast_Literal>(Value(i), Text_Position{}),
                                    new Tracked<Ast_Block>(nullptr, Text_Position{})));
        EXPECT_FALSE(s.addBranch(new Tracked<Ast_Literal>(Value(1), Text_Position{}),
                                 new Tracked<Ast_Block>(nullptr, Text_Position{})));
        EXPECT_EQ(s.branchCount(), 255);
        // Each branch is two nodes, a condition and a block, so 255 branches keep 510 alive.
        EXPECT_EQ(g_live, 510);
    }
    EXPECT_EQ(g_live, 0);

    // Lists and maps have no limit.
    std::unique_ptr<Ast_List> l(list({}));
    for (int i = 0; i < 300; ++i)
        l->add(lit(i));
    EXPECT_EQ(l->entryCount(), 300);
}

TEST(KclAst, ReplacingPartsDeletesThePreviousOnes)
{
    g_live = 0;
    {
        Ast_Function_Definition d({});
        EXPECT_EQ(d.body(), nullptr);
        // The second setBody deletes the first body, leaving one live block.
        d.setBody(new Tracked<Ast_Block>(nullptr, Text_Position{}));
        d.setBody(new Tracked<Ast_Block>(nullptr, Text_Position{}));
        EXPECT_EQ(g_live, 1);

        Ast_If s({});
        // setElse(nullptr) deletes the block it replaces and leaves no else part, so the count
        // stays at the body from the function above.
        s.setElse(new Tracked<Ast_Block>(nullptr, Text_Position{}));
        s.setElse(nullptr);
        EXPECT_EQ(g_live, 1);
        EXPECT_EQ(s.elseBlock(), nullptr);
    }
    EXPECT_EQ(g_live, 0);
}

TEST(KclAst, RemoveBranchMovesLaterBranchesDown)
{
    Ast_If s({});
    for (const char* c : {"a", "b", "c"})
        s.addBranch(sym(c), block({stmt(sym(c))}));
    // removeBranch only unlinks, so the condition and block are fetched first. Otherwise nothing
    // would delete them.
    Ast_Expression* condition = s.condition(1);
    Ast_Block* body = s.block(1);
    s.removeBranch(1); // the caller deletes the removed nodes
    delete condition;
    delete body;
    s.removeBranch(5); // out of range: nothing
    EXPECT_EQ(s.branchCount(), 2);
    EXPECT_EQ(printAst(&s), "(if (a (block (expr a))) (c (block (expr c))))");
    EXPECT_EQ(s.condition(2), nullptr);
    EXPECT_EQ(s.block(-1), nullptr);
}

TEST(KclAst, AppendAndPrependKeepTheChain)
{
    // prepend and append both keep first() and last() up to date, even when the block starts
    // empty.
    std::unique_ptr<Ast_Block> b(block({}));
    EXPECT_EQ(b->first(), nullptr);
    EXPECT_EQ(b->last(), nullptr);
    b->prepend(stmt(sym("b")));
    b->append(stmt(sym("c")));
    b->prepend(stmt(sym("a")));
    // A statement that heads a chain brings the chain along.
    Ast_Statement* d = stmt(sym("d"));
    d->setNext(stmt(sym("e")));
    // After appending d with e behind it, last() is e, the end of the chain, not d.
    b->append(d);
    EXPECT_EQ(printAst(b.get()), "(block (expr a) (expr b) (expr c) (expr d) (expr e))");
    EXPECT_EQ(printAst(b->last()), "(expr e)");
    EXPECT_EQ(b->last()->next(), nullptr);
    EXPECT_EQ(printAst(b->first()->next()), "(expr b)");
}

TEST(KclAst, WrapBodyPutsTheBodyIntoANewBlock)
{
    std::unique_ptr<Ast_Block> outer(block({}));
    Ast_Block* body = block({stmt(sym("x"))}, outer.get(), at(4, 2));
    auto* loop = new Ast_Loop(body, at(4, 1));
    outer->append(loop);
    // wrapBody makes a block with the old body's position and enclosing block, moves the old body
    // into it as its only statement, and re-parents the old body to it.
    loop->wrapBody();
    Ast_Block* wrapper = loop->body();
    ASSERT_NE(wrapper, body);
    EXPECT_EQ(wrapper->position(), at(4, 2));
    EXPECT_EQ(wrapper->enclosing(), outer.get());
    EXPECT_EQ(body->enclosing(), wrapper);
    EXPECT_EQ(wrapper->first(), body);
    EXPECT_EQ(wrapper->last(), body);
    // The parser's while form: a test in front of the old body.
    wrapper->prepend(new Ast_If({}));
    EXPECT_EQ(printAst(outer.get()), "(block (loop (block (if) (block (expr x)))))");
}

TEST(KclAst, PrinterShowsLiteralValues)
{
    // Doubles always print with a fraction digit (7.0), strings with C escapes, vectors with their
    // unit, timestamps as date(...), and errors with their code and any message.
    Value m = Value::makeMap();
    m.set(Value::makeString("k"), Value(1), true);
    Value l = Value::makeList(2);
    l.append(Value::fromDouble(7.0), true);
    l.append(Value::makeString("a\"b\n"), true);
    Unit volt;
    // The 4 is the length of "[mV]" in bytes.
    ASSERT_TRUE(Unit::parse("[mV]", 4, volt));
    const struct {
        Value v;
        const char* text;
    } cases[] = {
        {Value(), "null"},
        {Value(true), "true"},
        {Value(false), "false"},
        {Value(7), "7"},
        {Value::fromDouble(-2.5), "-2.5"},
        {Value::fromInteger(int64_t(1) << 40), "1099511627776"},
        {l, "[7.0, \"a\\\"b\\n\"]"},
        {m, "{\"k\": 1}"},
        {Value::makeVector(1.5, volt), "1.5[mV]"},
        {Value::makeTimestamp(123456789), "date(123456789)"},
        {Value::makeError(61), "error(61)"},
        {Value::makeError(2, "bad"), "error(2, \"bad\")"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(printValue(c.v), c.text);
}

} // namespace
