// Pack archives (".opz"), as the user picks them for install: the summary
// shown before the install, then the checks and the extraction into a folder
// of their own. Nothing is written outside that folder, and nothing of a
// refused archive is written at all.

#include "app/packs/PackArchive.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/ScratchFolder.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace {

QString qPath(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// Whether the folder holds the one entry of that name and nothing else.
bool onlyEntry(const std::filesystem::path& folder, const char* name)
{
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename() != name)
            return false;
        ++count;
    }
    return count == 1;
}

// Whether every entry under the folder is a plain file or folder inside it.
bool onlyPlainEntries(const std::filesystem::path& folder)
{
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_symlink() || !(entry.is_regular_file() || entry.is_directory()))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzz::ScratchFolder folder;
    const std::filesystem::path input = folder.input("pack.opz", data, size);
    const std::filesystem::path target = folder.output("installed");
    std::filesystem::create_directories(target);

    const PackArchiveSummary summary = readPackArchiveSummary(qPath(input));
    PackArchive archive(qPath(input));
    if (!archive.isOpen()) {
        fuzz::check(!summary.result.isEmpty(), "an archive that does not open is refused");
        return 0;
    }
    PackArchiveManifest manifest;
    const QString refused = archive.check(manifest);
    fuzz::check(refused == summary.result, "the summary says what the checks say");
    if (!refused.isEmpty())
        return 0;
    (void)manifest.folderName();
    (void)archive.extractTo(qPath(target));
    fuzz::check(onlyPlainEntries(target), "an extracted pack holds plain files and folders only");
    fuzz::check(onlyEntry(folder.outputFolder(), "installed"), "nothing is written beside the folder");
    return 0;
}
