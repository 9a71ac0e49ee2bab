// The execution form: derived from accepted code words on a function's
// first run (Form_Builder), and run by Execution_Runner.
#include "core/Kcl_Execution.h"

#include "core/Evaluator.h"
#include "core/Kcl_Builtins_Operators.h"
#include "core/Kcl_Bytecode.h"
#include "core/Kcl_Verifier.h"
#include "core/Nvdb.h"
#include "core/Status.h"
#include "core/ValueObjects.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

namespace kest {
namespace {

// ---- the instructions of the form ----

enum Form_Op : uint16_t {
    XTrap,             // never reached: ends the run with "Unknown instruction"
    XPop,
    XPushConstant,     // a: constant index (deep copy)
    XPushStoreValue,   // a: constant index of the path
    XPushInteger,      // a: the integer
    XPushNulls,        // a: count
    XLoad,             // a: slot
    XStore,            // a: slot
    XStorePop,         // a: slot (store local; pop)
    XSetLocals,        // a: first slot, b: count, c: literal (push; store local...; pop)
    XCallBuiltin,      // a: builtin index, b: argument count
    XCall,             // a: argument count, c: the call word's index
    XReturn,
    XJump,             // a: target
    XJumpIfFalse,      // a: target
    XJumpIfFalseLocal, // a: slot, b: target when false, c: target when true
    XClone,
    XForTest,          // a: x, b: $last, c: target to go on, d: target to exit, e: $fwd, f: $bwd
    XForNext,          // x += $step (g), then XForTest
    XBinary,           // operators: binaryOp(kind, combination, sink)
};

// Where an operand comes from: the stack, a local slot, the literals.
enum Mode { ModeStack, ModeLocal, ModeLiteral };

// The operand pairs (a, b) of an operator instruction. ModeLocal with
// ModeStack is a local loaded before b was computed by the instruction
// before; nothing in between can change a local.
constexpr int kCombinations = 8;
constexpr Mode kCombination[kCombinations][2] = {
    {ModeStack, ModeStack},   {ModeStack, ModeLocal},   {ModeStack, ModeLiteral}, {ModeLocal, ModeLocal},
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

int combination(Mode a, Mode b)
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

// A table entry whose function is one of these runs through the value
// operation that function calls; entries are matched by their function, not
// their index, so the form always does what the table does.
const Operator_Row kOperatorRows[] = {
    {builtinAdd, Value::add, KindAdd},
    {builtinSub, Value::subtract, KindSub},
    {builtinMul, Value::multiply, KindMul},
    {builtinLt, Value::less, KindLt},
    {builtinLte, Value::lessOrEqual, KindLte},
    {builtinGt, Value::greater, KindGt},
    {builtinGte, Value::greaterOrEqual, KindGte},
    {builtinEq, Value::equal, KindEq},
    {builtinNeq, Value::notEqual, KindNeq},
    {builtinAnd, Value::logicalAnd, KindOther},
    {builtinOr, Value::logicalOr, KindOther},
    {builtinXor, Value::logicalXor, KindOther},
    {builtinConcat, Value::concat, KindOther},
    {builtinDiv, Value::divide, KindOther},
    {builtinMod, Value::modulo, KindOther},
    {builtinPow, Value::power, KindOther},
    {builtinIn, Value::isIn, KindOther},
    {builtinNth, Value::nth, KindOther},
};

struct Operator_Table {
    Operator_Info info[kBuiltinCount];
    Operator_Table()
    {
        for (int i = 0; i < kBuiltinCount; ++i) {
            const Builtin* entry = builtinEntry(i);
            if (entry == nullptr || entry->minArgs > 2 || entry->maxArgs < 2)
                continue;
            for (const Operator_Row& row : kOperatorRows)
                if (entry->function == row.builtin)
                    info[i] = Operator_Info{row.op, row.kind};
        }
    }
};

const Operator_Table& operators()
{
    static const Operator_Table table;
    return table;
}

bool isOperator(int32_t word)
{
    if (opcodeOf(word) != OpCallBuiltin || callArgumentCount(word) != 2)
        return false;
    const int index = callBuiltinIndex(word);
    return index < kBuiltinCount && operators().info[index].op != nullptr;
}

inline __attribute__((always_inline)) bool isContainer(const Value& v) { return v.isList() || v.isMap(); }

// ---- building ----

class Form_Builder {
public:
    Form_Builder(const Value& function, const Code_Report& report)
        : words_(function.code()), n_(function.codeLength()), constants_(function.constants()),
          depths_(report.depths)
    {
        form_ = std::make_unique<Execution_Form>();
        form_->maxDepth = report.maxDepth;
    }

    std::unique_ptr<Execution_Form> build()
    {
        markBoundaries();
        std::vector<int32_t> starts; // word index of each group, in order
        form_->entry.assign(size_t(n_) + 1, -1);
        for (int i = 0; i < n_;) {
            if (depths_[size_t(i)] < 0) { // no path reaches it
                ++i;
                continue;
            }
            starts.push_back(i);
            const int before = int(form_->code.size());
            const int used = translate(i);
            form_->entry[size_t(i)] = int(form_->code.size()) > before ? before : kDropped;
            i += used;
        }
        const int trap = emit(XTrap);
        form_->entry[size_t(n_)] = trap;
        // A dropped group continues at the group after it.
        int next = trap;
        for (auto it = starts.rbegin(); it != starts.rend(); ++it) {
            int32_t& e = form_->entry[size_t(*it)];
            if (e == kDropped)
                e = next;
            next = e;
        }
        for (const Fixup& f : fixups_)
            field(form_->code[size_t(f.insn)], f.field) = form_->entry[size_t(f.word)];
        thread();
        duplicateJumpTargets();
        fuseForLoops();
        return std::move(form_);
    }

private:
    static constexpr int32_t kDropped = -2;

    struct Fixup {
        int insn;
        int field; // 0 a, 1 b, 2 c
        int word;
    };

    static int32_t& field(Execution_Insn& insn, int which)
    {
        return which == 0 ? insn.a : which == 1 ? insn.b : insn.c;
    }

    // Jump targets and return positions start groups: no run of words that
    // becomes one instruction may have one inside it.
    void markBoundaries()
    {
        boundary_.assign(size_t(n_) + 1, 0);
        boundary_[0] = 1;
        for (int i = 0; i < n_; ++i) {
            if (depths_[size_t(i)] < 0)
                continue;
            const int32_t w = words_[i];
            const int op = opcodeOf(w);
            if (op == OpJump || op == OpJumpIfFalse)
                boundary_[size_t(i + biasedOperand(w))] = 1;
            else if (op == OpCall)
                boundary_[size_t(i + 1)] = 1;
        }
    }

    // Word j can join the group that started before it.
    bool joins(int j) const { return j < n_ && !boundary_[size_t(j)]; }
    int op(int j) const { return j < n_ ? opcodeOf(words_[j]) : -1; }

    int emit(int op, int32_t a = 0, int32_t b = 0, int32_t c = 0, int builtin = 0)
    {
        form_->code.push_back(Execution_Insn{uint16_t(op), uint16_t(builtin), a, b, c, 0, 0, 0, 0});
        return int(form_->code.size()) - 1;
    }
    void jumpField(int insn, int which, int word) { fixups_.push_back(Fixup{insn, which, word}); }

    int32_t literal(const Value& v)
    {
        form_->literals.push_back(v);
        return int32_t(form_->literals.size()) - 1;
    }

    // A word that only pushes a local or a literal, as an operand.
    bool operand(int j, Mode& mode, int32_t& value)
    {
        const int32_t w = words_[j];
        switch (opcodeOf(w)) {
        case OpLoadLocal:
            mode = ModeLocal;
            value = biasedOperand(w);
            return true;
        case OpPushInteger:
            mode = ModeLiteral;
            value = literal(Value(biasedOperand(w)));
            return true;
        case OpPushConstant:
            // A container is deep-copied by each push: not a shared operand.
            if (isContainer(constants_[indexOperand(w)]))
                return false;
            mode = ModeLiteral;
            value = literal(constants_[indexOperand(w)]);
            return true;
        default:
            return false;
        }
    }

    // Words j, j+1 as two operands of the operator at j+2.
    bool operandPair(int j, Mode& ma, int32_t& va, Mode& mb, int32_t& vb)
    {
        const size_t literals = form_->literals.size();
        if (joins(j + 1) && joins(j + 2) && isOperator(words_[j + 2]) && operand(j, ma, va) &&
            operand(j + 1, mb, vb))
            return true;
        form_->literals.resize(literals);
        return false;
    }

    // One group from word i: emits its instruction (or none) and returns the
    // number of words it took.
    int translate(int i)
    {
        const int32_t w = words_[i];
        const int o = opcodeOf(w);
        if (o == OpNop)
            return 1;
        if ((o == OpPushConstant || o == OpPushInteger) && joins(i + 1) && op(i + 1) == OpPop)
            return 2; // a value pushed and dropped: a block without locals
        if (o == OpPushConstant || o == OpPushInteger) {
            if (const int used = setLocals(i))
                return used;
        }
        if (const int used = binary(i))
            return used;
        if (o == OpLoadLocal && joins(i + 1) && op(i + 1) == OpJumpIfFalse) {
            const int x = emit(XJumpIfFalseLocal, biasedOperand(w));
            form_->code[size_t(x)].c = x + 1;
            jumpField(x, 1, i + 1 + biasedOperand(words_[i + 1]));
            return 2;
        }
        if (o == OpStoreLocal && joins(i + 1) && op(i + 1) == OpPop) {
            emit(XStorePop, biasedOperand(w));
            return 2;
        }
        single(i);
        return 1;
    }

    // push v; store local s; store local s+1; ...; pop
    int setLocals(int i)
    {
        int j = i + 1;
        int32_t first = 0;
        int count = 0;
        while (joins(j) && op(j) == OpStoreLocal) {
            const int32_t slot = biasedOperand(words_[j]);
            if (count == 0)
                first = slot;
            else if (slot != first + count)
                return 0;
            ++count;
            ++j;
        }
        if (count == 0 || !joins(j) || op(j) != OpPop)
            return 0;
        const int32_t w = words_[i];
        const Value v = opcodeOf(w) == OpPushInteger ? Value(biasedOperand(w)) : constants_[indexOperand(w)];
        emit(XSetLocals, first, count, literal(v));
        return j + 1 - i;
    }

    // The operator word at j with operands of the combination; its sink
    // words follow. Returns the index after the last word used.
    int emitOperator(int j, int combo, int32_t va, int32_t vb)
    {
        const int builtin = callBuiltinIndex(words_[j]);
        const int kind = operators().info[builtin].kind;
        ++j; // past the operator
        if (joins(j) && joins(j + 1) && op(j) == OpStoreLocal && op(j + 1) == OpPop) {
            emit(binaryOp(kind, combo, SinkStore), va, vb, biasedOperand(words_[j]), builtin);
            return j + 2;
        }
        if (joins(j) && op(j) == OpJumpIfFalse) {
            const int x = emit(binaryOp(kind, combo, SinkBranch), va, vb, 0, builtin);
            form_->code[size_t(x)].d = x + 1;
            jumpField(x, 2, j + biasedOperand(words_[j]));
            return j + 1;
        }
        emit(binaryOp(kind, combo, SinkPush), va, vb, 0, builtin);
        return j;
    }

    // [load a; operand; operand; operator] operator, or [operand [operand]]
    // operator, each followed by its sink words.
    int binary(int i)
    {
        Mode ma = ModeStack, mb = ModeStack;
        int32_t va = 0, vb = 0;
        // a + (b op c) with a a local: the inner operator pushes, the outer
        // takes a from its slot and the inner result from the stack.
        if (op(i) == OpLoadLocal && joins(i + 1) && joins(i + 4) && isOperator(words_[i + 4]) &&
            operandPair(i + 1, ma, va, mb, vb)) {
            emit(binaryOp(operators().info[callBuiltinIndex(words_[i + 3])].kind, combination(ma, mb), SinkPush),
                 va, vb, 0, callBuiltinIndex(words_[i + 3]));
            return emitOperator(i + 4, combination(ModeLocal, ModeStack), biasedOperand(words_[i]), 0) - i;
        }
        if (operandPair(i, ma, va, mb, vb))
            return emitOperator(i + 2, combination(ma, mb), va, vb) - i;
        const size_t literals = form_->literals.size();
        if (joins(i + 1) && isOperator(words_[i + 1]) && operand(i, mb, vb))
            return emitOperator(i + 1, combination(ModeStack, mb), 0, vb) - i;
        form_->literals.resize(literals);
        if (isOperator(words_[i]))
            return emitOperator(i, combination(ModeStack, ModeStack), 0, 0) - i;
        return 0;
    }

    void single(int i)
    {
        const int32_t w = words_[i];
        switch (opcodeOf(w)) {
        case OpPop:
            emit(XPop);
            break;
        case OpPushConstant:
            emit(XPushConstant, int32_t(indexOperand(w)));
            break;
        case OpPushStoreValue:
            emit(XPushStoreValue, int32_t(indexOperand(w)));
            break;
        case OpPushInteger:
            emit(XPushInteger, biasedOperand(w));
            break;
        case OpPushNulls:
            emit(XPushNulls, int32_t(indexOperand(w)));
            break;
        case OpLoadLocal:
            emit(XLoad, biasedOperand(w));
            break;
        case OpStoreLocal:
            emit(XStore, biasedOperand(w));
            break;
        case OpCallBuiltin:
            emit(XCallBuiltin, callBuiltinIndex(w), callArgumentCount(w));
            break;
        case OpCall:
            emit(XCall, callArgumentCount(w), 0, i);
            break;
        case OpReturn:
            emit(XReturn);
            break;
        case OpJump:
            jumpField(emit(XJump), 0, i + biasedOperand(w));
            break;
        case OpJumpIfFalse:
            jumpField(emit(XJumpIfFalse), 0, i + biasedOperand(w));
            break;
        case OpCloneTop:
            emit(XClone);
            break;
        default: // refused by the check; never here
            emit(XTrap);
            break;
        }
    }

    // An operator whose pushed result goes (through one jump) straight to a
    // jump if false branches itself: the conditions of if statements and
    // loops built from conditional expressions.
    void thread()
    {
        std::vector<Execution_Insn>& code = form_->code;
        for (size_t x = 0; x + 1 < code.size(); ++x) {
            Execution_Insn& insn = code[x];
            if (!isBinary(insn.op) || binarySink(insn.op) != SinkPush)
                continue;
            int32_t next = int32_t(x) + 1;
            if (code[size_t(next)].op == XJump)
                next = code[size_t(next)].a;
            if (code[size_t(next)].op != XJumpIfFalse)
                continue;
            insn.op = uint16_t(insn.op - SinkPush + SinkBranch);
            insn.c = code[size_t(next)].a;
            insn.d = next + 1;
        }
    }

    // A jump to an instruction that names all its successors (a branch, a
    // return, another jump) becomes a copy of it: the jump back of a loop
    // then tests the loop's condition itself.
    void duplicateJumpTargets()
    {
        std::vector<Execution_Insn>& code = form_->code;
        for (Execution_Insn& insn : code) {
            if (insn.op != XJump)
                continue;
            int32_t target = insn.a;
            for (int hops = 0; hops < 8 && code[size_t(target)].op == XJump; ++hops)
                target = code[size_t(target)].a;
            const Execution_Insn& t = code[size_t(target)];
            const bool complete = t.op == XJumpIfFalseLocal || t.op == XReturn ||
                                  (isBinary(t.op) && binarySink(t.op) == SinkBranch);
            if (complete)
                insn = t;
            else
                insn.a = target;
        }
    }

    // An operator instruction on two locals that branches.
    static bool isBranchOn(const Execution_Insn& i, int kind, int32_t x, int32_t last, int32_t onFalse,
                           int32_t onTrue)
    {
        return i.op == binaryOp(kind, combination(ModeLocal, ModeLocal), SinkBranch) && i.a == x && i.b == last &&
               i.c == onFalse && i.d == onTrue;
    }

    // The exit test of a for loop as the parser writes it, once the branches
    // above have been made of it:
    //   P: jump if false local $fwd -> Q2, else Q1
    //   Q1: x > $last, branch;  Q2: jump if false local $bwd -> Q4, else Q3
    //   Q3: x < $last, branch;  Q4: x != $last, branch (the same targets)
    // P becomes one instruction; its step (x += $step, store and pop) in
    // front of it another, that also tests. Both name all their successors,
    // so whatever else jumps to the instructions they replace gets the same.
    void fuseForLoops()
    {
        std::vector<Execution_Insn>& code = form_->code;
        for (Execution_Insn& p : code) {
            if (p.op != XJumpIfFalseLocal)
                continue;
            const Execution_Insn& q1 = code[size_t(p.c)];
            const Execution_Insn& q2 = code[size_t(p.b)];
            if (!isBinary(q1.op) || q2.op != XJumpIfFalseLocal)
                continue;
            const int32_t x = q1.a, last = q1.b, onFalse = q1.c, onTrue = q1.d;
            if (!isBranchOn(q1, KindGt, x, last, onFalse, onTrue) ||
                !isBranchOn(code[size_t(q2.c)], KindLt, x, last, onFalse, onTrue) ||
                !isBranchOn(code[size_t(q2.b)], KindNeq, x, last, onFalse, onTrue))
                continue;
            p = Execution_Insn{XForTest, 0, x, last, onFalse, onTrue, p.a, q2.a, 0};
        }
        for (size_t k = 0; k + 1 < code.size(); ++k) {
            const Execution_Insn& step = code[k];
            const Execution_Insn& test = code[k + 1];
            if (step.op != binaryOp(KindAdd, combination(ModeLocal, ModeLocal), SinkStore) || test.op != XForTest ||
                step.a != test.a || step.c != test.a)
                continue;
            code[k] = Execution_Insn{XForNext, 0, test.a, test.b, test.c, test.d, test.e, test.f, step.b};
        }
    }

    const int32_t* words_;
    int n_;
    const Value* constants_;
    const std::vector<int32_t>& depths_;
    std::vector<uint8_t> boundary_;
    std::vector<Fixup> fixups_;
    std::unique_ptr<Execution_Form> form_;
};

// ---- running ----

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

inline __attribute__((always_inline)) bool isIntegerWord(const Value& v) { return v.tag() == Value::TagInt32 || v.tag() == Value::TagInt48; }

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
    return guarded(operators().info[builtin].op, a, b);
}

// The value operation of a kind (the table's rows name one for each).
Binary_Op kindOperation(Kind kind)
{
    for (const Operator_Row& row : kOperatorRows)
        if (row.kind == kind)
            return row.op;
    return nullptr;
}

template <int K>
inline __attribute__((always_inline)) Value kindResult(const Value& a, const Value& b)
{
    static const Binary_Op op = kindOperation(Kind(K));
    Value result;
    if (!numberResult<K>(a, b, result))
        result = guarded(op, a, b);
    return result;
}

} // namespace

const Execution_Form* executionForm(const Value& function)
{
    if (!isVerifiedFunction(function))
        return nullptr;
    FunctionObject* f = functionObject(function);
    const Execution_Form* form = f->form.load(std::memory_order_acquire);
    if (form != nullptr)
        return form;
    const Code_Report report = checkFunctionCode(function, true);
    if (report.check != Code_Check::Ok)
        return nullptr;
    std::unique_ptr<Execution_Form> made = Form_Builder(function, report).build();
    // Two threads may make the form at once: the first one stored is kept.
    Execution_Form* expected = nullptr;
    if (f->form.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel))
        return made.release();
    return expected;
}

