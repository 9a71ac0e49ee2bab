#pragma once
// What the fuzz targets share: a check that stops the run (libFuzzer keeps
// the input as a crash) and the text and binary forms of a value as bytes.

#include "core/io/Memory_Stream.h"
#include "core/io/String_Stream.h"
#include "core/value/Value.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

namespace fuzz {

// Not assert(): the targets are built with NDEBUG.
inline void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

// A binary sink that grows as it is written (String_Stream writes numbers as
// text, a memory stream stops at its capacity).
class Record_Sink final : public kest::Stream
{
public:
    void lock() override {}
    void unlock() override {}
    int read(char*, int, bool) override
    {
        setEof();
        return 0;
    }
    int write(const char* data, int length, bool) override
    {
        clear();
        if (length > 0)
            bytes.append(data, size_t(length));
        return length > 0 ? length : 0;
    }

    std::string bytes;
};

// The binary record of the value; false when the writer refused it.
inline bool recordOf(const kest::Value& value, std::string& bytes)
{
    Record_Sink out;
    value.write(out);
    if (!out.isGood())
        return false;
    bytes = std::move(out.bytes);
    return true;
}

// The value of one record that must read whole: null with ok false when it
// does not.
inline kest::Value readRecord(const std::string& bytes, bool& ok)
{
    kest::Memory_Stream in(const_cast<char*>(bytes.data()), int(bytes.size()), int(bytes.size()), true);
    kest::Value value = kest::Value::read(in);
    ok = in.isGood() && in.remaining() == 0;
    return value;
}

// The typed text of the value.
inline std::string typedTextOf(const kest::Value& value)
{
    kest::String_Stream out(64);
    value.serialize(out);
    return std::string(out.text(), size_t(out.length()));
}

// The display text of the value.
inline std::string printedTextOf(const kest::Value& value)
{
    kest::String_Stream out(64);
    value.print(out);
    return std::string(out.text(), size_t(out.length()));
}

// Whether compare() can judge a copy of the value: functions and errors
// compare by identity, so a copy read back never equals them (also as an
// item, a map key or a map value).
bool comparable(const kest::Value& value);

// Whether every map inside the value (in lists, maps and functions) has
// string keys only, as every map the program makes does. The binary form
// takes keys of any kind as they come, but numbers order against the other
// kinds by tag, which is not transitive: such a map may come back in
// another key order.
bool stringKeysOnly(const kest::Value& value);

} // namespace fuzz
