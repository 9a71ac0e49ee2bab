// Handler attributes ("OnRead", "OnWrite", "OnUpdate"): when they run, with
// which arguments and in which order relative to validators, the store and
// listeners. Handlers run on a recording evaluator.
#include "NvdbFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace fixtures;
using kest::Value;
using nvdbtest::Call;
using nvdbtest::handler;
using nvdbtest::key;
using nvdbtest::RecordedStore;
using nvdbtest::RecordingListener;
using nvdbtest::show;

namespace {

// Turns a recorded call's arguments into their show() text, so a test can compare what a handler
// received as plain strings such as "\"a.c\"".
std::vector<std::string> args(const Call& c)
{
    std::vector<std::string> out;
    for (const Value& v : c.args)
        out.push_back(show(v));
    return out;
}

// These ids are passed to handler() and used as keys in the evaluator's behaviours. They come back
// in Call::id, which is how the tests tell the three handler kinds apart.
enum : int32_t { Read = 1, Write = 2, Update = 3 };

TEST(NvdbHandlers, OnReadGetsTheKeyTextOfTheNodeRead)
{
    RecordedStore r;
    auto& db = *r.store;
    r.evaluator->behaviours[Read] = [](int, const Value*) { return str("computed"); };
    db.set(key("a.c"), i32(1));
    db.set(key("a.c'OnRead"), handler(Read, 1));
    EXPECT_EQ(show(db.get(key("a.c"))), "\"computed\"");
    EXPECT_EQ(show(db.get(key("a.b.c"))), "\"computed\"");  // the nearest definition's
    EXPECT_EQ(show(db.get(key("a.c'OnRead"))), "function"); // attributes are read directly
    EXPECT_EQ(show(db.get(key("a.c'Default"))), "null");
    // Only the two reads of the value run the handler. Reading an attribute or an absent Default
    // runs none. Both calls pass "a.c", the node that holds OnRead, even for the read of "a.b.c".
    ASSERT_EQ(r.evaluator->calls.size(), 2u);
    for (const Call& c : r.evaluator->calls) {
        EXPECT_EQ(c.id, Read);
        EXPECT_EQ(args(c), (std::vector<std::string>{"\"a.c\""})); // always one argument
    }
}

// Each case uses a fresh store holding 9 with a Default of 5. The null case reads 5, not 9, so a
// null handler result skips the stored value as well.
TEST(NvdbHandlers, OnReadResults)
{
    const struct {
        Value result;
        const char* read;
    } cases[] = {
        {Value(), "5"},                    // null falls back to Default
        {Value::makeError(61), "error61"}, // an error is what get returns
        {str("r"), "\"r\""},
        {Value(false), "false"},
    };
    for (const auto& c : cases) {
        RecordedStore r;
        // The result is copied out of the case, so the lambda holds a copy of its own.
        const Value result = c.result;
        r.evaluator->behaviours[Read] = [result](int, const Value*) { return result; };
        r.store->set(key("k'Default"), i32(5));
        r.store->set(key("k"), i32(9));
        r.store->set(key("k'OnRead"), handler(Read, 0)); // one argument whatever it declares
        EXPECT_EQ(show(r.store->get(key("k"))), c.read);
        ASSERT_EQ(r.evaluator->calls.size(), 1u);
        EXPECT_EQ(r.evaluator->calls[0].args.size(), 1u);
    }
}

TEST(NvdbHandlers, WriteHandlersGetAsManyArgumentsAsTheyDeclare)
{
    const struct {
        int params;
        size_t argc;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {5, 3}};
    for (const auto& c : cases) {
        RecordedStore r;
        auto& db = *r.store;
        // With fewer than two arguments there is no candidate to hand back, so the behaviour
        // answers 77. That 77 becomes the stored value.
        r.evaluator->behaviours[Write] = [](int argc, const Value* a) { return argc >= 2 ? a[1] : i32(77); };
        db.set(key("w"), i32(1));
        db.set(key("w'OnWrite"), handler(Write, c.params));
        db.set(key("w'OnUpdate"), handler(Update, c.params));
        const Value result = db.set(key("w"), i32(2));
        // Each write makes exactly two calls, OnWrite first and then OnUpdate. The {5, 3} case
        // shows that declaring five parameters still gives only three arguments.
        ASSERT_EQ(r.evaluator->calls.size(), 2u) << c.params;
        // (key text, candidate, current) and (key text, new, previous), cut
        // to the declared parameters; with fewer than two the handler
        // answers 77, which is then the new value.
        const std::string stored = c.argc >= 2 ? "2" : "77";
        const std::vector<std::string> write = {"\"w\"", "2", "1"};
        const std::vector<std::string> update = {"\"w\"", stored, "1"};
        // The expected lists are cut to the declared count. With one parameter, for example, only
        // {"\"w\""} is expected.
        EXPECT_EQ(args(r.evaluator->calls[0]),
                  std::vector<std::string>(write.begin(), write.begin() + ptrdiff_t(c.argc)))
            << c.params;
        EXPECT_EQ(args(r.evaluator->calls[1]),
                  std::vector<std::string>(update.begin(), update.begin() + ptrdiff_t(c.argc)))
            << c.params;
        EXPECT_EQ(r.evaluator->calls[0].id, Write);
        EXPECT_EQ(r.evaluator->calls[1].id, Update);
        // set returns the value now stored: 2 when the handler echoed the candidate, otherwise 77.
        EXPECT_EQ(show(result), stored) << c.params;
    }
}

TEST(NvdbHandlers, DispatchOrder)
{
    RecordedStore r;
    auto& db = *r.store;
    // The validator lambda captures nothing, so it reaches the journal through this static
    // pointer.
    static nvdbtest::Journal* journal = nullptr;
    journal = &r.journal;
    ASSERT_TRUE(db.addValidatorForTesting("Check", [](const Value&, const Value& c, const Value& cur) {
        journal->push_back("validator " + show(c) + " current " + show(cur));
        return c;
    }));
    // The handlers look at the store while they run: OnWrite still sees the
    // previous value, OnUpdate the new one.
    r.evaluator->behaviours[Write] = [&](int, const Value* a) {
        r.journal.push_back("OnWrite sees " + show(db.get(key("p"))));
        // The candidate times ten is what gets stored. For a write of 4, 40 is both stored and
        // returned, while OnUpdate's "dropped" result changes nothing.
        return i32(a[1].toInt(0) * 10);
    };
    r.evaluator->behaviours[Update] = [&](int, const Value*) {
        r.journal.push_back("OnUpdate sees " + show(db.get(key("p"))));
        return str("dropped");
    };
    RecordingListener l(&r.journal);
    db.set(key("p"), i32(1));
    // Setting the "Check" attribute to true turns on the validator registered above for this node.
    db.set(key("p'Check"), Value(true));
    db.set(key("p'OnWrite"), handler(Write, 3));
    db.set(key("p'OnUpdate"), handler(Update, 3));
    db.addListener(&l);

    // The "handler N(...)" journal entries come from the recording evaluator and are logged before
    // each behaviour body runs. That is why each one comes before its "sees" line.
    EXPECT_EQ(show(db.set(key("p"), i32(4))), "40");
    EXPECT_EQ(r.journal, (std::vector<std::string>{
                             "validator 4 current 1",
                             "handler 2(\"p\",4,1)",
                             "OnWrite sees 1",
                             "handler 3(\"p\",40,1)",
                             "OnUpdate sees 40",
                             "listener p=40",
                         }));

    // An OnWrite result equal to the stored value changes nothing: no
    // OnUpdate, no listener.
    r.journal.clear();
    // Writing 4 again gives 40 after OnWrite, which equals the stored 40. The dispatch stops after
    // OnWrite.
    EXPECT_EQ(show(db.set(key("p"), i32(4))), "40");
    EXPECT_EQ(r.journal, (std::vector<std::string>{
                             "validator 4 current 40",
                             "handler 2(\"p\",4,40)",
                             "OnWrite sees 40",
                         }));
    db.removeListener(&l);
    // Reset the pointer so it does not outlive r.journal, which is destroyed with r.
    journal = nullptr;
}

// Handlers are attached only to the target "dev.y", yet writing and reading "x" runs them. The
// listener also hears the target's name.
TEST(NvdbHandlers, RedirectedWritesNameTheTarget)
{
    RecordedStore r;
    auto& db = *r.store;
    r.evaluator->behaviours[Write] = [](int, const Value* a) { return a[1]; };
    r.evaluator->behaviours[Read] = [](int, const Value*) { return str("read"); };
    RecordingListener l;
    db.set(key("x'Indirect"), str("dev.y"));
    db.set(key("dev.y'OnWrite"), handler(Write, 3));
    db.set(key("dev.y'OnUpdate"), handler(Update, 3));
    db.set(key("dev.y'OnRead"), handler(Read, 1));
    db.addListener(&l);
    db.set(key("x"), i32(5));
    EXPECT_EQ(show(db.get(key("x"))), "\"read\"");
    // Three calls are made: OnWrite and OnUpdate from the set, and OnRead from the get.
    ASSERT_EQ(r.evaluator->calls.size(), 3u);
    for (const Call& c : r.evaluator->calls)
        EXPECT_EQ(show(c.args.at(0)), "\"dev.y\"") << c.id;
    EXPECT_EQ(l.updates, (std::vector<std::string>{"dev.y=5"}));
    db.removeListener(&l);
}

TEST(NvdbHandlers, NonFunctionHandlersAndLoadModesRunNothing)
{
    RecordedStore r;
    auto& db = *r.store;
    // None of these attributes holds a function value: one is a string, one a number and one an
    // empty list. The write therefore simply stores 3.
    db.set(key("a'OnRead"), str("function() 1"));
    db.set(key("a'OnWrite"), i32(1));
    db.set(key("a'OnUpdate"), list({}));
    EXPECT_EQ(show(db.set(key("a"), i32(3))), "3");
    EXPECT_EQ(show(db.get(key("a"))), "3");

    db.set(key("b'OnWrite"), handler(Write, 3));
    db.set(key("b'OnUpdate"), handler(Update, 3));
    // In either loading mode the write is stored as given, even though real function handlers are
    // attached.
    db.setLoadingSettings(true);
    EXPECT_EQ(show(db.set(key("b"), i32(3))), "3");
    db.setLoadingSettings(false);
    db.setLoadingDefaults(true);
    EXPECT_EQ(show(db.set(key("b"), i32(4))), "4");
    db.setLoadingDefaults(false);
    // No call was recorded in either the non-function part or the loading part.
    EXPECT_TRUE(r.evaluator->calls.empty());

    // A store without an evaluator treats handlers as absent.
    kest::NVDB bare(nullptr);
    bare.set(key("c'OnWrite"), handler(Write, 3));
    bare.set(key("c'OnRead"), handler(Read, 1));
    EXPECT_EQ(show(bare.set(key("c"), i32(8))), "8");
    EXPECT_EQ(show(bare.get(key("c"))), "8");
}

TEST(NvdbHandlers, HandlersMayWriteTheStore)
{
    RecordedStore r;
    auto& db = *r.store;
    // OnWrite of a mirrors every write into b, whose own OnWrite doubles it.
    r.evaluator->behaviours[Write] = [&](int, const Value* a) {
        // a's OnWrite writes b from inside its own dispatch. b's OnWrite then doubles 3 to 6,
        // while a keeps the 3 it returned.
        if (bytes(a[0]) == "a")
            db.set(key("b"), a[1]);
        return bytes(a[0]) == "b" ? i32(a[1].toInt(0) * 2) : a[1];
    };
    db.set(key("a'OnWrite"), handler(Write, 2));
    db.set(key("b'OnWrite"), handler(Write, 2));
    EXPECT_EQ(show(db.set(key("a"), i32(3))), "3");
    EXPECT_EQ(show(db.get(key("b"))), "6");
    // A handler that replaces its own attribute while it runs.
    r.evaluator->behaviours[Update] = [&](int, const Value*) {
        // The behaviour clears its own OnUpdate attribute. The write of 4 runs it once and the
        // write of 5 finds none, so exactly one Update call is counted.
        db.set(key("a'OnUpdate"), Value());
        return Value();
    };
    db.set(key("a'OnUpdate"), handler(Update, 0));
    db.set(key("a"), i32(4));
    db.set(key("a"), i32(5));
    size_t updates = 0;
    for (const Call& c : r.evaluator->calls)
        updates += c.id == Update;
    EXPECT_EQ(updates, 1u);
}

} // namespace
