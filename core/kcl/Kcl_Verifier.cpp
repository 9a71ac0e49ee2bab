// The byte-code check: a walk over every path of a function's code that
// gives each instruction one stack depth, then the same for the functions
// among its constants and defaults.
#include "core/kcl/Kcl_Verifier.h"

#include "core/kcl/Kcl_Bytecode.h"
#include "core/value/ValueObjects.h"

#include <algorithm>

namespace kest {
namespace {

// No stack is this deep; a depth past it comes from push nulls operands
// that no run could honour.
constexpr int64_t kMaxDepth = 1 << 24;

// Lists and maps among the constants are searched for functions this deep
// (the bound of the text and binary readers).
constexpr int kMaxSearchDepth = Value::kBinaryMaxDepth;

struct Walk {
    const int32_t* code;
    int n;
    int reserved;
    std::vector<int32_t>& depths;
    std::vector<int32_t> pending;
    Code_Report& report;

    bool fail(Code_Check check, int position)
    {
        report.check = check;
        report.position = position;
        return false;
    }

    // Control reaches instruction j from instruction i with depth d.
    bool reach(int i, int j, int64_t d)
    {
        if (j < 0 || j >= n)
            return fail(j >= n && j == i + 1 ? Code_Check::RunsOffEnd : Code_Check::BadJump, i);
        if (d > kMaxDepth)
            return fail(Code_Check::TooDeep, i);
        if (depths[size_t(j)] < 0) {
            depths[size_t(j)] = int32_t(d);
            pending.push_back(j);
            report.maxDepth = std::max(report.maxDepth, int(d));
            return true;
        }
        return depths[size_t(j)] == d || fail(Code_Check::DepthMismatch, j);
    }

    // The instruction takes count values from the top: they must lie above
    // the frame.
    bool takes(int i, int64_t d, int64_t count) { return d - count >= reserved || fail(Code_Check::PopsFrame, i); }

