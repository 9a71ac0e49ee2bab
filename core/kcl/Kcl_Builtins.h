#pragma once
// The builtin table: every operation compiled Kcl code performs on values.
// The code generator turns a builtin's name into its index here at compile
// time and the call-builtin instruction carries that index, so the order of
// the table is part of the stored byte code and never changes.
//
// The table is filled once per process (Evaluator::registerBuiltins) and is
// read-only afterwards, from any thread.

#include "core/value/Value.h"

#include <cstddef>
#include <cstdint>

namespace kest {

class NVDB;

// How the evaluator hands a builtin its arguments: they lie consecutively on
// its stack, in the order they were pushed. A builtin reads them, writes the
// result and returns; it never changes the count or the stack.
struct Builtin_Call {
    NVDB* store = nullptr; // the settings store of the running evaluator; may be null
    int32_t argc = 0;
    const Value* args = nullptr;
    Value result; // null on entry
};

using Builtin_Function = void (*)(Builtin_Call& call);

struct Builtin {
    uint16_t hash; // hashName of the builtin's name
    Builtin_Function function;
    uint8_t minArgs;
    uint8_t maxArgs;
    bool byName; // Kcl text may call it by its name
};

// The indexes of the table, a stored format.
enum Builtin_Index : int {
    BuiltinNone = 0, // the empty name: "Function not found"
    BuiltinAdd = 1,
    BuiltinAnd = 2,
    BuiltinConcat = 3,
    BuiltinDiv = 4,
    BuiltinEq = 5,
    BuiltinGt = 6,
    BuiltinGte = 7,
    BuiltinIn = 8,
    BuiltinLt = 9,
    BuiltinLte = 10,
    BuiltinMod = 11,
    BuiltinMul = 12,
    BuiltinNeg = 13,
    BuiltinNeq = 14,
    BuiltinNot = 15,
    BuiltinNth = 16,
    BuiltinOr = 17,
    BuiltinPow = 18,
    BuiltinSetNth = 19,
    BuiltinSetNvdb = 20,
    BuiltinSub = 21,
    BuiltinXor = 22,
    BuiltinDate = 23,
    BuiltinKeys = 24,
    BuiltinLength = 25,
    BuiltinNow = 26,
};

constexpr int kBuiltinCount = 27;

// The index of the first entry with that hash; 0 when none has it. Names
// are matched by hash alone.
int builtinIndex(uint16_t hash);
// Whether Kcl text may call the name as a builtin: the by-name flag of the
// first entry with the name's hash; false when none has it.
bool isNamedBuiltin(const char* name, size_t length);

// The entries filled so far (kBuiltinCount once registered).
int builtinCount();
// The entry at the index; null outside the table.
const Builtin* builtinEntry(int index);
// The name of the entry at the index, for listings; "" for index 0 and for
// an index outside the table.
const char* builtinName(int index);

// The guarded call of one entry, the work of Evaluator::callBuiltin once it
// has chosen the entry: the argument count checked against the entry's
// range, exceptions turned into the error value 21.
void callBuiltinEntry(const Builtin& entry, Builtin_Call& call);

// ---- the builtins (Kcl_Builtins_*.cpp) ----
// "$set_nth" (container, key 1, ..., key n, operator code, value): the nested
// store behind indexed assignments and constructors.
void builtinSetNth(Builtin_Call& call);
// "$set_nvdb" (value, path): a write into the settings store.
void builtinSetNvdb(Builtin_Call& call);
void builtinDate(Builtin_Call& call);
void builtinKeys(Builtin_Call& call);
void builtinLength(Builtin_Call& call);
void builtinNow(Builtin_Call& call);

} // namespace kest
