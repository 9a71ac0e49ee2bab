#pragma once
// The instructions of the execution form (Kcl_Execution.h) and the operator
// builtins it runs directly: shared by the form's builder and its runner.

#include "core/kcl/Kcl_Builtins.h"
#include "core/kcl/Kcl_Execution.h"
#include "core/value/Value.h"

#include <cstdint>

namespace kest {
namespace form {

// ---- the instructions of the form ----

enum Form_Op : uint16_t {
    XTrap, // never reached: ends the run with "Unknown instruction"
    XPop,
    XPushConstant,   // a: constant index (deep copy)
    XPushStoreValue, // a: constant index of the path
    XPushInteger,    // a: the integer
    XPushNulls,      // a: count
    XLoad,           // a: slot
    XStore,          // a: slot
    XStorePop,       // a: slot (store local; pop)
    XSetLocals,      // a: first slot, b: count, c: literal (push; store local...; pop)
    XCallBuiltin,    // a: builtin index, b: argument count
    XCall,           // a: argument count, c: the call word's index
    XReturn,
    XJump,             // a: target
    XJumpIfFalse,      // a: target
    XJumpIfFalseLocal, // a: slot, b: target when false, c: target when true
    XClone,
    XForTest, // a: x, b: $last, c: target to go on, d: target to exit, e: $fwd, f: $bwd
    XForNext, // x += $step (g), then XForTest
    XBinary,  // operators: binaryOp(kind, combination, sink)
};

// Where an operand comes from: the stack, a local slot, the literals.
enum Mode { ModeStack, ModeLocal, ModeLiteral };

// The operand pairs (a, b) of an operator instruction. ModeLocal with
// ModeStack is a local loaded before b was computed by the instruction
// before; nothing in between can change a local.
constexpr int kCombinations = 8;
constexpr Mode kCombination[kCombinations][2] = {
    {ModeStack, ModeStack},   {ModeStack, ModeLocal},   {ModeStack, ModeLiteral},   {ModeLocal, ModeLocal},
    {ModeLocal, ModeLiteral}, {ModeLiteral, ModeLocal}, {ModeLiteral, ModeLiteral}, {ModeLocal, ModeStack},
};

// Where the result goes: pushed; stored into local c and popped (store
// local; pop); tested as by jump if false (to c when false, d when true).
enum Sink { SinkPush, SinkStore, SinkBranch };
constexpr int kSinks = 3;

// Operators computed in place when both operands are numbers; any other
// operator (and any other operand) goes through the value operation.
enum Kind { KindOther, KindAdd, KindSub, KindMul, KindLt, KindLte, KindGt, KindGte, KindEq, KindNeq };
constexpr int kKinds = 10;

constexpr int binaryOp(int kind, int combination, int sink)
{
    return XBinary + (kind * kCombinations + combination) * kSinks + sink;
}
constexpr int binarySink(int op) { return (op - XBinary) % kSinks; }
constexpr int binaryCombination(int op) { return (op - XBinary) / kSinks % kCombinations; }
constexpr int binaryKind(int op) { return (op - XBinary) / (kSinks * kCombinations); }
constexpr bool isBinary(int op) { return op >= XBinary; }
static_assert(binaryOp(kKinds - 1, kCombinations - 1, kSinks - 1) < 0x10000);

inline int combination(Mode a, Mode b)
{
    for (int i = 0; i < kCombinations; ++i)
        if (kCombination[i][0] == a && kCombination[i][1] == b)
            return i;
    return -1;
}

// ---- the operator builtins the form runs directly ----

using Binary_Op = Value (*)(const Value&, const Value&);

struct Operator_Info {
    Binary_Op op = nullptr; // null: not an operator of two operands
    Kind kind = KindOther;
};

struct Operator_Row {
    Builtin_Function builtin;
    Binary_Op op;
    Kind kind;
};

// The operator instruction of each builtin index: its value operation and
// kind; no operation for builtins that are not operators of two operands.
const Operator_Info& operatorInfo(int builtin);

// The value operation of a kind.
Binary_Op kindOperation(Kind kind);

inline bool isContainer(const Value& v) { return v.isList() || v.isMap(); }

} // namespace form
} // namespace kest
