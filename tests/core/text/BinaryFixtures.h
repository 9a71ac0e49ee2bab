#pragma once
// Helpers for the binary value form tests: hex fixture files, a growable
// byte buffer behind a memory stream, and a structural comparison that also
// looks inside functions and errors (compare() tells distinct ones apart).

#include "core/io/Memory_Stream.h"
#include "core/value/Value.h"

#include <cstdint>
#include <string>
#include <vector>

namespace binfix {

using Bytes = std::vector<uint8_t>;

// Hex bytes separated by white space; "#" starts a comment to the line end.
Bytes parseHex(const std::string& text);

// A fixture file of tests/data/binform: its bytes, and in `expect` the word
// after "# expect:" (empty when the file has none).
Bytes loadFixture(const std::string& relativePath, std::string* expect = nullptr);
// The fixture files of a folder below tests/data/binform, sorted by name.
std::vector<std::string> fixtureFiles(const std::string& folder);

std::string hex(const Bytes& bytes);

// The record of a value as written into a memory stream of `capacity`
// bytes; `good` (when given) tells whether the stream stayed good.
Bytes encode(const kest::Value& v, int capacity = 1 << 16, bool* good = nullptr);

// A memory stream over a copy of some bytes.
class Input
{
public:
    explicit Input(const Bytes& bytes);
    kest::Memory_Stream& stream() { return stream_; }
    kest::Value read() { return kest::Value::read(stream_); }
    bool eof() const { return stream_.isEof(); }
    bool failed() const { return stream_.isFailed(); }
    int64_t left() const { return stream_.remaining(); }

private:
    std::vector<char> data_;
    kest::Memory_Stream stream_;
};

// Equal kind and contents, recursively; numbers and immediates word for
// word (a round trip must give back the very same word).
bool same(const kest::Value& a, const kest::Value& b, std::string* why = nullptr);

} // namespace binfix
