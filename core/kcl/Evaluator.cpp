// The evaluator: frames, calls and the word-by-word run of step(). The run
// of whole calls in the derived execution form is Kcl_Execution.cpp.
#include "core/kcl/Evaluator.h"

#include "core/kcl/Kcl_Bytecode.h"
#include "core/kcl/Kcl_Execution.h"
#include "core/kcl/Kcl_Verifier.h"
#include "core/nvdb/NVDB.h"
#include "core/value/Status.h"
#include "core/value/WorkMeter.h"

#include <algorithm>
#include <exception>

namespace kest {
namespace {

constexpr int kMinSlots = 8;

// The budget of the runs on this thread: the work meter's reading at which
// the innermost run must end, and how many runs are under way.
struct Thread_Budget {
    int64_t deadline = 0;
    int runs = 0;
};
constinit thread_local Thread_Budget gBudget;

// The budget of one run: kStepLimit for the outermost run of the thread,
// three quarters of what is left for a run inside it.
class Budget_Scope
{
public:
    Budget_Scope() : outer_(gBudget.deadline)
    {
        const int64_t now = workDone();
        if (gBudget.runs++ == 0)
            gBudget.deadline = now + Evaluator::kStepLimit;
        else
            gBudget.deadline = now + std::max<int64_t>(0, (outer_ - now) / 4 * 3);
    }
    ~Budget_Scope()
    {
        --gBudget.runs;
        gBudget.deadline = outer_;
    }
    Budget_Scope(const Budget_Scope&) = delete;
    Budget_Scope& operator=(const Budget_Scope&) = delete;

