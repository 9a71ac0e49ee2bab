#include "fuzz/ScratchFolder.h"

#include "fuzz/FuzzCheck.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include <unistd.h>

namespace fuzz {

std::filesystem::path scratchRoot()
{
    const std::filesystem::path memory = "/dev/shm";
    std::error_code ignored;
    if (std::filesystem::is_directory(memory, ignored) && ::access(memory.c_str(), W_OK) == 0)
        return memory;
    return std::filesystem::temp_directory_path();
}

ScratchFolder::ScratchFolder()
{
    std::string pattern = (scratchRoot() / "osc-fuzz-XXXXXX").string();
    check(::mkdtemp(pattern.data()) != nullptr, "a scratch folder can be made");
    root_ = pattern;
    std::filesystem::create_directories(root_ / "in");
    std::filesystem::create_directories(root_ / "out");
}

ScratchFolder::~ScratchFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

std::filesystem::path ScratchFolder::input(const char* name, const void* data, size_t size)
{
    std::error_code ignored;
    std::filesystem::remove_all(root_ / "out", ignored);
    std::filesystem::create_directories(root_ / "out");
    const std::filesystem::path path = root_ / "in" / name;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(static_cast<const char*>(data), std::streamsize(size));
    file.close();
    check(bool(file), "the input can be written to the scratch folder");
    return path;
}

std::string fileBytes(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

} // namespace fuzz
