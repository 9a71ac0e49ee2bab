#pragma once
// kest::Evaluator: runs compiled Kcl function values. This part holds the
// builtin table's entry points, which the code generator needs at compile
// time as much as the evaluator needs them at run time.

#include "core/Kcl_Builtins.h"

namespace kest {

class Evaluator {
public:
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

    // ---- the running evaluator ----
};

} // namespace kest
