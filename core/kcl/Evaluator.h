#pragma once
// kest::Evaluator: runs compiled Kcl function values (Kcl_Bytecode.h) on a
// fixed stack of values and returns their result. Run-time failures never
// throw: they end the run and come back as error values.
//
// The settings store owns the program's one evaluator (64 slots) and runs its
// handler attributes on it. Handler code reaches the store again (push store
// value, "$set_nvdb"), whose handlers call this evaluator while it is busy:
// such a call runs on a temporary evaluator of the same size, so the outer
// run continues undisturbed afterwards. At most kMaxNesting such temporaries
// run inside one another. The evaluator has no lock: the store calls it
// inside its own.
//
// One call runs at most about kStepLimit steps: its instructions, and the
// work its value operations do (items and bytes copied, built and compared,
// WorkMeter.h), so that a loop over a long string or a large list ends as
// soon as a loop of plain instructions would. A call that starts while
// another runs on the same thread (a store handler, also one run on another
// evaluator) draws on the budget of the running one and may use at most
// three quarters of what it has left, so that the caller can still finish.
//
// Every function is checked once before it runs (Kcl_Verifier.h); code the
// check refuses ends the call with 41 "Unknown instruction". Accepted code
// runs in an execution form derived from its words on its first run
// (Kcl_Execution.h); the stack holds the same values in the same slots as
// the word-by-word run of step().

#include "core/kcl/Kcl_Builtins.h"
#include "core/value/Value.h"

#include <cstdint>

namespace kest {

class NVDB;
struct Execution_Form;

class Evaluator
{
public:
    // Temporaries that may run inside one another (nested handler calls);
    // the next one gives the error value 41 "Stack overflow" instead.
    static constexpr int kMaxNesting = 16;
    // Steps one call runs before it ends with 41 "Step limit exceeded".
    static constexpr int64_t kStepLimit = 10000000;

    // A stack of max(stackSize, 8) null slots; fills the builtin table if
    // that has not happened yet. The store may be null (no store reads or
    // writes: push store value gives null, "$set_nvdb" stores nothing).
    Evaluator(NVDB* store, int stackSize);
    ~Evaluator();
    Evaluator(const Evaluator&) = delete;
    Evaluator& operator=(const Evaluator&) = delete;

    // Runs the function with deep copies of args[0] .. args[argc-1] and
    // returns its result or an error value. Usable while busy (a temporary
    // evaluator runs the call).
    Value call(const Value& function, int argc, const Value* args);

    // Prepares the outermost frame: true on success, else an error value:
    // 21 "Evaluator is busy", 45 "Not a function", 41 "Unknown instruction"
    // (code the check refuses), 2 "Insufficient arguments", 43 "Too many
    // arguments".
    Value enter(const Value& function, int argc, const Value* args);

    // Executes one instruction word; true when the run has ended, with the
    // function's result or the run's error in result. True with a null
    // result when no run is in progress.
    bool step(Value& result);

    // A run is in progress.
    bool isBusy() const noexcept { return pc_ != nullptr; }
    int slotCount() const noexcept { return int(last_ - base_) + 1; }

    // Fills the builtin table with its entries in index order, once per
    // process; later calls, from any thread, return at once. Every user of
    // the table (code generator, evaluator, the lookups of Kcl_Builtins.h)
    // calls it first.
    static void registerBuiltins();

    // Calls builtin [index] with the call record; an index outside the table
    // is taken as 0 ("Function not found"). Too few arguments give the error
    // value 2 "Too few arguments", too many 43 "Too many arguments", without
    // calling the builtin; a builtin that throws gives the error value 21
    // with the exception's message. Nothing throws out.
    static void callBuiltin(int index, Builtin_Call& call);

    // Whether a value counts as false for jump if false: false, null, an
    // error value, a number equal to zero (-0.0 included) or a vector of
    // magnitude zero. Everything else, empty strings and lists included,
    // counts as true.
    static bool countsAsFalse(const Value& v) noexcept;

private:
    friend struct Execution_Runner;

    // The checks of a call before its frame is built: false, with the
    // run-time error, for a value that is no function, code the check
    // refuses and argument counts outside the function's range.
    static bool acceptsCall(const Value& callee, int argc, int& code, const char*& message);
    Value callNested(const Value& function, int argc, const Value* args);
    // Runs an entered function to its end, within the step budget.
    Value run();
    // The word-by-word run from the current state; false when this thread's
    // work meter reached the deadline first.
    bool runWords(Value& result, int64_t deadline);
    void execute(int32_t word);
    void record(int code, const char* message);
    bool push(const Value& v);
    bool pushCopy(const Value& v); // a deep copy
    bool pop(Value* into);
    void callFunction(int argc, int returnPosition);
    void returnFromFunction();
    // Selects the running function: its code and constants.
    void setFunction(const Value& function);

    NVDB* store_;
    Value* last_;       // the highest usable slot
    Value* base_;       // the first slot; base_ - 1 is a slot that is never used
    Value* top_;        // the topmost occupied slot; base_ - 1 when empty
    Value error_;       // the run's error; null while there is none
    Value* frame_;      // the running function's frame base
    const int32_t* pc_; // the next instruction word; null while idle
    Value function_;    // the running function
    const int32_t* code_ = nullptr;
    const Value* constants_ = nullptr;
    Value* slots_;   // the allocation: one slot below base_, then the stack
    int nested_ = 0; // temporaries running inside this evaluator's run
};

} // namespace kest
