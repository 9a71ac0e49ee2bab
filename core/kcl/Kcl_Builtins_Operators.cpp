// The operator builtins. The comparisons use the total order of
// Value::compare, so values of any two kinds compare without error, with the
// same results as constant folding.
#include "core/kcl/Kcl_Builtins_Operators.h"

namespace kest {
namespace {

// Neither helper checks the index. callBuiltinEntry has already made sure that argc is at least
// the row's minArgs and that args is not null. Those rows ask for two arguments, or one for $neg
// and $not, so both reads stay in range.
const Value& a(const Builtin_Call& call) { return call.args[0]; }
const Value& b(const Builtin_Call& call) { return call.args[1]; }

} // namespace

void builtinAdd(Builtin_Call& call) { call.result = Value::add(a(call), b(call)); }
void builtinAnd(Builtin_Call& call) { call.result = Value::logicalAnd(a(call), b(call)); }
void builtinConcat(Builtin_Call& call) { call.result = Value::concat(a(call), b(call)); }
void builtinDiv(Builtin_Call& call) { call.result = Value::divide(a(call), b(call)); }
// Each comparison builds a Value from a bool taken from the sign of compare. The result is
// therefore a boolean, even when an argument is an error value.
void builtinEq(Builtin_Call& call) { call.result = Value(Value::compare(a(call), b(call)) == 0); }
void builtinGt(Builtin_Call& call) { call.result = Value(Value::compare(a(call), b(call)) > 0); }
void builtinGte(Builtin_Call& call) { call.result = Value(Value::compare(a(call), b(call)) >= 0); }
void builtinIn(Builtin_Call& call) { call.result = Value::isIn(a(call), b(call)); }
void builtinLt(Builtin_Call& call) { call.result = Value(Value::compare(a(call), b(call)) < 0); }
void builtinLte(Builtin_Call& call) { call.result = Value(Value::compare(a(call), b(call)) <= 0); }
void builtinMod(Builtin_Call& call) { call.result = Value::modulo(a(call), b(call)); }
void builtinMul(Builtin_Call& call) { call.result = Value::multiply(a(call), b(call)); }
// $neg and $not have a range of exactly one argument, so only args[0] is read.
void builtinNeg(Builtin_Call& call) { call.result = Value::negate(a(call)); }
void builtinNeq(Builtin_Call& call) { call.result = Value(Value::compare(a(call), b(call)) != 0); }
void builtinNot(Builtin_Call& call) { call.result = Value::logicalNot(a(call)); }
// Indexing goes to Value::nth with the container first and the key second, in the order the
// arguments were pushed.
void builtinNth(Builtin_Call& call) { call.result = Value::nth(a(call), b(call)); }
void builtinOr(Builtin_Call& call) { call.result = Value::logicalOr(a(call), b(call)); }
void builtinPow(Builtin_Call& call) { call.result = Value::power(a(call), b(call)); }
void builtinSub(Builtin_Call& call) { call.result = Value::subtract(a(call), b(call)); }
void builtinXor(Builtin_Call& call) { call.result = Value::logicalXor(a(call), b(call)); }

} // namespace kest
