// The Kcl literal reader, as settings, device database files and typed text
// reach it. A literal that reads has a typed text that reads back to the same
// text, and a binary record that reads back.

#include "core/kcl/Kcl_Compiler.h"
#include "core/kcl/Kest_Exception.h"
#include "core/value/Value.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// One literal text, or null when it does not read.
bool readLiteral(kest::Kcl_Compiler& compiler, const char* text, size_t size, kest::Value& value)
{
    try {
        value = compiler.parseLiteral(text, int(size));
        return true;
    } catch (const kest::Kest_Exception&) {
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kest::Kcl_Compiler compiler;
    kest::Value value;
    if (!readLiteral(compiler, reinterpret_cast<const char*>(data), size, value))
        return 0;
    (void)fuzz::printedTextOf(value);

    const std::string text = fuzz::typedTextOf(value);
    kest::Value again;
    fuzz::check(readLiteral(compiler, text.data(), text.size(), again), "the typed text of a literal reads back");
    if (fuzz::comparable(value))
        fuzz::check(kest::Value::compare(value, again) == 0, "the typed text of a literal reads back equal");
    // Typed maps stay maps in a literal: a function comes back as the map of
    // its typed form, whose keys are then written in map order. From there on
    // the text reads back to itself.
    const std::string secondText = fuzz::typedTextOf(again);
    kest::Value third;
    fuzz::check(readLiteral(compiler, secondText.data(), secondText.size(), third),
                "the typed text of a literal read back reads back");
    fuzz::check(fuzz::typedTextOf(third) == secondText, "the typed text of a literal reads back to the same text");

    std::string record;
    fuzz::check(fuzz::recordOf(value, record), "a literal has a binary record");
    bool whole = false;
    (void)fuzz::readRecord(record, whole);
    fuzz::check(whole, "the binary record of a literal reads back whole");
    return 0;
}
