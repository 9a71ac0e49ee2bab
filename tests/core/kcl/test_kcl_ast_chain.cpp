// A function may hold 10^5 statements, each owning the next: building,
// folding, visiting and destroying such a chain must not recurse along it.
// The work runs on a thread with a small stack, where a recursion along the
// chain would overflow at once.
#include "AstBuilders.h"
#include "AstPrinter.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <functional>
#include <string>

using namespace kest;
using namespace kcltest;

namespace {

constexpr int kStatements = 100000;
constexpr size_t kSmallStack = 256 * 1024;

void runOnSmallStack(const std::function<void()>& work)
{
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, kSmallStack), 0);
    pthread_t thread;
    auto body = [](void* arg) -> void* {
        (*static_cast<const std::function<void()>*>(arg))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, body, const_cast<std::function<void()>*>(&work)), 0);
    pthread_attr_destroy(&attr);
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
}

// x := (true ? i : y), which folds to x := i.
Ast_Statement* assignment(int i)
{
    return stmt(new Ast_Assign(0, sym("x"), cond(litBool(true), lit(i), sym("y")), {}));
}

// Counts the statements a block's chain holds by walking it in a loop.
int chainLength(const Ast_Block& b)
{
    int n = 0;
    for (const Ast_Statement* s = b.first(); s != nullptr; s = s->next())
        ++n;
    return n;
}

TEST(KclAstChain, LongBlockIsBuiltFoldedVisitedAndDestroyed)
{
    int length = 0;
    size_t printed = 0;
    std::string head, tail;
    runOnSmallStack([&] {
        auto* body = new Ast_Block(nullptr, {});
        for (int i = 0; i < kStatements; ++i)
            body->append(assignment(i));
        body->prepend(var("x"));
        body->append(ret(sym("x")));
        auto* def = new Ast_Function_Definition({});
        def->setBody(body);

        Ast_Expression* same = def->fold();
        length = chainLength(*body);
        const std::string text = printAst(same);
        printed = text.size();
        head = text.substr(0, 60);
        tail = text.substr(text.size() - 52);
        delete def;
    });
    EXPECT_EQ(length, kStatements + 2);
    EXPECT_EQ(head, "(function () (block (var x null) (expr (:= x 0)) (expr (:= x");
    EXPECT_EQ(tail, "(expr (:= x 99998)) (expr (:= x 99999)) (return x)))");
    EXPECT_GT(printed, size_t(kStatements) * 14);
}

TEST(KclAstChain, ReturnInTheMiddleDropsTheLongRest)
{
    int length = 0;
    std::string last;
    runOnSmallStack([&] {
        auto* body = new Ast_Block(nullptr, {});
        for (int i = 0; i < kStatements; ++i)
            body->append(i == 10 ? static_cast<Ast_Statement*>(ret(lit(i))) : assignment(i));
        body->fold();
        length = chainLength(*body);
        last = printAst(body->last());
        delete body;
    });
    EXPECT_EQ(length, 11);
    EXPECT_EQ(last, "(return 10)");
}

TEST(KclAstChain, LongChainsInsideNestedStatements)
{
    int total = 0;
    runOnSmallStack([&] {
        // Long blocks as an if branch, an else block and a loop body.
        auto fill = [](Ast_Block* b) {
            for (int i = 0; i < kStatements / 4; ++i)
                b->append(assignment(i));
            return b;
        };
        auto* top = new Ast_Block(nullptr, {});
        auto* branch = new Ast_If({});
        branch->addBranch(sym("c"), fill(new Ast_Block(top, {})));
        branch->setElse(fill(new Ast_Block(top, {})));
        top->append(branch);
        top->append(new Ast_Loop(fill(new Ast_Block(top, {})), {}));
        top->fold();
        total = chainLength(*branch->block(0)) + chainLength(*branch->elseBlock());
        delete top;
    });
    EXPECT_EQ(total, kStatements / 2);
}

} // namespace