    int64_t deadline() const { return gBudget.deadline; }
    bool spent() const { return workDone() >= gBudget.deadline; }

private:
    int64_t outer_;
};

Value runtimeError(int code, const char* message) { return Value::makeError(code, message); }

// A frame entry (return position, caller's frame index) as an integer; a
// double is rounded.
int frameEntry(const Value& v) { return v.isNumber() ? v.roundToInt() : INT32_MIN; }

} // namespace

Evaluator::Evaluator(NVDB* store, int stackSize) : store_(store)
{
    registerBuiltins();
    const int n = std::max(stackSize, kMinSlots);
    slots_ = new Value[size_t(n) + 1];
    base_ = slots_ + 1;
    last_ = base_ + (n - 1);
    top_ = base_ - 1;
    frame_ = base_ - 1;
    pc_ = nullptr;
}

Evaluator::~Evaluator() { delete[] slots_; }

bool Evaluator::countsAsFalse(const Value& v) noexcept
{
    switch (v.type()) {
    case Value::TypeNull:
    case Value::TypeError:
        return true;
    case Value::TypeBoolean:
        return v.lo() == 0;
    case Value::TypeNumber:
        return v.number() == 0.0; // -0.0 too; no number value is a NaN
    case Value::TypeVector:
        return v.vectorMagnitude() == 0.0;
    default:
        return false;
    }
}

// ---- calls ----

Value Evaluator::call(const Value& function, int argc, const Value* args)
{
    if (isBusy())
        return callNested(function, argc, args);
    const Value entered = enter(function, argc, args);
    if (entered.type() != Value::TypeBoolean)
        return entered;
    return run();
}

// A call while this evaluator runs (a handler run from inside a handler)
// gets a fresh evaluator of the same size. The nesting has a bound: a write
// handler that writes its own key would otherwise call itself without end.
Value Evaluator::callNested(const Value& function, int argc, const Value* args)
{
    if (nested_ >= kMaxNesting)
        return runtimeError(StatusRuntimeError, "Stack overflow");
    struct Nesting {
        int& depth;
        explicit Nesting(int& d) : depth(d) { ++depth; }
        ~Nesting() { --depth; }
    } nesting(nested_);
    Evaluator temporary(store_, slotCount());
    return temporary.call(function, argc, args);
}

bool Evaluator::acceptsCall(const Value& callee, int argc, int& code, const char*& message)
{
    if (!callee.isFunction()) {
        code = StatusNotAFunction;
        message = "Not a function";
    } else if (!verifyFunction(callee)) {
        code = StatusRuntimeError;
        message = "Unknown instruction";
    } else if (argc < callee.minArgs()) {
        code = StatusInsufficientArguments;
        message = "Insufficient arguments";
    } else if (argc > callee.maxArgs()) {
        code = StatusTooManyArguments;
        message = "Too many arguments";
    } else {
        return true;
    }
    return false;
}

Value Evaluator::enter(const Value& function, int argc, const Value* args)
{
    if (isBusy())
        return runtimeError(StatusException, "Evaluator is busy");
    int code = 0;
    const char* message = nullptr;
    if (!acceptsCall(function, argc, code, message))
        return runtimeError(code, message);
    const int maxArgs = function.maxArgs();

    top_ = base_ - 1;
    frame_ = base_ - 1;
    error_ = Value();
    setFunction(function);
    // The frame: the arguments, the return position, the caller's frame
    // index (the frame base) and the function. Without room for all of it
    // nothing is pushed and the run ends at its first step.
    if (maxArgs + 3 > slotCount()) {
        record(StatusRuntimeError, "Stack overflow");
    } else {
        // A copy that fails to allocate throws before the run has begun.
        for (int i = 0; i < argc; ++i)
            *++top_ = args[i].clone();
        for (int i = argc; i < maxArgs; ++i)
            *++top_ = function.defaultArgument(i).clone();
        *++top_ = Value(int32_t(-1));
        *++top_ = Value(int32_t(frame_ - base_));
        frame_ = top_;
        *++top_ = function;
    }
    pc_ = code_;
    return Value(true);
}

Value Evaluator::run()
{
    Value result;
    const Budget_Scope budget;
    try {
        if (Execution_Runner::run(*this, result, budget.deadline()))
            return result;
        if (!budget.spent() && runWords(result, budget.deadline()))
            return result;
    } catch (const std::exception& e) {
        // Only a failed allocation gets here; the run ends with it.
        pc_ = nullptr;
        return runtimeError(StatusException, e.what());
    }
    pc_ = nullptr;
    return runtimeError(StatusRuntimeError, "Step limit exceeded");
}

bool Evaluator::runWords(Value& result, int64_t deadline)
{
    int64_t* const meter = workMeter();
    while (*meter < deadline) {
        ++*meter;
        if (step(result))
            return true;
    }
    return false;
}

void Evaluator::setFunction(const Value& function)
{
    function_ = function;
    code_ = function.code();
    constants_ = function.constants();
}

// ---- one word at a time ----

void Evaluator::record(int code, const char* message)
{
    // The first error of a step is the one reported.
    if (error_.isNull())
        error_ = runtimeError(code, message);
}

bool Evaluator::push(const Value& v)
{
    if (top_ >= last_) {
        record(StatusRuntimeError, "Stack overflow");
        return false;
    }
    *++top_ = v;
    return true;
}

bool Evaluator::pushCopy(const Value& v) { return push(v.clone()); }

bool Evaluator::pop(Value* into)
{
    if (top_ < base_) {
        record(StatusRuntimeError, "Stack underflow");
        return false;
    }
    if (into != nullptr)
        *into = std::move(*top_);
    --top_;
    return true;
}

bool Evaluator::step(Value& result)
{
    if (pc_ == nullptr) {
        result = Value();
        return true;
    }
    // An error of enter (no room for the frame) ends the run before any
    // word runs on a frame that is not there.
    if (error_.isNull())
        execute(*pc_++);
    if (!error_.isNull()) {
        pc_ = nullptr;
        result = error_;
        return true;
    }
    if (pc_ != nullptr)
        return false;
    result = Value();
    pop(&result);
    return true;
}

void Evaluator::execute(int32_t word)
{
    const int index = int(pc_ - code_) - 1; // this word's own index
    switch (opcodeOf(word)) {
    case OpNop:
        break;
    case OpPop:
        pop(nullptr);
        break;
    case OpPushConstant: {
        const uint32_t k = indexOperand(word);
        if (k >= uint32_t(function_.constantCount())) {
            record(StatusRuntimeError, "Unknown instruction");
            break;
        }
        pushCopy(constants_[k]);
        break;
    }
    case OpPushStoreValue: {
        const uint32_t k = indexOperand(word);
        if (k >= uint32_t(function_.constantCount())) {
            record(StatusRuntimeError, "Unknown instruction");
            break;
        }
        // Room first: the read may run a handler.
        if (top_ >= last_) {
            record(StatusRuntimeError, "Stack overflow");
            break;
        }
        push(store_ != nullptr ? store_->get(constants_[k]) : Value());
        break;
    }
    case OpPushInteger:
        push(Value(biasedOperand(word)));
        break;
    case OpPushNulls: {
        const uint32_t n = indexOperand(word);
        if (n > uint32_t(last_ - top_)) {
            record(StatusRuntimeError, "Stack overflow");
            break;
        }
        for (uint32_t i = 0; i < n; ++i)
            *++top_ = Value();
        break;
    }
    case OpLoadLocal: {
        Value* slot = frame_ + biasedOperand(word);
        if (slot < base_ || slot > top_) {
            record(StatusRuntimeError, "Stack underflow");
            break;
        }
        push(*slot);
        break;
    }
    case OpStoreLocal: {
        Value* slot = frame_ + biasedOperand(word);
        if (top_ < base_ || slot < base_ || slot > top_) {
            record(StatusRuntimeError, "Stack underflow");
            break;
        }
        *slot = top_->clone();
        break;
    }
    case OpCallBuiltin: {
        const int argc = callArgumentCount(word);
        if (top_ - base_ + 1 < argc) {
            record(StatusRuntimeError, "Stack underflow");
            break;
        }
        if (argc == 0 && top_ >= last_) {
            record(StatusRuntimeError, "Stack overflow");
            break;
        }
        Builtin_Call call;
        call.store = store_;
        call.argc = argc;
        call.args = top_ - argc + 1;
        callBuiltin(callBuiltinIndex(word), call);
        top_ -= argc;
        *++top_ = std::move(call.result);
        break;
    }
    case OpCall:
        callFunction(callArgumentCount(word), index + 1);
        break;
    case OpReturn:
        returnFromFunction();
        break;
    case OpJump:
        pc_ = code_ + (index + biasedOperand(word));
        break;
    case OpJumpIfFalse: {
        Value v;
        if (pop(&v) && countsAsFalse(v))
            pc_ = code_ + (index + biasedOperand(word));
        break;
    }
    case OpCloneTop:
        if (top_ < base_) {
            record(StatusRuntimeError, "Stack underflow");
            break;
        }
        *top_ = top_->clone();
        break;
    default:
        record(StatusRuntimeError, "Unknown instruction");
        break;
    }
}

void Evaluator::callFunction(int argc, int returnPosition)
{
    Value callee;
    if (!pop(&callee))
        return;
    int code = 0;
    const char* message = nullptr;
    if (!acceptsCall(callee, argc, code, message)) {
        record(code, message);
        return;
    }
    const int maxArgs = callee.maxArgs();
    if (top_ - base_ + 1 < argc) {
        record(StatusRuntimeError, "Stack underflow");
        return;
    }
    for (int i = argc; i < maxArgs; ++i)
        if (!pushCopy(callee.defaultArgument(i)))
            return;
    if (!push(Value(int32_t(returnPosition))) || !push(Value(int32_t(frame_ - base_))))
        return;
    frame_ = top_;
    if (!push(callee))
        return;
    setFunction(callee);
    pc_ = code_;
}

void Evaluator::returnFromFunction()
{
    Value result;
    if (!pop(&result))
        return;
    // Frame entries are never written by accepted code; one that is not
    // what a call left ends the run instead of jumping anywhere.
    top_ = frame_;
    const int callerFrame = frameEntry(*frame_);
    if (callerFrame < -1 || callerFrame >= int(frame_ - base_)) {
        record(StatusRuntimeError, "Stack underflow");
        return;
    }
    const int maxArgs = function_.maxArgs();
    --top_;
    frame_ = base_ + callerFrame;
    if (callerFrame < 0) {
        pc_ = nullptr;
    } else {
        const int r = frameEntry(*top_);
        --top_;
        top_ -= maxArgs;
        const Value& caller = frame_[kFrameFunction];
        if (!caller.isFunction() || r < 0 || r >= caller.codeLength() || top_ < frame_ + 1) {
            record(StatusRuntimeError, "Stack underflow");
            return;
        }
        setFunction(caller);
        pc_ = code_ + r;
    }
    *++top_ = std::move(result);
}

} // namespace kest
