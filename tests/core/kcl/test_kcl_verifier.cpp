// The byte-code check: crafted code refused for the right reason (and its
// corrected twin accepted), refused code never running and never decoded,
// and every function the code generator makes accepted, also once written
// and read back.
#include "CodegenHelpers.h"
#include "EvalHelpers.h"

#include "core/kcl/Evaluator.h"
#include "core/kcl/Kcl_Code_Generator.h"
#include "core/kcl/Kcl_Compiler.h"
#include "core/kcl/Kcl_Verifier.h"
#include "core/io/Memory_Stream.h"
#include "core/value/Status.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using namespace evaltest;
using kest::Code_Check;

namespace {

// A valid function with no parameters and no reserved locals that returns 5; the call cases use it
// as a well-formed callee constant, and the constant and default checks below use it as the
// known-good function.
const Value kFive = function(0, {pushNulls(0), pushInt(5), ret()});

struct Crafted {
    // Label shown by SCOPED_TRACE, so a failing assertion names its case.
    const char* name;
    Value refused;
    // The first check the verifier reports for the refused code; only this one is compared, not
    // every fault it might hold.
    Code_Check why;
    // Index of the instruction at fault, counting the leading pushNulls as 0: "opcode 200" is word
    // 1, "more than 256 locals" faults at the pushNulls itself (0), and "no code" uses -1 because
    // no instruction exists.
    int position;
    Value accepted; // the same code with the fault mended
};

// Each case: code the check refuses, the instruction at fault, and a twin
// that differs only where the fault is.
std::vector<Crafted> craftedCases()
{
    // The cases fix the slot and jump numbering. Locals reserved by pushNulls(n) are slots 2 to
    // n+1 (with two, load(3) passes and load(4) fails), parameters count down from -2, and slots
    // 0, 1 and -1 can't be stored to. A jump offset counts from the jump's own index: jump(2) at
    // index 2 of a four-word body targets 4, past the end, while jump(1) lands on ret at 3. A call
    // pops its arguments and then the callee pushed after them, so callW(2) needs three values.
    return {
        {"opcode 200", function(0, {pushNulls(0), rawWord(200), pushInt(1), ret()}), Code_Check::BadOpcode, 1,
         function(0, {pushNulls(0), rawWord(0), pushInt(1), ret()})},
        {"opcode 14", function(0, {pushNulls(0), pushInt(1), rawWord(14), ret()}), Code_Check::BadOpcode, 2,
         function(0, {pushNulls(0), pushInt(1), rawWord(13), ret()})},
        {"constant index past the end", function(0, {pushNulls(0), pushK(1), ret()}, {Value(1)}),
         Code_Check::BadConstant, 1, function(0, {pushNulls(0), pushK(0), ret()}, {Value(1)})},
        {"constant index without constants", function(0, {pushNulls(0), pushK(0), ret()}), Code_Check::BadConstant, 1,
         function(0, {pushNulls(0), pushK(0), ret()}, {Value()})},
        {"store path index past the end", function(0, {pushNulls(0), pushStore(2), ret()}, {str("a"), str("b")}),
         Code_Check::BadConstant, 1, function(0, {pushNulls(0), pushStore(1), ret()}, {str("a"), str("b")})},
        {"load local 300", function(0, {pushNulls(2), load(300), ret()}), Code_Check::BadLoadSlot, 1,
         function(0, {pushNulls(2), load(3), ret()})},
        {"load local past the reserved locals", function(0, {pushNulls(2), load(4), ret()}), Code_Check::BadLoadSlot, 1,
         function(0, {pushNulls(2), load(3), ret()})},
        {"load local below the parameters", function(2, {pushNulls(0), load(-4), ret()}), Code_Check::BadLoadSlot, 1,
         function(2, {pushNulls(0), load(-3), ret()})},
        {"store local 0", function(0, {pushNulls(1), pushInt(1), store(0), ret()}), Code_Check::BadStoreSlot, 2,
         function(0, {pushNulls(1), pushInt(1), store(2), ret()})},
        {"store local 1", function(0, {pushNulls(1), pushInt(1), store(1), ret()}), Code_Check::BadStoreSlot, 2,
         function(0, {pushNulls(1), pushInt(1), store(2), ret()})},
        {"store local -1", function(1, {pushNulls(0), pushInt(1), store(-1), ret()}), Code_Check::BadStoreSlot, 2,
         function(1, {pushNulls(0), pushInt(1), store(-2), ret()})},
        {"store local past the reserved locals", function(0, {pushNulls(1), pushInt(1), store(3), ret()}),
         Code_Check::BadStoreSlot, 2, function(0, {pushNulls(1), pushInt(1), store(2), ret()})},
        {"jump past the end", function(0, {pushNulls(0), pushInt(1), jump(2), ret()}), Code_Check::BadJump, 2,
         function(0, {pushNulls(0), pushInt(1), jump(1), ret()})},
        {"jump before the start", function(0, {pushNulls(0), pushInt(1), jump(-3), ret()}), Code_Check::BadJump, 2,
         function(0, {pushNulls(0), pushInt(1), jump(1), ret()})},
        {"jump if false outside the code", function(1, {pushNulls(0), load(-2), jif(9), pushInt(1), ret()}),
         Code_Check::BadJump, 2, function(1, {pushNulls(0), load(-2), jif(1), pushInt(1), ret()})},
        {"runs off its end", function(0, {pushNulls(0), pushInt(1)}), Code_Check::RunsOffEnd, 1,
         function(0, {pushNulls(0), pushInt(1), ret()})},
        {"a branch that runs off its end", function(1, {pushNulls(0), load(-2), jif(3), pushInt(1), ret(), pushInt(2)}),
         Code_Check::RunsOffEnd, 5,
         function(1, {pushNulls(0), load(-2), jif(3), pushInt(1), ret(), pushInt(2), ret()})},
        {"pop below the frame", function(0, {pushNulls(1), pop(), pushInt(1), ret()}), Code_Check::PopsFrame, 1,
         function(0, {pushNulls(1), pushInt(1), pop(), pushInt(1), ret()})},
        {"return without a value", function(0, {pushNulls(1), ret()}), Code_Check::PopsFrame, 1,
         function(0, {pushNulls(1), load(2), ret()})},
        {"jump if false without a value", function(0, {pushNulls(0), jif(1), pushInt(1), ret()}), Code_Check::PopsFrame,
         1, function(0, {pushNulls(0), pushInt(0), jif(1), pushInt(1), ret()})},
        {"store local without a value", function(0, {pushNulls(1), store(2), pushInt(1), ret()}), Code_Check::PopsFrame,
         1, function(0, {pushNulls(1), pushInt(0), store(2), ret()})},
        {"clone top without a value", function(0, {pushNulls(1), cloneTop(), pushInt(1), ret()}), Code_Check::PopsFrame,
         1, function(0, {pushNulls(1), pushInt(1), cloneTop(), ret()})},
        {"a call with more arguments than values",
         function(0, {pushNulls(0), pushInt(1), pushK(0), callW(2), ret()}, {kFive}), Code_Check::PopsFrame, 3,
         function(0, {pushNulls(0), pushInt(1), pushK(0), callW(1), ret()}, {kFive})},
        {"a call without a callee", function(0, {pushNulls(0), callW(0), ret()}), Code_Check::PopsFrame, 1,
         function(0, {pushNulls(0), pushK(0), callW(0), ret()}, {kFive})},
        {"a builtin call with more arguments than values",
         function(0, {pushNulls(1), pushInt(1), builtin(kest::BuiltinAdd, 2), ret()}), Code_Check::PopsFrame, 2,
         function(0, {pushNulls(1), pushInt(1), pushInt(1), builtin(kest::BuiltinAdd, 2), ret()})},
        {"paths of different depths", function(0, {pushNulls(0), nop(), pushInt(1), jump(-2)}),
         Code_Check::DepthMismatch, 1, function(0, {pushNulls(0), nop(), pushInt(1), pop(), jump(-3)})},
        {"more than 256 locals", function(0, {pushNulls(257), pushInt(1), ret()}), Code_Check::BadShape, 0,
         function(0, {pushNulls(256), pushInt(1), ret()})},
        {"a depth no stack holds", function(0, {pushNulls(0), pushNulls(0xFFFFFF), pushNulls(0xFFFFFF), ret()}),
         Code_Check::TooDeep, 2, function(0, {pushNulls(0), pushNulls(0xFFFFFF), ret()})},
        {"no code", function(0, {}), Code_Check::RunsOffEnd, -1, function(0, {jump(0)})},
    };
}

// A record written and read back; good when the read left the stream good
// at the record's end.
Value writtenAndRead(const Value& v, bool* good = nullptr)
{
    // The record is written into a fixed 65536-byte buffer, and the read then takes it back from
    // the same stream.
    std::vector<char> buffer(1 << 16);
    kest::Memory_Stream stream(buffer.data(), int(buffer.size()), 0, false);
    v.write(stream);
    // The write must succeed, so a null from the read below comes from the reader refusing the
    // record, not from a short buffer.
    EXPECT_TRUE(stream.isGood());
    const Value r = Value::read(stream);
    if (good != nullptr)
        *good = stream.isGood() && stream.remaining() == 0;
    return r;
}

// The function's typed text read back: the literal form reads the typed
// map as a map, whose payload is then decoded.
Value typedPayload(const Value& f)
{
    // The typed text has the same map form seen in error results, with the payload under "#v".
    const std::string text = typed(f);
    kest::Kcl_Compiler compiler;
    // Read as a literal, not compiled, so nothing here turns the map back into a function.
    const Value map = compiler.parseLiteral(text.data(), int(text.size()));
    EXPECT_TRUE(map.isMap()) << text;
    return map.get(str("#v"));
}

// The same text as a map constructor inside function code, which folding
// turns into the function it describes, or leaves a map.
Value typedInCode(const Value& f)
{
    // Embedding the text in code lets the compiler's folding decide: the call's result is a
    // function only if that step accepted the payload.
    const Value g = compiled("function () return " + typed(f) + "; end function");
    kest::Evaluator e(nullptr, 64);
    return e.call(g, 0, nullptr);
}

TEST(KclVerifier, CraftedCodeIsRefusedAndItsTwinAccepted)
{
    // Each case is rebuilt by craftedCases(), so no case shares state with an earlier test.
    for (const Crafted& c : craftedCases()) {
        SCOPED_TRACE(c.name);
        // checkFunctionCode gives the reason and where it was found; verifyFunction below gives
        // only the yes or no.
        const kest::Code_Report report = kest::checkFunctionCode(c.refused);
        // Cast to int so a mismatch prints as a number, with the check's text beside it.
        EXPECT_EQ(int(report.check), int(c.why)) << kest::codeCheckText(report.check);
        EXPECT_EQ(report.position, c.position);
        EXPECT_FALSE(kest::verifyFunction(c.refused));
        const kest::Code_Report twin = kest::checkFunctionCode(c.accepted);
        // The twin must pass cleanly, which shows the refusal came from the one word that differs
        // and not from something else in the body.
        EXPECT_EQ(int(twin.check), int(Code_Check::Ok)) << kest::codeCheckText(twin.check) << " at " << twin.position;
        EXPECT_TRUE(kest::verifyFunction(c.accepted));
    }
}

TEST(KclVerifier, RefusedCodeNeverRuns)
{
    for (const Crafted& c : craftedCases()) {
        SCOPED_TRACE(c.name);
        // Called directly, through enter, and by the call instruction.
        const std::vector<Value> args(size_t(c.refused.maxArgs()), Value(1));
        // A fresh evaluator for each case, with no store.
        kest::Evaluator e(nullptr, 64);
        // Every case, whatever its check, shows the same error when called, so no refused body
        // runs even partly.
        EXPECT_EQ(show(e.call(c.refused, int(args.size()), args.data())), "error 41 Unknown instruction");
        // The same outcome when the function is entered and stepped instead of called.
        EXPECT_EQ(show(stepped(e, c.refused, args)), "error 41 Unknown instruction");
        // (f) return f(1, ...): the function arrives as an argument.
        std::vector<int32_t> words = {pushNulls(0)};
        // One argument per parameter of the refused function, pushed before the callee as the call
        // instruction expects.
        for (size_t i = 0; i < args.size(); ++i)
            words.push_back(pushInt(1));
        // load(-2) fetches the caller's single parameter, the refused function, as the callee; for
        // a one-parameter case the words are pushNulls(0), pushInt(1), load(-2), callW(1), ret.
        words.insert(words.end(), {load(-2), callW(int(args.size())), ret()});
        auto* code = new int32_t[words.size()];
        std::copy(words.begin(), words.end(), code);
        // The caller has one parameter, and its hand-built word array goes straight to
        // makeFunction with no constants.
        const Value caller = Value::makeFunction(1, 1, nullptr, code, int(words.size()), nullptr, 0);
        // The refused function arrives only as a runtime argument, so the call instruction has to
        // reject it at the call itself.
        EXPECT_EQ(run(caller, {c.refused}), "error 41 Unknown instruction");
        // A function that holds refused code among its constants is refused
        // itself, before anything runs.
        const Value holder = function(0, {pushNulls(0), pushK(0), ret()}, {c.refused});
        // The holder's own code is valid; it is refused only for the function in its constants.
        EXPECT_FALSE(kest::verifyFunction(holder));
        // The holder fails with the same error before it pushes anything.
        EXPECT_EQ(run(holder), "error 41 Unknown instruction");
    }
}

TEST(KclVerifier, RefusedCodeIsNotDecoded)
{
    for (const Crafted& c : craftedCases()) {
        SCOPED_TRACE(c.name);
        // Only "no code" has an empty body.
        if (c.refused.codeLength() == 0)
            continue; // no record or typed map holds a function without code
        bool good = false;
        // Read from a record: null, and the stream goes on in step.
        EXPECT_TRUE(writtenAndRead(c.refused, &good).isNull());
        // Even after the function inside was refused, the read ends exactly at the record's end.
        EXPECT_TRUE(good);
        EXPECT_TRUE(writtenAndRead(c.accepted, &good).isFunction());
        // From a typed map's payload: null, so the map stays a map.
        EXPECT_TRUE(Value::functionFromTyped(typedPayload(c.refused)).isNull());
        // The twin's payload decodes, so a null for the refused one comes from the check and not
        // from the typed form.
        EXPECT_TRUE(Value::functionFromTyped(typedPayload(c.accepted)).isFunction());
        // The refused payload stays a plain map after folding, and the accepted one becomes a
        // function.
        EXPECT_TRUE(typedInCode(c.refused).isMap());
        EXPECT_TRUE(typedInCode(c.accepted).isFunction());
    }
    // A list whose middle item is refused code reads on to its last item.
    const Value l = list({Value(1), craftedCases()[0].refused, Value(3)});
    // The first case's refused function sits between two integers.
    bool good = false;
    const Value r = writtenAndRead(l, &good);
    EXPECT_TRUE(good);
    // Only the middle item turns to null; the items on either side read back unchanged.
    EXPECT_EQ(typed(r), "[1,null,3]");
}

TEST(KclVerifier, FunctionsAmongConstantsAndDefaultsAreCheckedToo)
{
    // The first case's refused function, reused as the bad value below.
    const Value bad = craftedCases()[0].refused;
    const Value good = kFive;
    // The constant is never loaded by the code, so a refusal shows that every constant is checked
    // whether the code uses it or not.
    const auto withConstant = [](const Value& k) { return function(0, {pushNulls(0), pushInt(1), ret()}, {k}); };
    // A one-parameter function whose default for that parameter is d, and which returns the
    // parameter.
    const auto withDefault = [](const Value& d) { return function(0, 1, {pushNulls(0), load(-2), ret()}, {}, {d}); };
    EXPECT_TRUE(kest::verifyFunction(withConstant(good)));
    EXPECT_FALSE(kest::verifyFunction(withConstant(bad)));
    // Lists among the constants are searched for functions, and a valid one inside passes.
    EXPECT_TRUE(kest::verifyFunction(withConstant(list({Value(1), good}))));
    // The search goes to any depth: a bad function two lists down still refuses the outer
    // function.
    EXPECT_FALSE(kest::verifyFunction(withConstant(list({Value(1), list({bad})}))));
    // Map values are searched the same way.
    Value m = Value::makeMap();
    m.set(str("f"), bad, true);
    EXPECT_FALSE(kest::verifyFunction(withConstant(m)));
    EXPECT_TRUE(kest::verifyFunction(withDefault(good)));
    EXPECT_FALSE(kest::verifyFunction(withDefault(bad)));
    // A bad default three functions deep, reached through two levels of constants.
    EXPECT_FALSE(kest::verifyFunction(withConstant(withConstant(withDefault(bad)))));
    // A function that holds itself through a list it shares is judged once.
    Value loop = Value::makeList(2);
    // self holds loop as a constant, and the append below makes loop hold self, closing a cycle.
    const Value self = withConstant(loop);
    loop.append(self, true);
    // Returning true here also shows the check ends instead of following the cycle again and
    // again.
    EXPECT_TRUE(kest::verifyFunction(self));
    loop.setAt(1, Value(), true); // break the cycle so both are released
    // Values of other kinds are never accepted as code.
    EXPECT_FALSE(kest::verifyFunction(Value(5)));
    // A list that holds a valid function is still not a function.
    EXPECT_FALSE(kest::verifyFunction(list({good})));
}

TEST(KclVerifier, TheAnswerIsKeptWithTheFunction)
{
    // A hand-built function that nothing has checked yet.
    const Value f = function(0, {pushNulls(0), pushInt(2), ret()});
    // A new function starts out unchecked.
    EXPECT_FALSE(kest::isVerifiedFunction(f));
    kest::Evaluator e(nullptr, 8);
    EXPECT_EQ(show(e.call(f, 0, nullptr)), "2");
    EXPECT_TRUE(kest::isVerifiedFunction(f));         // checked on its first call
    EXPECT_TRUE(kest::isVerifiedFunction(f.clone())); // a copy is the same function
}

// ---- the generator's functions ----

using namespace kcltest;
using kest::Ast_Assign;

// Trees of every node kind, as the parser and analyser hand them over
// (every body ends with a return of null).
std::vector<std::pair<const char*, Value>> generatedFunctions()
{
    // Each entry pairs a trace label with the function the generator made from a tree built by the
    // test helpers.
    std::vector<std::pair<const char*, Value>> out;
    out.emplace_back("empty body", generated(fn({}, {ret(litNull())})));
    // Parameter b has 2 as its default and a has none.
    out.emplace_back("parameters and defaults", generated(fn({{"a", nullptr}, {"b", lit(2)}},
                                                             {ret(bin("$add", sym("a"), sym("b"))), ret(litNull())})));
    out.emplace_back(
        "lists and maps",
        generated(fn({{"x", nullptr}}, {var("l", list({lit(1), sym("x"), list({sym("x")})})),
                                        var("m", map({lit("k"), sym("x"), sym("x"), lit(2)})),
                                        stmt(assign(Ast_Assign::Add, nth(nth(sym("l"), lit(3)), lit(1)), lit(1))),
                                        ret(list({sym("l"), sym("m"), nth(sym("l"), lit(2))})), ret(litNull())})));
    // Calls through a parameter, to a builtin with one argument, to a builtin with none, and to a
    // dotted name with no builtin behind it.
    out.emplace_back("calls", generated(fn({{"f", nullptr}}, {stmt(call("f", {sym("f"), list({lit(1)}), lit(2)})),
                                                              stmt(call("length", {sym("f")})), stmt(call("now", {})),
                                                              stmt(call("app.unknown", {lit(1)})), ret(litNull())})));
    // A plain assignment and a concatenating one to settings paths, then a read of one.
    out.emplace_back("settings paths", generated(fn({}, {stmt(assign(Ast_Assign::Set, sym("app.x"), lit(1))),
                                                         stmt(assign(Ast_Assign::Concat, sym("app.y"), sym("app.x"))),
                                                         ret(sym("app.y")), ret(litNull())})));
    out.emplace_back(
        "conditionals and ifs",
        generated(fn({{"a", nullptr}}, {var("r", cond(sym("a"), lit(1), cond(un("$not", sym("a")), lit(2), lit(3)))),
                                        ifs({{sym("a"), block({var("t", lit(1)), stmt(assign(0, sym("r"), sym("t")))})},
                                             {bin("$gt", sym("a"), lit(1)), block({ret(lit(5))})}},
                                            block({stmt(assign(0, sym("r"), lit(0)))})),
                                        ret(sym("r")), ret(litNull())})));
    // An inner loop whose only statement is an exit, nested inside a loop that exits once i passes
    // 3.
    out.emplace_back(
        "loops and exits",
        generated(fn({}, {var("i", lit(0)),
                          loop({stmt(assign(Ast_Assign::Add, sym("i"), lit(1))),
                                ifs({{bin("$gt", sym("i"), lit(3)), block({exitStmt()})}}), loop({exitStmt()})}),
                          ret(sym("i")), ret(litNull())})));
    // A nested function whose parameter has a default, called with an argument in place of it.
    out.emplace_back(
        "nested function",
        generated(fn({}, {var("g", def({{"y", lit(1)}}, {ret(bin("$mul", sym("y"), lit(2))), ret(litNull())})),
                          ret(call("g", {lit(3)})), ret(litNull())})));
    // An alias of a one-argument builtin declared with two parameters; the generated code must
    // still pass.
    out.emplace_back("builtin alias with too many parameters", generated(alias({"a", "b"}, "length")));
    out.emplace_back("builtin alias", generated(alias({"m"}, "keys")));
    return out;
}

TEST(KclVerifier, EveryGeneratedFunctionIsAccepted)
{
    for (const auto& [name, f] : generatedFunctions()) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(f.isFunction());
        // On failure the message carries the disassembly, so the offending instruction can be
        // found without a debugger.
        const kest::Code_Report report = kest::checkFunctionCode(f);
        EXPECT_EQ(int(report.check), int(Code_Check::Ok))
            << kest::codeCheckText(report.check) << " at " << report.position << "\n"
            << kest::disassemble(f);
        EXPECT_TRUE(kest::verifyFunction(f));
        // Written and read: a new function object, checked by the reader.
        bool good = false;
        const Value r = writtenAndRead(f, &good);
        EXPECT_TRUE(good);
        ASSERT_TRUE(r.isFunction());
        // The reader marks the new function as checked, with no call needed first.
        EXPECT_TRUE(kest::isVerifiedFunction(r));
        // Writing and reading keeps the code and constants whole, nested functions included.
        EXPECT_EQ(kest::disassemble(r), kest::disassemble(f));
        // From the typed text, read back as a literal (where a nested
        // function among the constants stays a map) and as function code.
        const Value t = Value::functionFromTyped(typedPayload(f));
        ASSERT_TRUE(t.isFunction());
        EXPECT_TRUE(kest::isVerifiedFunction(t));
        // Code and constant count are compared instead of disassembly because a nested function
        // among the constants comes back as a map here.
        EXPECT_EQ(codeOf(t), codeOf(f));
        EXPECT_EQ(t.constantCount(), f.constantCount());
        // Through folding, nested functions come back as functions too, so the full disassembly
        // must match.
        const Value c = typedInCode(f);
        ASSERT_TRUE(c.isFunction());
        EXPECT_TRUE(kest::isVerifiedFunction(c));
        EXPECT_EQ(kest::disassemble(c), kest::disassemble(f));
    }
}

