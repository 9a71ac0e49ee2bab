#include "core/value/Wildcard.h"

namespace kest {

// One pass with backtracking to the last "*": when the rest fails, that "*"
// swallows one more byte and matching resumes after it.
bool wildcardMatch(const char* pattern, size_t patternLength, const char* text, size_t textLength)
{
    size_t i = 0; // pattern position
    size_t j = 0; // text position
    size_t s = 0; // position of the last "*"
    size_t r = 0; // text position to resume from; 0 while no "*" was seen
    for (;;) {
        if (i < patternLength && pattern[i] == '*') {
            s = i;
            r = j + 1;
            ++i;
            continue;
        }
        if (i < patternLength && j < textLength && (pattern[i] == '?' || pattern[i] == text[j])) {
            ++i;
            ++j;
            continue;
        }
        if (i == patternLength && j == textLength)
            return true;
        if (r == 0 || r > textLength)
            return false;
        i = s;
        j = r;
    }
}

} // namespace kest
