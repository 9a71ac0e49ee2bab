#pragma once
// A folder of the fuzz run for readers that take a path: the input goes into
// in/, what is written from it into out/. out/ is emptied before every input,
// so that an input that includes a file there reads the same every time.
// It lies on a memory file system where there is one (scratchRoot): the
// writers sync their files, which on a disk costs more than the rest of a
// run.

#include <filesystem>
#include <string>

namespace fuzz {

class ScratchFolder
{
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // Writes the input as in/<name> and empties out/; returns its path.
    std::filesystem::path input(const char* name, const void* data, size_t size);
    std::filesystem::path output(const char* name) const { return outputFolder() / name; }
    std::filesystem::path outputFolder() const { return root_ / "out"; }

private:
    std::filesystem::path root_;
};

// Where scratch folders go: /dev/shm when it is a writable folder, else the
// system's folder for temporary files.
std::filesystem::path scratchRoot();

// The bytes of a file; empty when it cannot be read.
std::string fileBytes(const std::filesystem::path& path);

} // namespace fuzz
