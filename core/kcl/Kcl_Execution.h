#pragma once
// The execution form of accepted Kcl code: the same program as the stored
// instruction words, derived from them on a function's first run and kept
// with the function object. The stored words stay as they are (they are the
// stored format); this form only serves the evaluator's speed:
//   - no operations (nop, a constant pushed and popped again) are dropped;
//   - the common runs of words become one instruction: an operator builtin
//     on locals and literals, with its result pushed, stored into a local
//     (store local; pop) or tested by a following jump if false; a local
//     tested by jump if false; store local and pop; a block's reset of its
//     locals;
//   - jumps name instructions of this form directly; a jump to a branch
//     becomes a copy of it;
//   - the step and test of a for loop (x += $step, then the exit test
//     "$fwd ? x > $last : ($bwd ? x < $last : x != $last)") are one
//     instruction.
// Between instructions of the form the stack holds what the words would
// have left there, so a run can go on word by word at any call (the
// evaluator does so when its stack lacks room for the callee's deepest
// point, which makes every stack overflow exactly the one of the words).

#include "core/value/Value.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kest {

class Evaluator;

struct Execution_Insn {
    uint16_t op;
    uint16_t builtin; // the builtin of an operator instruction
    int32_t a;
    int32_t b;
    int32_t c;
    int32_t d;
    int32_t e; // e to g: the step of a for loop
    int32_t f;
    int32_t g;
};

struct Execution_Form {
    std::vector<Execution_Insn> code; // ends with a trap that is never reached
    std::vector<int32_t> entry;       // word index -> instruction, for jump targets and return positions
    std::vector<Value> literals;      // operands that are constants or integers
    int32_t maxDepth = 0;             // the most values above the function slot
};

// The form of an accepted function, made on first use and kept with the
// function object; null for a value that is no accepted function.
const Execution_Form* executionForm(const Value& function);

// The listing of a form, one instruction a line, for tests and tools.
std::string describeExecutionForm(const Value& function);

// Runs the evaluator's entered function in the execution form, counting
// its instructions into this thread's work meter (WorkMeter.h). True when
// the run ended (result set). False when the run must go on word by word
// from the evaluator's state, or when the meter reached the deadline.
struct Execution_Runner {
    static bool run(Evaluator& e, Value& result, int64_t deadline);
};

} // namespace kest
