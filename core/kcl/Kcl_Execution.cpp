// The execution form: derived from accepted code words on a function's
// first run (Form_Builder), kept with the function object.
#include "core/kcl/Kcl_Execution.h"

#include "core/kcl/Kcl_Builtins_Operators.h"
#include "core/kcl/Kcl_Bytecode.h"
#include "core/kcl/Kcl_Execution_Ops.h"
#include "core/kcl/Kcl_Verifier.h"
#include "core/value/ValueObjects.h"

#include <cstdio>
#include <memory>
#include <string>

namespace kest {
namespace form {
namespace {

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

} // namespace

const Operator_Info& operatorInfo(int builtin)
{
    static const Operator_Table table;
    static const Operator_Info none;
    return builtin >= 0 && builtin < kBuiltinCount ? table.info[builtin] : none;
}

Binary_Op kindOperation(Kind kind)
{
    for (const Operator_Row& row : kOperatorRows)
        if (row.kind == kind)
            return row.op;
    return nullptr;
}

} // namespace form

using namespace form;

namespace {

bool isOperator(int32_t word)
{
    if (opcodeOf(word) != OpCallBuiltin || callArgumentCount(word) != 2)
        return false;
    const int index = callBuiltinIndex(word);
    return index < kBuiltinCount && operatorInfo(index).op != nullptr;
}

// ---- building ----

class Form_Builder
{
public:
    Form_Builder(const Value& function, const Code_Report& report)
        : words_(function.code())
        , n_(function.codeLength())
        , constants_(function.constants())
        , depths_(report.depths)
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
        if (joins(j + 1) && joins(j + 2) && isOperator(words_[j + 2]) && operand(j, ma, va) && operand(j + 1, mb, vb))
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
        const int kind = operatorInfo(builtin).kind;
        ++j; // past the operator
        if (joins(j) && joins(j + 1) && op(j) == OpStoreLocal && op(j + 1) == OpPop) {
            const int x = emit(binaryOp(kind, combo, SinkStore), va, vb, biasedOperand(words_[j]), builtin);
            // l := l & x may append to l in place (Kcl_Execution_Run.cpp).
            form_->code[size_t(x)].e = operatorInfo(builtin).op == Value::concat;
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
            emit(binaryOp(operatorInfo(callBuiltinIndex(words_[i + 3])).kind, combination(ma, mb), SinkPush), va, vb, 0,
                 callBuiltinIndex(words_[i + 3]));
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
            const bool complete =
                t.op == XJumpIfFalseLocal || t.op == XReturn || (isBinary(t.op) && binarySink(t.op) == SinkBranch);
            if (complete)
                insn = t;
            else
                insn.a = target;
        }
    }

    // An operator instruction on two locals that branches.
    static bool isBranchOn(const Execution_Insn& i, int kind, int32_t x, int32_t last, int32_t onFalse, int32_t onTrue)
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

void freeExecutionForm(Execution_Form* form) { delete form; }

std::string describeExecutionForm(const Value& function)
{
    static const char* const kNames[] = {
        "trap",     "pop",   "push_constant", "push_store_value",    "push_integer", "push_nulls",
        "load",     "store", "store_pop",     "set_locals",          "call_builtin", "call",
        "return",   "jump",  "jump_if_false", "jump_if_false_local", "clone_top",    "for_test",
        "for_next",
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
                          kModes[kCombination[combo][0]], kModes[kCombination[combo][1]], kSinkNames[binarySink(i.op)],
                          i.a, i.b, i.c, i.d);
        } else {
            std::snprintf(line, sizeof line, "%zu %s %d %d %d %d %d %d %d\n", x, kNames[i.op], i.a, i.b, i.c, i.d, i.e,
                          i.f, i.g);
        }
        out += line;
    }
    return out;
}

} // namespace kest
