#pragma once
// Hand-assembled Kcl code for the evaluator's tests, and a run of a
// function both ways the evaluator has: a whole call (execution form) and
// enter plus step, word by word. Both must give the same result.

#include "tests/core/support/ValueFixtures.h"

#include "core/kcl/Evaluator.h"
#include "core/kcl/Kcl_Builtins.h"
#include "core/kcl/Kcl_Bytecode.h"
#include "core/kcl/Kcl_Compiler.h"
#include "core/io/String_Stream.h"
#include "core/value/Value.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace evaltest {

using kest::Value;

// ---- words ----
inline int32_t nop() { return kest::instructionWord(kest::OpNop, 0); }
inline int32_t pop() { return kest::instructionWord(kest::OpPop, 0); }
inline int32_t pushK(uint32_t k) { return kest::instructionWord(kest::OpPushConstant, k); }
inline int32_t pushStore(uint32_t k) { return kest::instructionWord(kest::OpPushStoreValue, k); }
inline int32_t pushInt(int32_t v) { return kest::biasedInstruction(kest::OpPushInteger, v); }
inline int32_t pushNulls(uint32_t n) { return kest::instructionWord(kest::OpPushNulls, n); }
inline int32_t load(int32_t slot) { return kest::biasedInstruction(kest::OpLoadLocal, slot); }
inline int32_t store(int32_t slot) { return kest::biasedInstruction(kest::OpStoreLocal, slot); }
inline int32_t builtin(int index, int argc) { return kest::callInstruction(kest::OpCallBuiltin, argc, index); }
inline int32_t callW(int argc) { return kest::callInstruction(kest::OpCall, argc, 0); }
inline int32_t ret() { return kest::instructionWord(kest::OpReturn, 0); }
inline int32_t jump(int32_t offset) { return kest::biasedInstruction(kest::OpJump, offset); }
inline int32_t jif(int32_t offset) { return kest::biasedInstruction(kest::OpJumpIfFalse, offset); }
inline int32_t cloneTop() { return kest::instructionWord(kest::OpCloneTop, 0); }
inline int32_t rawWord(int opcode, uint32_t field = 0) { return int32_t((field << 8) | uint32_t(opcode)); }

// A function value from its parts; defaults belong to the last parameters.
inline Value function(int minArgs, int maxArgs, std::initializer_list<int32_t> code,
                      std::initializer_list<Value> constants = {}, std::initializer_list<Value> defaults = {})
{
    return fixtures::function(minArgs, maxArgs, defaults, code, constants);
}

inline Value function(int args, std::initializer_list<int32_t> code, std::initializer_list<Value> constants = {})
{
    return function(args, args, code, constants);
}

// The function value of a Kcl function text; a text that does not compile
// throws its Parse_Error.
inline Value compiled(const std::string& text)
{
    kest::Kcl_Compiler compiler;
    return compiler.compileFunction(text.data(), int(text.size()));
}

// ---- values ----
inline Value str(const char* text) { return Value::makeString(text); }
// A key of the settings store.
inline Value key(const char* text) { return Value::makeString(text); }
inline Value list(std::initializer_list<Value> items)
{
    Value l = Value::makeList(int(items.size()) + 1);
    for (const Value& v : items)
        l.append(v, true);
    return l;
}

// The typed text of a value ("[1,\"a\"]"), errors as {"#t":2,...}.
inline std::string typed(const Value& v)
{
    kest::String_Stream out(256);
    v.serialize(out);
    return std::string(out.text(), size_t(out.length()));
}

// "error 41 Stack overflow" for an error value, else the typed text.
inline std::string show(const Value& v)
{
    if (v.isError())
        return "error " + std::to_string(v.errorCode()) +
               (v.errorMessageLength() > 0 ? std::string(" ") + v.errorMessage() : std::string());
    return typed(v);
}

// The run of enter and step to the end, word by word. Steps have no budget
// of their own: past the step limit of call this gives up with a string
// that no test expects.
inline Value stepped(kest::Evaluator& e, const Value& f, std::vector<Value> args)
{
    const Value entered = e.enter(f, int(args.size()), args.data());
    if (entered.type() != Value::TypeBoolean)
        return entered;
    Value result;
    for (int64_t n = 0; !e.step(result); ++n) {
        if (n > kest::Evaluator::kStepLimit) {
            ADD_FAILURE() << "the words ran past the step limit";
            return str("(no end)");
        }
    }
    return result;
}

// Calls the function on a fresh evaluator of the given size both ways and
// expects one outcome; returns it as show() text.
inline std::string run(const Value& f, std::vector<Value> args = {}, int slots = 64, kest::NVDB* store = nullptr)
{
    kest::Evaluator whole(store, slots);
    const std::string called = show(whole.call(f, int(args.size()), args.data()));
    kest::Evaluator words(store, slots);
    const std::string steppedText = show(stepped(words, f, args));
    EXPECT_EQ(called, steppedText) << "the execution form and the words disagree";
    EXPECT_FALSE(whole.isBusy());
    return called;
}

} // namespace evaltest
