#pragma once
// Standard base64 (alphabet A-Z a-z 0-9 + /, "=" padding): the typed text of
// dates and function code. The decoder is strict, so that a damaged text is
// refused rather than read as different bytes.

#include <cstdint>

namespace kest {

class Stream;

// Writes the base64 text of count bytes to the stream, one character at a
// time (a text stream writes each as itself).
void writeBase64(Stream& out, const uint8_t* bytes, int count);

// Decodes length characters of text into out. Returns the number of bytes
// written, or -1 when the length is not a multiple of 4, a character is not
// in the alphabet, "=" stands anywhere but in the last one or two places,
// or the bytes would not fit in capacity.
int decodeBase64(const char* text, int length, uint8_t* out, int capacity);

// The length of the base64 text of count bytes.
constexpr int64_t base64Length(int64_t count) { return (count + 2) / 3 * 4; }

} // namespace kest
