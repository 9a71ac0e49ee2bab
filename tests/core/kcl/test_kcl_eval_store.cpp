// Handlers of the settings store running on the store's own evaluator:
// their arguments, the store reads and writes they make, handlers that run
// inside handlers, the bounds on their nesting and running time, and
// several threads writing keys that have handlers.
#include "CodegenHelpers.h"
#include "EvalHelpers.h"

#include "core/kcl/Kcl_Code_Generator.h"
#include "core/nvdb/NVDB.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace kcltest;
using evaltest::key;
using evaltest::show;
using kest::Ast_Assign;
using kest::NVDB;

namespace {

// A body as the parser leaves it: the statements, then a return of null.
kest::Ast_Function_Definition* handler(std::initializer_list<Param> params,
                                       std::initializer_list<kest::Ast_Statement*> statements)
{
    kest::Ast_Function_Definition* d = def(params, statements);
    d->body()->append(ret(litNull()));
    Block_Linker().run(*d);
    kest::Kcl_Semantic_Analyzer().analyzeFunction(*d);
    return d;
}

kest::Ast_Expression* setKey(const char* path, kest::Ast_Expression* value)
{
    return assign(Ast_Assign::Set, sym(path), value);
}

TEST(KclEvalStore, ReadHandlerGetsTheKeyTextAndItsResultIsRead)
{
    NVDB db;
    // (key) return [key, 42]; on a.b; a.c reads a.b's result through a
    // store read, which runs a.b's handler on a temporary evaluator.
    db.set(key("a.b'OnRead"), generated(handler({{"key", nullptr}}, {ret(list({sym("key"), lit(42)}))})));
    db.set(key("a.c'OnRead"), generated(handler({{"key", nullptr}}, {ret(list({sym("a.b"), sym("key")}))})));
    EXPECT_EQ(show(db.get(key("a.b"))), "[\"a.b\",42]");
    EXPECT_EQ(show(db.get(key("a.c"))), "[[\"a.b\",42],\"a.c\"]");
    // A null result falls back on the default.
    db.set(key("a.d'Default"), Value(7));
    db.set(key("a.d'OnRead"), generated(handler({{"key", nullptr}}, {ret(litNull())})));
    EXPECT_EQ(show(db.get(key("a.d"))), "7");
}

TEST(KclEvalStore, WriteHandlersGetAsManyArgumentsAsTheyDeclare)
{
    NVDB db;
    db.set(key("w.one"), Value(1));
    db.set(key("w.two"), Value(1));
    db.set(key("w.three"), Value(1));
    db.set(key("w.one'OnWrite"), generated(handler({{"k", nullptr}}, {ret(list({sym("k")}))})));
    db.set(key("w.two'OnWrite"),
           generated(handler({{"k", nullptr}, {"v", nullptr}}, {ret(list({sym("k"), sym("v")}))})));
    db.set(key("w.three'OnWrite"), generated(handler({{"k", nullptr}, {"v", nullptr}, {"old", nullptr}},
                                                     {ret(list({sym("k"), sym("v"), sym("old")}))})));
    EXPECT_EQ(show(db.set(key("w.one"), Value(5))), "[\"w.one\"]");
    EXPECT_EQ(show(db.set(key("w.two"), Value(5))), "[\"w.two\",5]");
    EXPECT_EQ(show(db.set(key("w.three"), Value(5))), "[\"w.three\",5,1]");
    EXPECT_EQ(show(db.get(key("w.three"))), "[\"w.three\",5,1]");
}

TEST(KclEvalStore, HandlersReadAndWriteThroughTheStore)
{
    NVDB db;
    // Writes go through NVDB::set: validators apply and the result is the
    // value in force. (k, v) out.raw := v; return out.raw;
    db.set(key("out.raw'Max"), Value(10));
    db.set(key("in.x'OnWrite"), generated(handler({{"k", nullptr}, {"v", nullptr}},
                                                  {stmt(setKey("out.raw", sym("v"))), ret(sym("out.raw"))})));
    EXPECT_EQ(show(db.set(key("in.x"), Value(25))), "10");
    EXPECT_EQ(show(db.get(key("out.raw"))), "10");
    // Reads go through NVDB::get: defaults and redirections apply.
    db.set(key("cfg.limit'Default"), Value(3));
    db.set(key("alias.limit'Indirect"), key("cfg.limit"));
    db.set(key("in.y'OnWrite"),
           generated(handler({{"k", nullptr}, {"v", nullptr}}, {ret(bin("$mul", sym("v"), sym("alias.limit")))})));
    EXPECT_EQ(show(db.set(key("in.y"), Value(5))), "15");
    // Assigning to a settings path yields the value in force there.
    db.set(key("in.z'OnWrite"),
           generated(handler({{"k", nullptr}, {"v", nullptr}},
                             {ret(list({setKey("out.raw", sym("v")), setKey("out.free", sym("v"))}))})));
    EXPECT_EQ(show(db.set(key("in.z"), Value(99))), "[10,99]");
}

TEST(KclEvalStore, AHandlerThatWritesAKeyWithAHandlerGetsItsAnswer)
{
    NVDB db;
    // a's write handler writes b; b's doubles what it gets; a's stores the
    // answer plus one; b's update handler records the order of events.
    db.set(key("log"), Value::makeString(""));
    db.set(key("b'OnWrite"),
           generated(handler({{"k", nullptr}, {"v", nullptr}}, {stmt(assign(Ast_Assign::Concat, sym("log"), lit("b"))),
                                                                ret(bin("$mul", sym("v"), lit(2)))})));
    db.set(key("b'OnUpdate"),
           generated(handler({{"k", nullptr}}, {stmt(assign(Ast_Assign::Concat, sym("log"), lit("u")))})));
    db.set(key("a'OnWrite"), generated(handler({{"k", nullptr}, {"v", nullptr}},
                                               {var("r"), stmt(assign(Ast_Assign::Concat, sym("log"), lit("a"))),
                                                stmt(assign(Ast_Assign::Set, sym("r"), setKey("b", sym("v")))),
                                                stmt(assign(Ast_Assign::Concat, sym("log"), lit("A"))),
                                                ret(bin("$add", sym("r"), lit(1)))})));
    EXPECT_EQ(show(db.set(key("a"), Value(20))), "41");
    EXPECT_EQ(show(db.get(key("b"))), "40");
    EXPECT_EQ(show(db.get(key("log"))), "\"abuA\"");
}

TEST(KclEvalStore, AWriteHandlerThatWritesItsOwnKeyEndsWithStackOverflow)
{
    NVDB db;
    db.set(key("hits"), Value(0));
    // (k, v) hits += 1; return self.key := v;
    db.set(key("self.key'OnWrite"),
           generated(handler({{"k", nullptr}, {"v", nullptr}},
                             {stmt(assign(Ast_Assign::Add, sym("hits"), lit(1))), ret(setKey("self.key", sym("v")))})));
    const Value result = db.set(key("self.key"), Value(1));
    EXPECT_EQ(show(result), "error 41 Stack overflow");
    EXPECT_EQ(show(db.get(key("self.key"))), "error 41 Stack overflow");
    // The store's evaluator and one temporary evaluator per nesting level.
    EXPECT_EQ(show(db.get(key("hits"))), std::to_string(1 + kest::Evaluator::kMaxNesting));
    // The store stays usable, and the next write nests as deep again.
    EXPECT_EQ(show(db.set(key("other"), Value(3))), "3");
    db.set(key("self.key"), Value(2));
    EXPECT_EQ(show(db.get(key("hits"))), std::to_string(2 * (1 + kest::Evaluator::kMaxNesting)));
}

TEST(KclEvalStore, AReadHandlerThatReadsItsOwnKeyEndsWithStackOverflow)
{
    NVDB db;
    db.set(key("r.self'OnRead"), generated(handler({{"k", nullptr}}, {ret(list({sym("r.self")}))})));
    const Value v = db.get(key("r.self"));
    // Seventeen levels of lists around the error.
    Value inner = v;
    int levels = 0;
    while (inner.isList()) {
        inner = inner.at(1);
        ++levels;
    }
    EXPECT_EQ(levels, 1 + kest::Evaluator::kMaxNesting);
    EXPECT_EQ(show(inner), "error 41 Stack overflow");
}

TEST(KclEvalStore, AHandlerThatLoopsForeverEndsAtTheStepLimit)
{
    NVDB db;
    // (k, v) loop v += 0; end loop;
    db.set(key("spin'OnWrite"), generated(handler({{"k", nullptr}, {"v", nullptr}},
                                                  {loop({stmt(assign(Ast_Assign::Add, sym("v"), lit(0)))})})));
    EXPECT_EQ(show(db.set(key("spin"), Value(1))), "error 41 Step limit exceeded");
    // A handler that loops inside a nested handler ends on its own.
    db.set(key("outer'OnWrite"),
           generated(handler({{"k", nullptr}, {"v", nullptr}}, {ret(list({setKey("spin", sym("v")), lit("after")}))})));
    EXPECT_EQ(show(db.set(key("outer"), Value(2))),
              "[{\"#t\":2,\"#v\":{\"c\":41,\"m\":\"Step limit exceeded\"}},\"after\"]");
}

TEST(KclEvalStore, DeepRecursionInAHandlerEndsWithStackOverflow)
{
    NVDB db;
    // (k) return self(k); in the store's 64 slots.
    db.set(key("deep'OnRead"), generated(handler({{"k", nullptr}}, {ret(call(nullptr, {sym("k")}))})));
    EXPECT_EQ(show(db.get(key("deep"))), "error 41 Stack overflow");
}

TEST(KclEvalStore, FourThreadsWriteKeysWithWriteHandlers)
{
    NVDB db;
    constexpr int kThreads = 4;
    constexpr int kWrites = 300;
    db.set(key("total"), Value(0));
    // Every key of thread t: (k, v) total += 1; return v * 2;
    const Value onWrite =
        generated(handler({{"k", nullptr}, {"v", nullptr}},
                          {stmt(assign(Ast_Assign::Add, sym("total"), lit(1))), ret(bin("$mul", sym("v"), lit(2)))}));
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < 4; ++i)
            db.set(key(("t" + std::to_string(t) + ".k" + std::to_string(i) + "'OnWrite").c_str()), onWrite);
    std::vector<std::thread> threads;
    std::vector<int> wrong(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&db, &wrong, t] {
            for (int n = 1; n <= kWrites; ++n) {
                const std::string k = "t" + std::to_string(t) + ".k" + std::to_string(n % 4);
                const Value r = db.set(key(k.c_str()), Value(n));
                if (r.toInt(-1) != 2 * n)
                    ++wrong[size_t(t)];
            }
        });
    }
    for (std::thread& th : threads)
        th.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(wrong[size_t(t)], 0) << "thread " << t;
    // The handlers' read-modify-write of total ran inside the store's lock.
    EXPECT_EQ(show(db.get(key("total"))), std::to_string(kThreads * kWrites));
}

} // namespace
