// The settings files: the user's "app.nvd" and the default files, read into
// a store of their own. What the store holds after reading the user's file
// is written, and the written file reads back without a message and writes
// the same bytes again.

#include "app/settings/SettingsFiles.h"
#include "core/nvdb/NVDB.h"
#include "core/value/Value.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/ScratchFolder.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

QString qPath(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzz::ScratchFolder folder;
    const std::filesystem::path input = folder.input("app.nvd", data, size);

    // The same text as a default file, on its first byte's say (the two
    // modes differ in little but the keys they store).
    if (size > 0 && (data[0] & 1) != 0) {
        kest::NVDB defaults;
        (void)loadDefaults(&defaults, qPath(input));
    }

    kest::NVDB store;
    (void)loadSettings(&store, qPath(input));
    const std::filesystem::path first = folder.output("first.nvd");
    fuzz::check(NVDB_Writer::store_data(&store, qPath(first)), "the store's entries can be written");

    kest::NVDB again;
    fuzz::check(loadSettings(&again, qPath(first)).size() == 0, "a written settings file reads without a message");
    const std::filesystem::path second = folder.output("second.nvd");
    fuzz::check(NVDB_Writer::store_data(&again, qPath(second)), "what was read back can be written");
    const std::string secondText = fuzz::fileBytes(second);
    if (secondText == fuzz::fileBytes(first))
        return 0;

    // Typed maps stay maps in the settings files, so a function value comes
    // back as the map of its typed form, whose keys are then written in map
    // order: from the second file on, the text reads back to itself.
    kest::NVDB third;
    fuzz::check(loadSettings(&third, qPath(second)).size() == 0, "a rewritten settings file reads without a message");
    const std::filesystem::path last = folder.output("third.nvd");
    fuzz::check(NVDB_Writer::store_data(&third, qPath(last)), "what was read back again can be written");
    fuzz::check(fuzz::fileBytes(last) == secondText, "a written settings file reads back the same");
    return 0;
}
