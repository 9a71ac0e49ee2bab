// The binary value form, as telemetry files and settings hold it.

#include "core/io/Memory_Stream.h"
#include "core/value/Value.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Read only: the stream never writes into the input.
    kest::Memory_Stream in(const_cast<char*>(reinterpret_cast<const char*>(data)), int(size), int(size), true);
    const kest::Value value = kest::Value::read(in);
    (void)value;
    return 0;
}
