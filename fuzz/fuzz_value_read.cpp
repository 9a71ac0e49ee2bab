// The binary value form, as telemetry files and settings hold it. A record
// that reads is written again, and what was written reads back whole; where
// every map has string keys it reads back the same: the same bytes once
// more, and an equal value where compare() can tell.

#include "core/io/Memory_Stream.h"
#include "core/value/Value.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Read only: the stream never writes into the input.
    kest::Memory_Stream in(const_cast<char*>(reinterpret_cast<const char*>(data)), int(size), int(size), true);
    const kest::Value value = kest::Value::read(in);
    if (!in.isGood()) {
        fuzz::check(value.isNull(), "a refused record reads as null");
        return 0;
    }
    std::string written;
    fuzz::check(fuzz::recordOf(value, written), "a value that was read can be written");
    bool whole = false;
    const kest::Value again = fuzz::readRecord(written, whole);
    fuzz::check(whole, "a written record reads back whole");
    if (!fuzz::stringKeysOnly(value))
        return 0;
    std::string rewritten;
    fuzz::check(fuzz::recordOf(again, rewritten), "a value read back can be written");
    fuzz::check(rewritten == written, "a value read back writes the same bytes");
    if (fuzz::comparable(value))
        fuzz::check(kest::Value::compare(value, again) == 0, "a value read back equals the one written");
    return 0;
}
