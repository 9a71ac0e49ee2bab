// TEMPORARY, until the value operators and the settings store join this
// branch: the operator builtins answer 23 "Not implemented" and "$set_nvdb"
// stores nothing. Replaced by Kcl_Builtins_Operators.cpp and
// Kcl_Builtins_Nvdb.cpp.
#include "core/Kcl_Builtins_Operators.h"

#include "core/Status.h"

namespace kest {
namespace {
void pending(Builtin_Call& call) { call.result = Value::makeError(StatusNotImplemented); }
bool compareOp(Builtin_Call& call, int& c) { c = Value::compare(call.args[0], call.args[1]); return true; }
} // namespace

void builtinAdd(Builtin_Call& call) { pending(call); }
void builtinAnd(Builtin_Call& call) { pending(call); }
void builtinConcat(Builtin_Call& call) { pending(call); }
void builtinDiv(Builtin_Call& call) { pending(call); }
void builtinEq(Builtin_Call& call) { int c; compareOp(call, c); call.result = Value(c == 0); }
void builtinGt(Builtin_Call& call) { int c; compareOp(call, c); call.result = Value(c > 0); }
void builtinGte(Builtin_Call& call) { int c; compareOp(call, c); call.result = Value(c >= 0); }
void builtinIn(Builtin_Call& call) { pending(call); }
void builtinLt(Builtin_Call& call) { int c; compareOp(call, c); call.result = Value(c < 0); }
void builtinLte(Builtin_Call& call) { int c; compareOp(call, c); call.result = Value(c <= 0); }
void builtinMod(Builtin_Call& call) { pending(call); }
void builtinMul(Builtin_Call& call) { pending(call); }
void builtinNeg(Builtin_Call& call) { pending(call); }
void builtinNeq(Builtin_Call& call) { int c; compareOp(call, c); call.result = Value(c != 0); }
void builtinNot(Builtin_Call& call) { pending(call); }
void builtinNth(Builtin_Call& call) { pending(call); }
void builtinOr(Builtin_Call& call) { pending(call); }
void builtinPow(Builtin_Call& call) { pending(call); }
void builtinSub(Builtin_Call& call) { pending(call); }
void builtinXor(Builtin_Call& call) { pending(call); }
void builtinSetNvdb(Builtin_Call& call) { call.result = Value(); }

} // namespace kest
