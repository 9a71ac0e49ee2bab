#pragma once
// Whole-text wildcard matching for tag filters and parameter selectors.

#include <cstddef>

namespace kest {

// True when the whole text matches the whole pattern: "*" matches any run of
// bytes (none included), "?" exactly one byte, every other byte itself
// (case matters).
bool wildcardMatch(const char* pattern, size_t patternLength, const char* text, size_t textLength);

} // namespace kest