void freeExecutionForm(Execution_Form* form)
{
    delete form;
}

std::string describeExecutionForm(const Value& function)
{
    static const char* const kNames[] = {
        "trap",  "pop",      "push_constant", "push_store_value", "push_integer", "push_nulls",
        "load",  "store",    "store_pop",     "set_locals",       "call_builtin", "call",
        "return", "jump",    "jump_if_false", "jump_if_false_local", "clone_top", "for_test", "for_next",
    };
    static_assert(sizeof kNames / sizeof kNames[0] == XBinary);
    static const char kModes[] = "slk";
    static const char* const kSinkNames[] = {"push", "store_pop", "branch"};
    const Execution_Form* form = executionForm(function);
    if (form == nullptr)
        return std::string();
    std::string out;
    char line[160];
    for (size_t x = 0; x < form->code.size(); ++x) {
        const Execution_Insn& i = form->code[x];
        if (isBinary(i.op)) {
            const int combo = binaryCombination(i.op);
            std::snprintf(line, sizeof line, "%zu %s %c%c %s %d %d %d %d\n", x, builtinName(i.builtin),
                          kModes[kCombination[combo][0]], kModes[kCombination[combo][1]],
                          kSinkNames[binarySink(i.op)], i.a, i.b, i.c, i.d);
        } else {
            std::snprintf(line, sizeof line, "%zu %s %d %d %d %d %d %d %d\n", x, kNames[i.op], i.a, i.b, i.c, i.d, i.e,
                          i.f, i.g);
        }
        out += line;
    }
    return out;
}

