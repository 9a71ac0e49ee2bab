// Listings of compiled Kcl functions.
#include "core/kcl/Kcl_Disassembler.h"

#include "core/kcl/Kcl_Builtins.h"
#include "core/kcl/Kcl_Bytecode.h"
#include "core/io/String_Stream.h"

#include <cstdio>

namespace kest {
namespace {

// Indexed by opcode value, so the order must follow the Opcode numbering; a slot left without a
// name is null, and the listing then shows that opcode's words as unknown.
constexpr const char* kOpcodeNames[kLastOpcode + 1] = {
    "nop",         "pop",          "push_constant", "push_store_value", "push_integer", "push_nulls",    "load_local",
    "store_local", "call_builtin", "call",          "return",           "jump",         "jump_if_false", "clone_top",
};

// The value as its serialize method writes it, so constants and defaults show their types as well
// as their contents.
std::string typedText(const Value& v)
{
    String_Stream out(64);
    v.serialize(out);
    return std::string(out.text(), size_t(out.length()));
}

// Both arguments are passed as long long, so every pattern must read them with %lld; a pattern
// with one conversion ignores b, and output past 63 characters is cut off.
std::string format(const char* pattern, long long a, long long b = 0)
{
    char text[64];
    std::snprintf(text, sizeof text, pattern, a, b);
    return text;
}

// The operand of one word in the form its opcode reads it.
std::string operandText(int32_t word, int index)
{
    switch (opcodeOf(word)) {
    case OpPushConstant:
    case OpPushStoreValue:
    case OpPushNulls:
        return format("%lld", indexOperand(word));
    case OpPushInteger:
    case OpLoadLocal:
    case OpStoreLocal:
        return format("%lld", biasedOperand(word));
    case OpJump:
    case OpJumpIfFalse:
        // Shows the relative offset and the absolute target: word 5 with offset -3 prints "-3 ->
        // 2".
        return format("%+lld -> %lld", biasedOperand(word), (long long)index + biasedOperand(word));
    case OpCallBuiltin: {
        const int builtin = callBuiltinIndex(word);
        const char* name = builtinName(builtin);
        std::string text = format("%lld ", builtin);
        // A builtin index whose name is empty is shown as "(none)".
        text += *name != '\0' ? name : "(none)";
        return text + format(", %lld args", callArgumentCount(word));
    }
    case OpCall:
        if (callBuiltinIndex(word) != 0) // not from the generator: show the whole field
            return format("%lld args, high bits %lld", callArgumentCount(word), callBuiltinIndex(word));
        return format("%lld args", callArgumentCount(word));
    default: // no operand; a field that is not 0 is shown
        return indexOperand(word) != 0 ? format("field %lld", indexOperand(word)) : std::string();
    }
}

} // namespace

const char* opcodeName(int opcode) { return opcode >= 0 && opcode <= kLastOpcode ? kOpcodeNames[opcode] : nullptr; }

std::string disassemble(const Value& function)
{
    if (!function.isFunction())
        return std::string();
    // The parameter counts: minArgs counts the parameters without a default, maxArgs counts all of
    // them.
    std::string out = format("args %lld %lld\n", function.minArgs(), function.maxArgs());

    // One default per optional parameter, from minArgs up to maxArgs - 1: with minArgs 1 and
    // maxArgs 3, the defaults of parameters 1 and 2 are listed, and none when the two counts are
    // equal.
    Value defaults = Value::makeList(1);
    for (int i = function.minArgs(); i < function.maxArgs(); ++i)
        defaults.append(function.defaultArgument(i), true);
    out += "defaults " + typedText(defaults) + "\n";

    out += "code\n";
    const int32_t* code = function.code();
    for (int i = 0; i < function.codeLength(); ++i) {
        const int32_t word = code[i];
        const char* name = opcodeName(opcodeOf(word));
        char line[48];
        if (name == nullptr) {
            std::snprintf(line, sizeof line, "%4d  unknown 0x%08X\n", i, unsigned(word));
            out += line;
            continue;
        }
        const std::string operand = operandText(word, i);
        if (operand.empty()) {
            std::snprintf(line, sizeof line, "%4d  %s\n", i, name);
            out += line;
        } else {
            // The name is padded to 17 columns so operands line up; the operand is appended as a
            // string, so the fixed buffer never cuts it off.
            std::snprintf(line, sizeof line, "%4d  %-17s ", i, name);
            out += line + operand + "\n";
        }
    }

    out += "constants\n";
    const Value* constants = function.constants();
    for (int i = 0; i < function.constantCount(); ++i) {
        char line[16];
        // Numbered like the push_constant operands in the code listing.
        std::snprintf(line, sizeof line, "%4d  ", i);
        out += line + typedText(constants[i]) + "\n";
    }
    return out;
}

} // namespace kest
