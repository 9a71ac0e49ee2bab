#pragma once
// The 16-bit name hash that keys the evaluator's builtin table and that the
// operator nodes of the syntax tree carry. Stored byte code holds builtin
// indexes found through these hashes, so the function never changes.

#include <cstddef>
#include <cstdint>

namespace kest {

// Hash of a NUL-terminated text; 0 for a null or empty text.
uint16_t hashName(const char* text);
// Hash of length bytes; 0 for a null text or a length of 0.
uint16_t hashName(const char* text, size_t length);

} // namespace kest