// ---- the run ----

namespace {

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
    Value result;
    if (!numberResult<K>(*pa, *pb, result))
        result = operatorResult(ip->builtin, *pa, *pb);
    top -= popped;
    if constexpr (S == SinkPush) {
        *++top = std::move(result);
        return Step{ip + 1, top};
    } else if constexpr (S == SinkStore) {
        Value& slot = frame[ip->c];
        slot = isContainer(result) ? result.clone() : std::move(result);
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

bool Execution_Runner::run(Evaluator& e, Value& result, int64_t& budget)
{
    if (e.pc_ == nullptr || !e.error_.isNull())
        return false;
    const Execution_Form* form = executionForm(e.function_);
    if (form == nullptr || e.frame_ + 1 + form->maxDepth > e.last_)
        return false;

    Registers r{e.top_, e.frame_, e.constants_, form->literals.data(), form->code.data()};
    const Execution_Insn* ip = r.code + form->entry[size_t(e.pc_ - e.code_)];
    Value* const base = e.base_;
    int64_t left = budget;

    int failure = 0; // the run-time error that ends the run
    const char* message = nullptr;

    for (;;) {
        if (--left < 0) {
            budget = 0;
            return false;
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
            r.frame[ip->a] = isContainer(top) ? top.clone() : std::move(top);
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
                budget = left + 1;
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
                budget = left;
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

#define OSC_BINARY_SINK(kind, combo, sink)                                                                     \
    case binaryOp(kind, combo, sink): {                                                                        \
        const Step next = binary<kind, kCombination[combo][0], kCombination[combo][1], sink>(                  \
            ip, r.top, r.frame, r.literals, r.code);                                                           \
        ip = next.ip;                                                                                          \
        r.top = next.top;                                                                                      \
        break;                                                                                                 \
    }
#define OSC_BINARY_SINKS(kind, combo)                                                                          \
    OSC_BINARY_SINK(kind, combo, SinkPush)                                                                     \
    OSC_BINARY_SINK(kind, combo, SinkStore)                                                                    \
    OSC_BINARY_SINK(kind, combo, SinkBranch)
#define OSC_BINARY_KIND(kind)                                                                                  \
    OSC_BINARY_SINKS(kind, 0)                                                                                  \
    OSC_BINARY_SINKS(kind, 1)                                                                                  \
    OSC_BINARY_SINKS(kind, 2)                                                                                  \
    OSC_BINARY_SINKS(kind, 3)                                                                                  \
    OSC_BINARY_SINKS(kind, 4)                                                                                  \
    OSC_BINARY_SINKS(kind, 5)                                                                                  \
    OSC_BINARY_SINKS(kind, 6)                                                                                  \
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
    budget = left;
    return true;
}

} // namespace kest
