#pragma once
// The value formatters behind device parameters, telemetry series and the
// user interface.
//
// A format string is printf-like: text is copied, and a directive begins
// with "%":
//   "%%"  one "%"
//   "%*"  the display text of the next argument (Value::print)
//   "%b"  "true" or "false", "%B" "True" or "False": the truth of a number,
//         boolean or vector argument
//   "%s"  the bytes of a string argument
//   "%" + display format: the next argument through formatNumber
//   "%" + any other character: copied unchanged; a final "%" stays "%".
//
// A display format is, in this order: a conversion letter (E G X e f g i x;
// "i" a decimal integer, "x"/"X" hexadecimal, the others the printf double
// conversions), an optional "+" (always write the sign), an optional "."
// with digits (the precision, at most 15) followed by an optional "!" (keep
// trailing zeros), an optional "x" (no unit text), an optional unit in
// brackets (the number is shown in that unit when it is compatible; "[]"
// shows no unit). Example: %f.3[mV] shows 0.0125 [V] as 12.5[mV].
//
// Texts are the C locale's whatever the process locale is.

#include "core/value/Value.h"

namespace kest {

// Formats argv[1 .. argc-1] by the format string argv[0] into a new string
// value. A format that is not a string gives the empty string; with argc 1
// the format string itself comes back unprocessed. A directive without an
// argument left, or with an argument of a kind it cannot show, writes
// nothing. A result longer than kMaxFormatText bytes gives error 32 "Out of
// memory" (code only) instead of growing without bound.
Value format(int argc, const Value* argv);

// The bound of every string an operation builds (repetition, concatenation).
constexpr int kMaxFormatText = int(Value::kMaxResultBytes);

// Writes the text of a number or vector value by a display format (null or
// a text that does not begin with a conversion letter picks the default
// form) into out, snprintf-style: at most capacity - 1 characters and a NUL
// (nothing when capacity < 1). Returns the length of the full text, so a
// result >= capacity means it was cut. Booleans count as 0 and 1; other
// kinds give the empty text. Allocates nothing.
int formatNumber(const Value& vector, char* out, int capacity, const char* displayFormat);

// The longest display format formatNumber is handed by format.
constexpr int kMaxDisplayFormat = 15;

} // namespace kest
