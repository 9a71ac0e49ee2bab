// Names and local slots of blocks.
#include "AstBuilders.h"
#include "AstPrinter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace kest;
using namespace kcltest;

namespace {

Value name(const std::string& text) { return Value::makeString(text.c_str()); }

// A nested block, owned by its parent's chain like the parser makes it.
Ast_Block* nested(Ast_Block* parent)
{
    auto* b = new Ast_Block(parent, {});
    parent->append(b);
    return b;
}

TEST(KclScope, ParametersLocalsAndNestedBlocks)
{
    std::unique_ptr<Ast_Block> top(block({}));
    EXPECT_TRUE(top->declareParameter(name("a")));
    EXPECT_TRUE(top->declareParameter(name("b")));
    EXPECT_TRUE(top->declareLocal(name("c")));
    Ast_Block* inner = nested(top.get());
    EXPECT_TRUE(inner->declareLocal(name("d")));

    const struct {
        Ast_Block* from;
        const char* name;
        int slot;
    } cases[] = {
        {top.get(), "a", -1}, {top.get(), "b", -2}, {top.get(), "c", 1}, {top.get(), "d", 0},
        {inner, "a", -1},     {inner, "b", -2},     {inner, "c", 1},     {inner, "d", 2},
        {inner, "zz", 0},     {inner, "A", 0}, // names are compared byte for byte
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.from->lookup(name(c.name)), c.slot) << c.name;

    EXPECT_EQ(top->parameterCount(), 2);
    EXPECT_EQ(top->localCount(), 1);
    EXPECT_EQ(top->outerLocalCount(), 0);
    EXPECT_EQ(inner->localCount(), 1);
    EXPECT_EQ(inner->outerLocalCount(), 1);
    EXPECT_EQ(top->maxLocals(), 2);
    EXPECT_EQ(inner->maxLocals(), 1);
    EXPECT_EQ(printAst(top.get(), {.scopes = true}),
              "(block (params a b) (locals c) (slots 2) (block (params) (locals d) (slots 1)))");
}

TEST(KclScope, DuplicatesAreRefusedInTheSameBlockOnly)
{
    std::unique_ptr<Ast_Block> top(block({}));
    EXPECT_TRUE(top->declareParameter(name("a")));
    EXPECT_FALSE(top->declareParameter(name("a")));
    EXPECT_FALSE(top->declareLocal(name("a"))); // a parameter of the top block
    EXPECT_TRUE(top->declareLocal(name("x")));
    EXPECT_FALSE(top->declareLocal(name("x")));
    EXPECT_EQ(top->nameCount(), 2);
    EXPECT_EQ(top->parameterCount(), 1);

    // A nested block may declare an outer name again; the inner one hides it.
    Ast_Block* inner = nested(top.get());
    EXPECT_TRUE(inner->declareLocal(name("x")));
    EXPECT_TRUE(inner->declareLocal(name("a")));
    EXPECT_EQ(top->lookup(name("x")), 1);
    EXPECT_EQ(inner->lookup(name("x")), 2);
    EXPECT_EQ(inner->lookup(name("a")), 3);
}

TEST(KclScope, SiblingBlocksShareTheirSlots)
{
    std::unique_ptr<Ast_Block> top(block({}));
    EXPECT_TRUE(top->declareLocal(name("t")));
    Ast_Block* first = nested(top.get());
    Ast_Block* second = nested(top.get());
    for (const char* n : {"p", "q", "r"})
        EXPECT_TRUE(first->declareLocal(name(n)));
    for (const char* n : {"u", "v"})
        EXPECT_TRUE(second->declareLocal(name(n)));
    EXPECT_EQ(first->lookup(name("p")), 2);
    EXPECT_EQ(second->lookup(name("u")), 2); // the slot p had
    EXPECT_EQ(second->lookup(name("v")), 3);
    EXPECT_EQ(second->lookup(name("p")), 0);
    EXPECT_EQ(top->maxLocals(), 4); // t and the larger sibling
}

TEST(KclScope, SlotMaximaTravelOutwardsAsFarAsNeeded)
{
    // top (1 local) > mid (2 locals) > deep (n locals), and a sibling of mid.
    std::unique_ptr<Ast_Block> top(block({}));
    top->declareLocal(name("t"));
    Ast_Block* mid = nested(top.get());
    mid->declareLocal(name("m1"));
    mid->declareLocal(name("m2"));
    EXPECT_EQ(mid->maxLocals(), 2);
    EXPECT_EQ(top->maxLocals(), 3);
    Ast_Block* deep = nested(mid);
    deep->declareLocal(name("d1"));
    EXPECT_EQ(deep->maxLocals(), 1);
    EXPECT_EQ(mid->maxLocals(), 3);
    EXPECT_EQ(top->maxLocals(), 4);
    EXPECT_EQ(deep->lookup(name("d1")), 4);

    // A sibling of mid that needs less leaves the maxima alone.
    Ast_Block* side = nested(top.get());
    side->declareLocal(name("s1"));
    side->declareLocal(name("s2"));
    EXPECT_EQ(top->maxLocals(), 4);
    // One that needs more raises the top block only as far as it needs.
    for (const char* n : {"s3", "s4", "s5"})
        side->declareLocal(name(n));
    EXPECT_EQ(side->maxLocals(), 5);
    EXPECT_EQ(top->maxLocals(), 6);
    EXPECT_EQ(mid->maxLocals(), 3);
}

TEST(KclScope, LargeBlocks)
{
    // Two sibling blocks of 200 locals need 200 slots; 100 locals nesting
    // 157 need 257.
    std::unique_ptr<Ast_Block> top(block({}));
    Ast_Block* a = nested(top.get());
    Ast_Block* b = nested(top.get());
    for (int i = 0; i < 200; ++i) {
        a->declareLocal(name("a" + std::to_string(i)));
        b->declareLocal(name("b" + std::to_string(i)));
    }
    EXPECT_EQ(top->maxLocals(), 200);

    std::unique_ptr<Ast_Block> top2(block({}));
    for (int i = 0; i < 100; ++i)
        top2->declareLocal(name("o" + std::to_string(i)));
    Ast_Block* in = nested(top2.get());
    for (int i = 0; i < 157; ++i)
        in->declareLocal(name("i" + std::to_string(i)));
    EXPECT_EQ(top2->maxLocals(), 257);
    EXPECT_EQ(in->lookup(name("i156")), 257);
}

} // namespace
