// The builtin table, its lookups and the guarded call through it.
#include "core/kcl/Kcl_Builtins.h"

#include "core/kcl/Evaluator.h"
#include "core/kcl/Kcl_Builtins_Operators.h"
#include "core/kcl/Kcl_Hash.h"
#include "core/value/Status.h"

#include <exception>
#include <mutex>

namespace kest {
namespace {

// Room for more entries than the table holds; a later build may only add
// entries at the end.
constexpr int kBuiltinCapacity = 100;

Builtin gTable[kBuiltinCapacity];
int gCount = 0;
std::once_flag gRegistered;

// Index 0: calls of unknown names and stored indexes beyond the table.
void builtinNotFound(Builtin_Call& call)
{
    call.result = Value::makeError(StatusUndefinedFunction, "Function not found");
}

struct Builtin_Row {
    const char* name;
    Builtin_Function function;
    uint8_t minArgs;
    uint8_t maxArgs;
    bool byName;
};

// In index order (Builtin_Index); the names only feed the hashes and the
// listings of tools.
constexpr Builtin_Row kRows[kBuiltinCount] = {
    {"", builtinNotFound, 0, 255, false},
    {"$add", builtinAdd, 2, 2, false},
    {"$and", builtinAnd, 2, 2, false},
    {"$concat", builtinConcat, 2, 2, false},
    {"$div", builtinDiv, 2, 2, false},
    {"$eq", builtinEq, 2, 2, false},
    {"$gt", builtinGt, 2, 2, false},
    {"$gte", builtinGte, 2, 2, false},
    {"$in", builtinIn, 2, 2, false},
    {"$lt", builtinLt, 2, 2, false},
    {"$lte", builtinLte, 2, 2, false},
    {"$mod", builtinMod, 2, 2, false},
    {"$mul", builtinMul, 2, 2, false},
    {"$neg", builtinNeg, 1, 1, false},
    {"$neq", builtinNeq, 2, 2, false},
    {"$not", builtinNot, 1, 1, false},
    {"$nth", builtinNth, 2, 2, false},
    {"$or", builtinOr, 2, 2, false},
    {"$pow", builtinPow, 2, 2, false},
    {"$set_nth", builtinSetNth, 4, 255, false},
    {"$set_nvdb", builtinSetNvdb, 2, 2, false},
    {"$sub", builtinSub, 2, 2, false},
    {"$xor", builtinXor, 2, 2, false},
    {"date", builtinDate, 3, 6, true},
    {"keys", builtinKeys, 1, 1, true},
    {"length", builtinLength, 1, 1, true},
    {"now", builtinNow, 0, 0, true},
};

void fillTable()
{
    for (int i = 0; i < kBuiltinCount; ++i) {
        const Builtin_Row& r = kRows[i];
        gTable[i] = Builtin{hashName(r.name), r.function, r.minArgs, r.maxArgs, r.byName};
    }
    gCount = kBuiltinCount;
}

int indexOf(uint16_t hash)
{
    for (int i = 0; i < gCount; ++i) {
        if (gTable[i].hash == hash)
            return i;
    }
    return -1;
}

} // namespace

void Evaluator::registerBuiltins()
{
    // Compilers are built on several threads (every file reader makes its
    // own), so the one filling is guarded by a once flag, not a plain bool.
    std::call_once(gRegistered, fillTable);
}

int builtinIndex(uint16_t hash)
{
    Evaluator::registerBuiltins();
    const int i = indexOf(hash);
    return i < 0 ? BuiltinNone : i;
}

bool isNamedBuiltin(const char* name, size_t length)
{
    Evaluator::registerBuiltins();
    const int i = indexOf(hashName(name, length));
    return i >= 0 && gTable[i].byName;
}

int builtinCount()
{
    Evaluator::registerBuiltins();
    return gCount;
}

const Builtin* builtinEntry(int index)
{
    Evaluator::registerBuiltins();
    return index >= 0 && index < gCount ? &gTable[index] : nullptr;
}

const char* builtinName(int index) { return index >= 0 && index < kBuiltinCount ? kRows[index].name : ""; }

void callBuiltinEntry(const Builtin& entry, Builtin_Call& call)
{
    if (call.argc < entry.minArgs || (call.argc > 0 && call.args == nullptr)) {
        call.result = Value::makeError(StatusInsufficientArguments, "Too few arguments");
        return;
    }
    if (call.argc > entry.maxArgs) {
        call.result = Value::makeError(StatusTooManyArguments, "Too many arguments");
        return;
    }
    try {
        entry.function(call);
    } catch (const std::exception& e) {
        call.result = Value::makeError(StatusException, e.what());
    } catch (...) {
        call.result = Value::makeError(StatusException, errorText(StatusException));
    }
}

void Evaluator::callBuiltin(int index, Builtin_Call& call)
{
    registerBuiltins();
    if (index < 0 || index >= gCount)
        index = BuiltinNone;
    callBuiltinEntry(gTable[index], call);
}

} // namespace kest
