#pragma once
// The operator builtins of the table: each hands its argument (or two) to
// the value operation of the same name in argument order and returns that
// operation's result unchanged, error values included.

#include "core/kcl/Kcl_Builtins.h"

namespace kest {

void builtinAdd(Builtin_Call& call);    // "$add"
void builtinAnd(Builtin_Call& call);    // "$and"
void builtinConcat(Builtin_Call& call); // "$concat"
void builtinDiv(Builtin_Call& call);    // "$div"
void builtinEq(Builtin_Call& call);     // "$eq"
void builtinGt(Builtin_Call& call);     // "$gt"
void builtinGte(Builtin_Call& call);    // "$gte"
void builtinIn(Builtin_Call& call);     // "$in"
void builtinLt(Builtin_Call& call);     // "$lt"
void builtinLte(Builtin_Call& call);    // "$lte"
void builtinMod(Builtin_Call& call);    // "$mod"
void builtinMul(Builtin_Call& call);    // "$mul"
void builtinNeg(Builtin_Call& call);    // "$neg"
void builtinNeq(Builtin_Call& call);    // "$neq"
void builtinNot(Builtin_Call& call);    // "$not"
void builtinNth(Builtin_Call& call);    // "$nth"
void builtinOr(Builtin_Call& call);     // "$or"
void builtinPow(Builtin_Call& call);    // "$pow"
void builtinSub(Builtin_Call& call);    // "$sub"
void builtinXor(Builtin_Call& call);    // "$xor"

} // namespace kest
