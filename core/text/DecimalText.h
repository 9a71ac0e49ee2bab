#pragma once
// The small number texts under the value text forms and the formatters:
// decimal integers written backwards two digits at a time, and the "%.*g"
// text of a double. None of them looks at the process locale: a value's
// text is data (settings files, layout files), so 0.5 is "0.5" even where
// LC_NUMERIC asks for a decimal comma.

#include <cstdint>

namespace kest {

// The longest decimal text of a 64-bit integer: "-9223372036854775808".
constexpr int kMaxIntegerText = 20;

// Write the decimal text of value so that it ends just before buffer[end]
// and return the index of its first character; the text is then
// buffer[returned .. end-1]. The caller leaves room for kMaxIntegerText
// characters before end. Negative values get a leading "-".
int formatUInt32(uint32_t value, char* buffer, int end);
int formatUInt64(uint64_t value, char* buffer, int end);
int formatInt32(int32_t value, char* buffer, int end);
int formatInt64(int64_t value, char* buffer, int end);

// The printf "%.*g" text of x with that precision (a negative precision is
// the printf default 6), C locale. At most size - 1 characters and a NUL go
// into buffer (nothing when size < 1); returns the length of the full text,
// so a result >= size means the text was cut.
int formatDouble(double x, char* buffer, int size, int precision);

} // namespace kest
