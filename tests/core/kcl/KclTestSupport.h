#pragma once
// Helpers shared by the Kcl tokenizer and literal tests: a kind-aware text of
// values and tokens (so that a table can tell an int32 5 from a double 5),
// a stream that hands out its text a few bytes at a time, and the fixture
// folders of the source tree.

#include "core/kcl/Kcl_Compiler.h"
#include "core/kcl/Kcl_Parser.h"
#include "core/io/Stream.h"
#include "core/value/Value.h"

#include <string>
#include <vector>

namespace kcltest {

// i32:5, i48:3000000000, f64:0.5, vec:1.5[mV], str:"a\tb" (C escapes, bytes
// above 127 as \xNN), null, true, false, [..] and {key:value,..}.
std::string describe(const kest::Value& value);

// The token's kind and content, then "@line:column": sym:a, path:a.b,
// value tokens as describe(), keywords and operators as their text.
std::string describe(const kest::Token& token);

// Hands out at most `step` bytes per read; with failAt >= 0 the read that
// would deliver byte failAt sets failed (or throws, see Failure).
class Trickle_Stream : public kest::Stream
{
public:
    enum Failure { None, SetFailed, ThrowRuntime, ThrowStreamError };

    Trickle_Stream(std::string text, int step, Failure failure = None, int failAt = -1);
    void lock() override {}
    void unlock() override {}
    int read(char* buffer, int length, bool all) override;
    int write(const char*, int, bool) override { return 0; }

    int reads() const { return reads_; }

private:
    std::string text_;
    size_t pos_ = 0;
    int step_;
    Failure failure_;
    int failAt_;
    int reads_ = 0;
};

// All tokens of a text up to and including EOF (at most limit of them).
std::vector<kest::Token> scanAll(kest::Kcl_Parser& parser, kest::Stream& stream, int limit = 10000);

// What parseLiteral makes of a text: describe() of the value, or
// "line:column message" of the Parse_Error. Any other exception is
// reported as "<class>: message", which no expectation matches.
std::string literalOutcome(kest::Kcl_Compiler& compiler, const std::string& text);

std::string readFile(const std::string& path);
// The files of a source-tree folder (relative to the project root) whose
// names end with the suffix, sorted.
std::vector<std::string> sourceFiles(const std::string& folder, const std::string& suffix);

} // namespace kcltest
