// The run of the execution form: one loop over its instructions, with the
// operator instructions in functions of their own (their value operations
// stay inline there), calls and returns between forms, and the way back to
// the word-by-word run where a callee's frame may not fit.
#include "core/kcl/Kcl_Execution.h"

#include "core/kcl/Evaluator.h"
#include "core/kcl/Kcl_Bytecode.h"
#include "core/kcl/Kcl_Execution_Ops.h"
#include "core/nvdb/NVDB.h"
#include "core/value/Status.h"
#include "core/value/ValueObjects.h"
#include "core/value/WorkMeter.h"

#include <bit>
#include <cmath>
#include <exception>

namespace kest {

using namespace form;

namespace {

inline __attribute__((always_inline)) bool falseValue(const Value& v)
{
    if (v.word() == Value::kFalseWord)
        return true;
    if (v.word() == Value::kTrueWord)
        return false;
    return Evaluator::countsAsFalse(v);
}

// A deep copy for lists and maps, as store local and push constant make.
inline __attribute__((always_inline)) Value copied(const Value& v) { return isContainer(v) ? v.clone() : v; }

// Store local followed by pop: the slot gets the value, taken off the stack.
// Each variable holds lists and maps that nothing else reaches, so store
// local stores a deep copy; the copy is left out where no holder could ever
// tell: a list or map that only the stack holds (a result just built), and
// one stored back into the slot it was loaded from when the slot and the
// stack are its only holders (after a[i] := v).
__attribute__((noinline)) void storeContainer(Value& slot, Value& top)
{
    if (top.word() == slot.word()) {
        if (heldBy(top) != 2)
            slot = top.clone();
    } else if (heldBy(top) == 1) {
        slot = std::move(top);
    } else {
        slot = top.clone();
    }
    top = Value();
}

inline __attribute__((always_inline)) void storeTaken(Value& slot, Value& top)
{
    if (&slot == &top) // code from a file may store the top into itself
        return;
    if (isContainer(top))
        storeContainer(slot, top);
    else
        slot = std::move(top);
}

// "$concat" stored into the slot of its left operand (l := l & x): when the
// slot and the operand are the list's only holders, the items of x are
// appended to it in place; the old list could never be seen again. True
// when done, with the slot holding the result. The right operand is not
// the slot.
__attribute__((noinline)) bool concatInSlot(Value& slot, Value& left, const Value& right)
{
    if (!left.isList() || left.word() != slot.word() || left.word() == right.word())
        return false;
    if (&left == &slot) {
        Value list = std::move(slot);
        const bool done = concatInPlace(list, right);
        slot = std::move(list);
        return done;
    }
    slot = Value(); // one holder less; the store below replaces it anyway
    if (!concatInPlace(left, right))
        return false;
    slot = std::move(left);
    return true;
}

// The value of an exact integer result: int32, else int48, else a double
// (Value::fromInteger, inline).
inline __attribute__((always_inline)) Value integerValue(int64_t i)
{
    if (i >= INT32_MIN && i <= INT32_MAX)
        return Value(int32_t(i));
    constexpr int64_t kInt48Max = (int64_t(1) << 47) - 1;
    if (i >= -kInt48Max - 1 && i <= kInt48Max)
        return Value::fromWord((uint64_t(Value::TagInt48) << 48) | (uint64_t(i) & Value::kAddressMask));
    return Value::fromDouble(double(i));
}

// A double result; a NaN becomes error 63 as in Value::fromDouble.
inline __attribute__((always_inline)) Value doubleValue(double d)
{
    return std::isnan(d) ? Value::fromDouble(d) : Value::fromWord(std::bit_cast<uint64_t>(d));
}

inline __attribute__((always_inline)) bool isIntegerWord(const Value& v)
{
    return v.tag() == Value::TagInt32 || v.tag() == Value::TagInt48;
}

inline __attribute__((always_inline)) int64_t integerOf(const Value& v)
{
    return v.tag() == Value::TagInt32 ? int64_t(int32_t(v.lo())) : int64_t(v.word() << 16) >> 16;
}

// Value::compare of two numbers: equal words are equal; two doubles, or
// two integers of one kind, with different words are never equal; numbers
// of different kinds compare by value (int48s are exact as doubles, and no
// number value is a NaN).
inline __attribute__((always_inline)) int numberOrder(const Value& a, const Value& b)
{
    if (a.word() == b.word())
        return 0;
    const double x = a.number();
    const double y = b.number();
    if (a.tag() == b.tag() || (!a.isBoxed() && !b.isBoxed()))
        return x > y ? 1 : -1;
    return x == y ? 0 : (x > y ? 1 : -1);
}

template <int K, class T>
inline __attribute__((always_inline)) Value ordered(T x, T y)
{
    if constexpr (K == KindLt)
        return Value(x < y);
    else if constexpr (K == KindLte)
        return Value(x <= y);
    else if constexpr (K == KindGt)
        return Value(x > y);
    else if constexpr (K == KindGte)
        return Value(x >= y);
    else if constexpr (K == KindEq)
        return Value(x == y);
    else
        return Value(x != y);
}

// Two numbers (int32, int48 or double words): the result the value
// operation gives, computed in place. False for any other operands.
template <int K>
inline __attribute__((always_inline)) bool numberResult(const Value& a, const Value& b, Value& out)
{
    if constexpr (K == KindOther) {
        return false;
    } else {
        if (a.tag() == Value::TagInt32 && b.tag() == Value::TagInt32) {
            const int64_t x = int32_t(a.lo());
            const int64_t y = int32_t(b.lo());
            if constexpr (K == KindAdd)
                out = integerValue(x + y);
            else if constexpr (K == KindSub)
                out = integerValue(x - y);
            else if constexpr (K == KindMul)
                out = integerValue(x * y);
            else
                out = ordered<K>(x, y);
            return true;
        }
        if (!a.isNumber() || !b.isNumber())
            return false;
        const bool integers = isIntegerWord(a) && isIntegerWord(b);
        if constexpr (K == KindAdd) {
            out = integers ? integerValue(integerOf(a) + integerOf(b)) : doubleValue(a.number() + b.number());
        } else if constexpr (K == KindSub) {
            out = integers ? integerValue(integerOf(a) - integerOf(b)) : doubleValue(a.number() - b.number());
        } else if constexpr (K == KindMul) {
            int64_t product;
            // Two int48s may overflow 64 bits: then the double product.
            if (integers && !__builtin_mul_overflow(integerOf(a), integerOf(b), &product))
                out = integerValue(product);
            else
                out = doubleValue(a.number() * b.number());
        } else {
            out = ordered<K>(numberOrder(a, b), 0);
        }
        return true;
    }
}

// The operation with the builtins' guard: an exception becomes the error
// value 21 with its message.
__attribute__((noinline)) Value guarded(Binary_Op op, const Value& a, const Value& b)
{
    try {
        return op(a, b);
    } catch (const std::exception& e) {
        return Value::makeError(StatusException, e.what());
    } catch (...) {
        return Value::makeError(StatusException, errorText(StatusException));
    }
}

inline Value operatorResult(int builtin, const Value& a, const Value& b)
{
    return guarded(operatorInfo(builtin).op, a, b);
}

template <int K>
inline __attribute__((always_inline)) Value kindResult(const Value& a, const Value& b)
{
    Value result;
    if (!numberResult<K>(a, b, result)) {
        static const Binary_Op op = kindOperation(Kind(K));
        result = guarded(op, a, b);
    }
    return result;
}

struct Registers {
    Value* top;
    Value* frame;
    const Value* constants;
    const Value* literals;
    const Execution_Insn* code;
};

// What an instruction leaves: the next instruction and the stack's top.
// Handlers take and return the registers they use by value, so that they
// stay in machine registers across the call.
struct Step {
    const Execution_Insn* ip;
    Value* top;
};

// One operator instruction.
template <int K, Mode A, Mode B, Sink S>
__attribute__((noinline)) Step binary(const Execution_Insn* ip, Value* top, Value* frame, const Value* literals,
                                      const Execution_Insn* code)
{
    const auto fetch = [&](Mode m, int32_t field) -> const Value* {
        return m == ModeLocal ? frame + field : literals + field;
    };
    const Value* pa;
    const Value* pb;
    if constexpr (A == ModeStack && B == ModeStack) {
        pa = top - 1;
        pb = top;
    } else if constexpr (A == ModeStack) {
        pa = top;
        pb = fetch(B, ip->b);
    } else if constexpr (B == ModeStack) {
        pa = fetch(A, ip->a);
        pb = top;
    } else {
        pa = fetch(A, ip->a);
        pb = fetch(B, ip->b);
    }
    constexpr int popped = (A == ModeStack) + (B == ModeStack);
    if constexpr (K == KindOther && S == SinkStore && A != ModeLiteral) {
        // e: the operator is "$concat". The right operand may not be the
        // slot: it is read after the slot is let go.
        Value* left = A == ModeLocal ? frame + ip->a : (B == ModeStack ? top - 1 : top);
        if (ip->e != 0 && pb != frame + ip->c && concatInSlot(frame[ip->c], *left, *pb)) {
            top -= popped;
            return Step{ip + 1, top};
        }
    }
    Value result;
    if (!numberResult<K>(*pa, *pb, result))
        result = operatorResult(ip->builtin, *pa, *pb);
    top -= popped;
    if constexpr (S == SinkPush) {
        *++top = std::move(result);
        return Step{ip + 1, top};
    } else if constexpr (S == SinkStore) {
        storeTaken(frame[ip->c], result);
        return Step{ip + 1, top};
    } else {
        return Step{code + (falseValue(result) ? ip->c : ip->d), top};
    }
}

// The exit test of a for loop: the next instruction.
inline __attribute__((always_inline)) const Execution_Insn* forExit(const Execution_Insn* ip, Value* frame,
                                                                    const Execution_Insn* code)
{
    const Value& x = frame[ip->a];
    const Value& last = frame[ip->b];
    Value exit;
    if (!falseValue(frame[ip->e]))
        exit = kindResult<KindGt>(x, last);
    else if (!falseValue(frame[ip->f]))
        exit = kindResult<KindLt>(x, last);
    else
        exit = kindResult<KindNeq>(x, last);
    return code + (falseValue(exit) ? ip->c : ip->d);
}

__attribute__((noinline)) const Execution_Insn* forTest(const Execution_Insn* ip, Value* frame,
                                                        const Execution_Insn* code)
{
    return forExit(ip, frame, code);
}

// x += $step, stored as store local stores it, then the exit test.
__attribute__((noinline)) const Execution_Insn* forNext(const Execution_Insn* ip, Value* frame,
                                                        const Execution_Insn* code)
{
    Value& x = frame[ip->a];
    Value next = kindResult<KindAdd>(x, frame[ip->g]);
    x = isContainer(next) ? next.clone() : std::move(next);
    return forExit(ip, frame, code);
}

} // namespace

bool Execution_Runner::run(Evaluator& e, Value& result, int64_t deadline)
{
    if (e.pc_ == nullptr || !e.error_.isNull())
        return false;
    const Execution_Form* form = executionForm(e.function_);
    if (form == nullptr || e.frame_ + 1 + form->maxDepth > e.last_)
        return false;

    Registers r{e.top_, e.frame_, e.constants_, form->literals.data(), form->code.data()};
    const Execution_Insn* ip = r.code + form->entry[size_t(e.pc_ - e.code_)];
    Value* const base = e.base_;
    // Steps are counted down in left between syncs with the thread's work
    // meter (WorkMeter.h): a sync adds the instructions run since the last
    // one to the meter and takes in the work that value operations, and
    // nested runs, added to it. Every instruction checks that nothing was
    // added since; those that may run nested calls sync first.
    int64_t* const meter = workMeter();
    int64_t mark = *meter;
    int64_t left = deadline - mark;
    const auto sync = [&] {
        *meter += (deadline - mark) - left;
        mark = *meter;
        left = deadline - mark;
    };

    int failure = 0; // the run-time error that ends the run
    const char* message = nullptr;

    for (;;) {
        if (--left < 0 || *meter != mark) [[unlikely]] {
            sync();
            if (left < 0)
                return false; // the budget is spent: the caller ends the run
        }
        switch (ip->op) {
        case XPop:
            --r.top;
            ++ip;
            break;
        case XPushConstant:
            *++r.top = r.constants[ip->a].clone();
            ++ip;
            break;
        case XPushStoreValue: {
            // The read may run a handler, on a temporary evaluator.
            sync();
            Value v = e.store_ != nullptr ? e.store_->get(r.constants[ip->a]) : Value();
            *++r.top = std::move(v);
            ++ip;
            break;
        }
        case XPushInteger:
            *++r.top = Value(ip->a);
            ++ip;
            break;
        case XPushNulls:
            for (int32_t i = 0; i < ip->a; ++i)
                *++r.top = Value();
            ++ip;
            break;
        case XLoad: {
            const Value& v = r.frame[ip->a];
            *++r.top = v;
            ++ip;
            break;
        }
        case XStore:
            r.frame[ip->a] = copied(*r.top);
            ++ip;
            break;
        case XStorePop: {
            Value& top = *r.top--;
            storeTaken(r.frame[ip->a], top);
            ++ip;
            break;
        }
        case XSetLocals: {
            const Value& v = r.literals[ip->c];
            for (int32_t i = 0; i < ip->b; ++i)
                r.frame[ip->a + i] = copied(v);
            ++ip;
            break;
        }
        case XCallBuiltin: {
            sync(); // "$set_nvdb" runs the store's handlers
            Builtin_Call call;
            call.store = e.store_;
            call.argc = ip->b;
            call.args = r.top - ip->b + 1;
            Evaluator::callBuiltin(ip->a, call);
            r.top -= ip->b;
            *++r.top = std::move(call.result);
            ++ip;
            break;
        }
        case XCall: {
            const int argc = ip->a;
            const Value& callee = *r.top;
            if (!Evaluator::acceptsCall(callee, argc, failure, message))
                goto failed;
            const int maxArgs = callee.maxArgs();
            const Execution_Form* next = executionForm(callee);
            // The callee's frame and deepest point: without room for them
            // the run goes on word by word from this call, so that the
            // overflow happens where the words have it.
            if (next == nullptr || r.top + (maxArgs - argc) + 2 + next->maxDepth > e.last_) {
                e.top_ = r.top;
                e.frame_ = r.frame;
                e.pc_ = e.code_ + ip->c;
                ++left; // the words run this call again
                sync();
                return false;
            }
            Value function = std::move(*r.top);
            --r.top;
            for (int i = argc; i < maxArgs; ++i)
                *++r.top = function.defaultArgument(i).clone();
            *++r.top = Value(int32_t(ip->c + 1));
            *++r.top = Value(int32_t(r.frame - base));
            r.frame = r.top;
            *++r.top = function;
            e.setFunction(function);
            form = next;
            r.constants = e.constants_;
            r.literals = form->literals.data();
            r.code = form->code.data();
            ip = r.code + form->entry[0];
            break;
        }
        case XReturn: {
            Value value = std::move(*r.top);
            const int maxArgs = e.function_.maxArgs();
            const int callerFrame = int32_t(r.frame->lo()); // accepted code never writes it
            r.top = r.frame - 1;
            r.frame = base + callerFrame;
            if (callerFrame < 0) {
                *++r.top = std::move(value);
                result = std::move(*r.top);
                e.top_ = r.top - 1;
                e.frame_ = r.frame;
                e.pc_ = nullptr;
                sync();
                return true;
            }
            const int position = int32_t(r.top->lo());
            r.top -= 1 + maxArgs;
            e.setFunction(r.frame[kFrameFunction]);
            form = executionForm(e.function_);
            r.constants = e.constants_;
            r.literals = form->literals.data();
            r.code = form->code.data();
            ip = r.code + form->entry[size_t(position)];
            *++r.top = std::move(value);
            break;
        }
        case XJump:
            ip = r.code + ip->a;
            break;
        case XJumpIfFalse: {
            const bool jump = falseValue(*r.top);
            --r.top;
            ip = jump ? r.code + ip->a : ip + 1;
            break;
        }
        case XJumpIfFalseLocal:
            ip = r.code + (falseValue(r.frame[ip->a]) ? ip->b : ip->c);
            break;
        case XClone:
            *r.top = r.top->clone();
            ++ip;
            break;
        case XForTest:
            ip = forTest(ip, r.frame, r.code);
            break;
        case XForNext:
            ip = forNext(ip, r.frame, r.code);
            break;

#define OSC_BINARY_SINK(kind, combo, sink)                                                                        \
    case binaryOp(kind, combo, sink): {                                                                           \
        const Step next = binary<kind, kCombination[combo][0], kCombination[combo][1], sink>(ip, r.top, r.frame,  \
                                                                                             r.literals, r.code); \
        ip = next.ip;                                                                                             \
        r.top = next.top;                                                                                         \
        break;                                                                                                    \
    }
#define OSC_BINARY_SINKS(kind, combo)       \
    OSC_BINARY_SINK(kind, combo, SinkPush)  \
    OSC_BINARY_SINK(kind, combo, SinkStore) \
    OSC_BINARY_SINK(kind, combo, SinkBranch)
#define OSC_BINARY_KIND(kind) \
    OSC_BINARY_SINKS(kind, 0) \
    OSC_BINARY_SINKS(kind, 1) \
    OSC_BINARY_SINKS(kind, 2) \
    OSC_BINARY_SINKS(kind, 3) \
    OSC_BINARY_SINKS(kind, 4) \
    OSC_BINARY_SINKS(kind, 5) \
    OSC_BINARY_SINKS(kind, 6) \
    OSC_BINARY_SINKS(kind, 7)
            OSC_BINARY_KIND(KindOther)
            OSC_BINARY_KIND(KindAdd)
            OSC_BINARY_KIND(KindSub)
            OSC_BINARY_KIND(KindMul)
            OSC_BINARY_KIND(KindLt)
            OSC_BINARY_KIND(KindLte)
            OSC_BINARY_KIND(KindGt)
            OSC_BINARY_KIND(KindGte)
            OSC_BINARY_KIND(KindEq)
            OSC_BINARY_KIND(KindNeq)
#undef OSC_BINARY_KIND
#undef OSC_BINARY_SINKS
#undef OSC_BINARY_SINK

        default: // XTrap
            failure = StatusRuntimeError;
            message = "Unknown instruction";
            goto failed;
        }
    }

failed: // the run ends with the error recorded
    e.top_ = r.top;
    e.frame_ = r.frame;
    e.record(failure, message);
    e.pc_ = nullptr;
    result = e.error_;
    sync();
    return true;
}

} // namespace kest
