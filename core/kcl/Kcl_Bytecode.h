#pragma once
// The Kcl byte code: 32-bit instruction words, an 8-bit opcode in bits 0-7
// and a 24-bit operand field in bits 8-31. Function values carry these words
// into the typed text and binary forms, and files written by one build are
// run by every later one: opcode numbers, operand forms and frame offsets
// never change.
//
// Operand forms of the field:
//   biased  operand = field - 0x7FFFFF, -8388607 .. 8388608
//   index   the field unsigned, 0 .. 16777215
//   call    bits 8-15 the argument count; bits 16-31 the builtin index for a
//           builtin call, 0 for a call of a function value
//   none    the field is 0

#include <cstdint>

namespace kest {

enum Opcode : uint8_t {
    OpNop = 0,            // none
    OpPop = 1,            // none: drops the top
    OpPushConstant = 2,   // index: a deep copy of constant [index]
    OpPushStoreValue = 3, // index: the store's value at the path constant [index]
    OpPushInteger = 4,    // biased: the operand as an int32
    OpPushNulls = 5,      // index: that many nulls
    OpLoadLocal = 6,      // biased: a shared copy of a frame slot
    OpStoreLocal = 7,     // biased: a deep copy of the top into a frame slot; the top stays
    OpCallBuiltin = 8,    // call: builtin [index] on the topmost count values
    OpCall = 9,           // call: pops a function value and calls it with count values
    OpReturn = 10,        // none: ends the function with the popped top
    OpJump = 11,          // biased: relative to this instruction (1 is the next)
    OpJumpIfFalse = 12,   // biased: pops; jumps when the value counts as false
    OpCloneTop = 13,      // none: replaces the top by its deep copy
};

constexpr int kLastOpcode = OpCloneTop;

constexpr int32_t kOperandBias = 0x7FFFFF;
constexpr int32_t kMinBiasedOperand = -kOperandBias;    // field 0
constexpr int32_t kMaxBiasedOperand = kOperandBias + 1; // field 0xFFFFFF
constexpr uint32_t kMaxIndexOperand = 0xFFFFFF;
constexpr int kMaxCallArguments = 255;

// ---- making words ----

constexpr int32_t instructionWord(Opcode op, uint32_t field) { return int32_t(((field & kMaxIndexOperand) << 8) | op); }
constexpr int32_t biasedInstruction(Opcode op, int32_t operand)
{
    return instructionWord(op, uint32_t(operand + kOperandBias));
}
// builtin is 0 for OpCall.
constexpr int32_t callInstruction(Opcode op, int argumentCount, int builtin)
{
    return instructionWord(op, (uint32_t(argumentCount) & 0xFF) | ((uint32_t(builtin) & 0xFFFF) << 8));
}

// ---- reading words ----

constexpr int opcodeOf(int32_t word) { return int(uint32_t(word) & 0xFF); }
constexpr uint32_t indexOperand(int32_t word) { return uint32_t(word) >> 8; }
constexpr int32_t biasedOperand(int32_t word) { return int32_t(uint32_t(word) >> 8) - kOperandBias; }
constexpr int callArgumentCount(int32_t word) { return int((uint32_t(word) >> 8) & 0xFF); }
constexpr int callBuiltinIndex(int32_t word) { return int(uint32_t(word) >> 16); }

// ---- the frame ----
// From bottom to top: the maxArgs arguments (missing ones filled with their
// defaults), the return position, the caller's frame index (the frame base),
// the running function value, then the local slots. Frame slot operands are
// relative to the frame base.

constexpr int32_t kFrameReturnPosition = -1;
constexpr int32_t kFrameCallerIndex = 0;
constexpr int32_t kFrameFunction = 1;
// Local slots a function can reserve (numbered from 1).
constexpr int kMaxFrameLocals = 256;

// Parameter i (from 0) of a function of maxArgs parameters.
constexpr int32_t parameterSlot(int i, int maxArgs) { return i - maxArgs - 1; }
// Local slot s (from 1).
constexpr int32_t localSlot(int s) { return s + 1; }

static_assert(opcodeOf(biasedInstruction(OpJump, -3)) == OpJump && biasedOperand(biasedInstruction(OpJump, -3)) == -3);
static_assert(biasedOperand(biasedInstruction(OpPushInteger, kMinBiasedOperand)) == kMinBiasedOperand);
static_assert(biasedOperand(biasedInstruction(OpPushInteger, kMaxBiasedOperand)) == kMaxBiasedOperand);
static_assert(callBuiltinIndex(callInstruction(OpCallBuiltin, 255, 26)) == 26 &&
              callArgumentCount(callInstruction(OpCallBuiltin, 255, 26)) == 255);

} // namespace kest
