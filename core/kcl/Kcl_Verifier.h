#pragma once
// The byte-code check. Function values read from files and from typed maps
// carry whatever code words they were given, and the evaluator runs code
// without checking each word again, so every function value is checked once
// before it runs: at decode (Value::read, Value::functionFromTyped), or at
// its first call. The answer is kept on the function object.
//
// Accepted code keeps every run inside its own frame and code:
//   - opcodes 0 to 13;
//   - push constant and push store value address a constant that exists;
//   - load local addresses a parameter, the return position, the caller's
//     frame index, the function itself or a reserved local; store local only
//     a parameter or a reserved local. The reserved locals are the operand
//     of a leading push nulls (at most 256), else none;
//   - every jump lands inside the code, and no path runs past the last word;
//   - on every path each instruction sees one stack depth, and nothing pops
//     a value of the frame (arguments, frame entries, reserved locals): pop,
//     return, jump if false, store local and clone top need a working value,
//     a call or builtin call needs its arguments (and callee) above the
//     frame;
//   - function values among the constants and defaults (also inside lists
//     and maps) are accepted too.
// Builtin indexes and argument counts are not checked: an unknown builtin
// or a count outside its range is a result at run time.

#include "core/value/Value.h"

#include <cstdint>
#include <vector>

namespace kest {

enum class Code_Check : uint8_t {
    Ok,
    BadShape,      // argument counts, no code, or more than 256 reserved locals
    BadOpcode,     // an opcode above 13
    BadConstant,   // a constant index at or past the constant count
    BadLoadSlot,   // load local outside the frame
    BadStoreSlot,  // store local outside the parameters and reserved locals
    BadJump,       // a jump target outside the code
    RunsOffEnd,    // a path that goes on past the last word
    PopsFrame,     // a pop, return, call or read of the top reaching into the frame
    DepthMismatch, // two paths reach an instruction with different depths
    TooDeep,       // a depth no stack can hold
};

// Texts for listings and tools ("pops into the frame", ...).
const char* codeCheckText(Code_Check check);

// What the check of one function's own code found.
struct Code_Report {
    Code_Check check = Code_Check::Ok;
    int position = -1; // the instruction at fault, -1 when none applies
    int reserved = 0;  // locals reserved by a leading push nulls
    int maxDepth = 0;  // the most values above the function slot, reserved locals included
    // When asked for: the depth at each instruction above the function slot,
    // -1 for an instruction no path reaches.
    std::vector<int32_t> depths;
};

// The check of the function's own code words; constants and defaults are not
// looked at. Fills the depths only when wantDepths is set.
Code_Report checkFunctionCode(const Value& function, bool wantDepths = false);

// The whole check with its nested functions, answered once per function
// object and kept there. False for a value that is no function.
bool verifyFunction(const Value& function);

// Whether the function object's check has run and accepted it.
bool isVerifiedFunction(const Value& function);

} // namespace kest
