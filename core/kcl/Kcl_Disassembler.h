#pragma once
// A readable listing of a compiled Kcl function, for developers and tests:
//
//   args 1 2
//   defaults [2]
//   code
//      0  push_nulls        1
//      1  load_local        -3
//      2  call_builtin      25 length, 2 args
//      3  jump_if_false     +4 -> 7
//   constants
//      0  "x"
//
// One line per instruction: its index, mnemonic and decoded operand (the
// builtin's name for builtin calls, the target of jumps); then the
// constants in typed text. Words of unknown opcodes are shown in hex.

#include "core/value/Value.h"

#include <string>

namespace kest {

// The listing of a function value; "" for any other value.
std::string disassemble(const Value& function);
// The mnemonic of an opcode; null for an unknown one.
const char* opcodeName(int opcode);

} // namespace kest