// Every function text among the listing fixtures that compiles.
TEST(KclVerifier, EveryCompiledFixtureIsAccepted)
{
    // Counts the texts that compiled, so the test can't pass with nothing checked.
    int compiledTexts = 0;
    // The fixture directory sits under the source root given by the build.
    for (const auto& entry : std::filesystem::directory_iterator(OSC_SOURCE_DIR "/tests/data/kcl/disasm")) {
        // Other files in the directory are skipped.
        if (entry.path().extension() != ".kcl")
            continue;
        SCOPED_TRACE(entry.path().filename().string());
        // Read in binary so the text reaches the compiler exactly as stored.
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        Value f;
        // Some fixtures hold texts the compiler refuses; they are left out here.
        try {
            f = compiled(text);
        } catch (const kest::Parse_Error&) {
            continue; // the fixtures of texts the compiler refuses
        }
        // Only texts that compiled are counted.
        ++compiledTexts;
        EXPECT_EQ(int(kest::checkFunctionCode(f).check), int(Code_Check::Ok)) << kest::disassemble(f);
        EXPECT_TRUE(kest::verifyFunction(f));
        bool good = false;
        EXPECT_TRUE(writtenAndRead(f, &good).isFunction());
        EXPECT_TRUE(good);
        EXPECT_EQ(kest::disassemble(typedInCode(f)), kest::disassemble(f));
    }
    // Fails if the directory held no fixture that compiled, so an empty or wrong path can't pass
    // unnoticed.
    EXPECT_GT(compiledTexts, 0) << "no fixture compiled";
}

} // namespace
