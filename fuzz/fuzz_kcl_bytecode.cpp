// Crafted byte code, as function values in files and typed text carry it:
// the check decides, and what it accepts runs inside its own frame and code
// (the sanitizers see every slot it touches); what it refuses never runs.
// Code without a backward jump runs as calls run it; code that may loop runs
// word by word for a bounded number of steps.
//
// Input: two header bytes (minimum arguments, extra optional ones), one byte
// per constant count, then instructions. An instruction byte below 0x80 is
// a short form: opcode in its low 4 bits (14 and 15 are no opcodes), an
// operand byte after it (biased forms signed, index forms as is, calls the
// argument count in bits 0-2 and the builtin in bits 3-7). From 0x80 up, the
// next four bytes are the word itself, little-endian.

#include "core/kcl/Evaluator.h"
#include "core/kcl/Kcl_Bytecode.h"
#include "core/kcl/Kcl_Compiler.h"
#include "core/kcl/Kcl_Verifier.h"
#include "core/nvdb/NVDB.h"
#include "core/value/Value.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using kest::Value;

constexpr size_t kMaxWords = 4096;
// Words run of code that may loop.
constexpr int kLoopSteps = 20000;

// Values of every kind for constants, defaults and arguments; the last
// constant is a compiled function, so that crafted code can call one.
Value palette(int i)
{
    switch (i % 7) {
    case 0:
        return Value(7);
    case 1:
        return Value::makeString("app.x");
    case 2: {
        Value list = Value::makeList(2);
        list.append(Value(1), true);
        list.append(Value::makeString("b"), true);
        return list;
    }
    case 3: {
        Value map = Value::makeMap();
        map.set(Value::makeString("k"), Value(1), true);
        return map;
    }
    case 4:
        return Value::fromDouble(-0.5);
    case 5:
        return Value();
    default: {
        static const Value callee = [] {
            kest::Kcl_Compiler compiler;
            const char text[] = "function (x, y := 2) return x + y; end function";
            return compiler.compileFunction(text, int(sizeof text - 1));
        }();
        return callee;
    }
    }
}

int32_t shortWord(uint8_t op, uint8_t operand)
{
    const int code = op & 0x0F;
    switch (code) {
    case kest::OpLoadLocal:
    case kest::OpStoreLocal:
    case kest::OpPushInteger:
    case kest::OpJump:
    case kest::OpJumpIfFalse:
        return kest::biasedInstruction(kest::Opcode(code), int8_t(operand));
    case kest::OpCallBuiltin:
    case kest::OpCall:
        return kest::callInstruction(kest::Opcode(code), operand & 7, operand >> 3);
    default:
        return kest::instructionWord(kest::Opcode(code), operand);
    }
}

std::vector<int32_t> wordsOf(const uint8_t* data, size_t size)
{
    std::vector<int32_t> words;
    size_t i = 0;
    while (i < size && words.size() < kMaxWords) {
        const uint8_t op = data[i++];
        if (op < 0x80) {
            words.push_back(shortWord(op, i < size ? data[i] : 0));
            ++i;
        } else {
            uint8_t bytes[4] = {};
            for (size_t k = 0; k < 4 && i < size; ++k)
                bytes[k] = data[i++];
            int32_t word;
            std::memcpy(&word, bytes, 4);
            words.push_back(word);
        }
    }
    return words;
}

// Whether a jump may go back (or stay): such code may loop until the step
// budget ends it.
bool jumpsBack(const std::vector<int32_t>& words)
{
    for (int32_t word : words) {
        const int op = kest::opcodeOf(word);
        if ((op == kest::OpJump || op == kest::OpJumpIfFalse) && kest::biasedOperand(word) <= 0)
            return true;
    }
    return false;
}

Value* valuesFrom(int first, int count)
{
    if (count == 0)
        return nullptr;
    auto* values = new Value[size_t(count)];
    for (int i = 0; i < count; ++i)
        values[i] = palette(first + i);
    return values;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const int minArgs = data[0] % 4;
    const int maxArgs = minArgs + data[1] % 3;
    const int constantCount = data[2] % 9;
    const std::vector<int32_t> words = wordsOf(data + 3, size - 3);

    auto* code = words.empty() ? nullptr : new int32_t[words.size()];
    if (code != nullptr)
        std::memcpy(code, words.data(), words.size() * sizeof(int32_t));
    const Value function = Value::makeFunction(minArgs, maxArgs, valuesFrom(3, maxArgs - minArgs), code,
                                               int(words.size()), valuesFrom(0, constantCount), constantCount);

    const kest::Code_Report report = kest::checkFunctionCode(function, true);
    const bool accepted = kest::verifyFunction(function);
    fuzz::check(accepted == (report.check == kest::Code_Check::Ok), "the whole check agrees with the code check");
    if (accepted)
        fuzz::check(report.depths.size() == words.size(), "the check gives a depth for every word");

    kest::NVDB store;
    std::vector<Value> args;
    for (int i = 0; i < maxArgs; ++i)
        args.push_back(palette(i + 1));
    const bool loops = jumpsBack(words);
    for (int argc : {minArgs, maxArgs}) {
        kest::Evaluator evaluator(&store, 64);
        if (!loops) {
            const Value result = evaluator.call(function, argc, args.data());
            fuzz::check(!evaluator.isBusy(), "a call ends its run");
            if (!accepted)
                fuzz::check(result.errorCode() == 41, "refused code never runs");
            (void)fuzz::printedTextOf(result);
            continue;
        }
        // A loop runs the whole step budget in a call; word by word, a part
        // of it shows the same.
        const Value entered = evaluator.enter(function, argc, args.data());
        if (!accepted)
            fuzz::check(entered.errorCode() == 41, "refused code never runs");
        if (!entered.isError()) {
            Value result;
            for (int step = 0; step < kLoopSteps && !evaluator.step(result); ++step) {
            }
        }
    }
    return 0;
}