    bool step(int i, int maxArgs, int constantCount)
    {
        const int32_t w = code[i];
        const int64_t d = depths[size_t(i)];
        switch (opcodeOf(w)) {
        case OpNop:
            return reach(i, i + 1, d);
        case OpPop:
            return takes(i, d, 1) && reach(i, i + 1, d - 1);
        case OpPushConstant:
        case OpPushStoreValue:
            if (indexOperand(w) >= uint32_t(constantCount))
                return fail(Code_Check::BadConstant, i);
            return reach(i, i + 1, d + 1);
        case OpPushInteger:
            return reach(i, i + 1, d + 1);
        case OpPushNulls:
            return reach(i, i + 1, d + indexOperand(w));
        case OpLoadLocal: {
            const int32_t slot = biasedOperand(w);
            if (slot < -maxArgs - 1 || slot > reserved + 1)
                return fail(Code_Check::BadLoadSlot, i);
            return reach(i, i + 1, d + 1);
        }
        case OpStoreLocal: {
            // Never the return position, the caller's frame index or the
            // function slot: returning depends on them.
            const int32_t slot = biasedOperand(w);
            const bool parameter = slot >= -maxArgs - 1 && slot <= -2;
            const bool local = slot >= 2 && slot <= reserved + 1;
            if (!parameter && !local)
                return fail(Code_Check::BadStoreSlot, i);
            return takes(i, d, 1) && reach(i, i + 1, d);
        }
        case OpCallBuiltin: {
            const int argc = callArgumentCount(w);
            return takes(i, d, argc) && reach(i, i + 1, d - argc + 1);
        }
        case OpCall: {
            const int argc = callArgumentCount(w);
            return takes(i, d, argc + 1) && reach(i, i + 1, d - argc);
        }
        case OpReturn:
            return takes(i, d, 1);
        case OpJump:
            return reach(i, i + biasedOperand(w), d);
        case OpJumpIfFalse:
            return takes(i, d, 1) && reach(i, i + biasedOperand(w), d - 1) && reach(i, i + 1, d - 1);
        case OpCloneTop:
            return takes(i, d, 1) && reach(i, i + 1, d);
        default:
            return fail(Code_Check::BadOpcode, i);
        }
    }
};

bool verifyAt(const Value& function, int depth, std::vector<const void*>& active);

// The functions inside a constant or default, searched through lists and maps.
bool valueAccepted(const Value& v, int depth, std::vector<const void*>& active)
{
    if (v.isFunction())
        return verifyAt(v, depth + 1, active);
    if (depth >= kMaxSearchDepth)
        return true; // a function this deep is checked when it is called
    if (v.isList()) {
        const ListObject* l = listObject(v);
        const int32_t n = listLength(l);
        for (int32_t i = 0; i < n; ++i)
            if (!valueAccepted(listItem(l, i), depth + 1, active))
                return false;
    } else if (v.isMap()) {
        const MapObject* m = mapObject(v);
        for (int64_t i = 0; i < m->count; ++i)
            if (!valueAccepted(m->pairs[i].value, depth + 1, active))
                return false;
    }
    return true;
}

bool verifyAt(const Value& function, int depth, std::vector<const void*>& active)
{
    FunctionObject* f = functionObject(function);
    const uint8_t known = f->codeCheck.load(std::memory_order_acquire);
    if (known != CodeUnchecked)
        return known == CodeAccepted;
    // A function that holds itself (through a list it shares) is judged by
    // the check already under way.
    if (std::find(active.begin(), active.end(), f) != active.end())
        return true;
    if (depth > kMaxSearchDepth)
        return true; // not judged here: checked when it is called

    bool accepted = checkFunctionCode(function).check == Code_Check::Ok;
    if (accepted) {
        active.push_back(f);
        for (int i = 0; accepted && i < f->constantCount; ++i)
            accepted = valueAccepted(f->constants[i], depth, active);
        for (int i = 0; accepted && f->defaults != nullptr && i < f->maxArgs - f->minArgs; ++i)
            accepted = valueAccepted(f->defaults[i], depth, active);
        active.pop_back();
    }
    // Two threads may check the same object at once; both find the same.
    f->codeCheck.store(accepted ? CodeAccepted : CodeRefused, std::memory_order_release);
    return accepted;
}

} // namespace

const char* codeCheckText(Code_Check check)
{
    switch (check) {
    case Code_Check::Ok:
        return "accepted";
    case Code_Check::BadShape:
        return "bad argument counts, no code or too many locals";
    case Code_Check::BadOpcode:
        return "unknown opcode";
    case Code_Check::BadConstant:
        return "constant index out of range";
    case Code_Check::BadLoadSlot:
        return "load outside the frame";
    case Code_Check::BadStoreSlot:
        return "store outside the parameters and locals";
    case Code_Check::BadJump:
        return "jump outside the code";
    case Code_Check::RunsOffEnd:
        return "runs past the last instruction";
    case Code_Check::PopsFrame:
        return "pops into the frame";
    case Code_Check::DepthMismatch:
        return "stack depths differ between paths";
    case Code_Check::TooDeep:
        return "stack too deep";
    }
    return "";
}

Code_Report checkFunctionCode(const Value& function, bool wantDepths)
{
    Code_Report report;
    if (!function.isFunction()) {
        report.check = Code_Check::BadShape;
        return report;
    }
    const FunctionObject* f = functionObject(function);
    const int n = f->codeLength;
    if (f->minArgs < 0 || f->maxArgs < f->minArgs || f->maxArgs > kMaxCallArguments || n <= 0 || f->code == nullptr ||
        f->constantCount < 0 || (f->constantCount > 0 && f->constants == nullptr)) {
        report.check = n <= 0 ? Code_Check::RunsOffEnd : Code_Check::BadShape;
        return report;
    }
    if (opcodeOf(f->code[0]) == OpPushNulls) {
        const uint32_t reserved = indexOperand(f->code[0]);
        if (reserved > uint32_t(kMaxFrameLocals)) {
            report.check = Code_Check::BadShape;
            report.position = 0;
            return report;
        }
        report.reserved = int(reserved);
    }

    std::vector<int32_t> depths(size_t(n), -1);
    Walk walk{f->code, n, report.reserved, depths, {}, report};
    walk.pending.reserve(16);
    depths[0] = 0;
    walk.pending.push_back(0);
    while (!walk.pending.empty()) {
        const int i = walk.pending.back();
        walk.pending.pop_back();
        if (!walk.step(i, f->maxArgs, f->constantCount))
            return report;
    }
    if (wantDepths)
        report.depths = std::move(depths);
    return report;
}

bool verifyFunction(const Value& function)
{
    if (!function.isFunction())
        return false;
    std::vector<const void*> active;
    return verifyAt(function, 0, active);
}

bool isVerifiedFunction(const Value& function)
{
    return function.isFunction() && functionObject(function)->codeCheck.load(std::memory_order_acquire) == CodeAccepted;
}

} // namespace kest
