// Reading the tool's input: a file or standard input, whole.
#include "Commands.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

namespace kcltool {

bool readInput(const char* path, std::string& text)
{
    const bool standardInput = std::strcmp(path, "-") == 0;
    std::FILE* file = standardInput ? stdin : std::fopen(path, "rb");
    if (file == nullptr) {
        std::fprintf(stderr, "kcl: cannot open %s: %s\n", path, std::strerror(errno));
        return false;
    }
    text.clear();
    char buffer[65536];
    size_t n = 0;
    bool ok = true;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        if (text.size() + n > size_t(INT_MAX)) {
            std::fprintf(stderr, "kcl: %s is too large\n", path);
            ok = false;
            break;
        }
        text.append(buffer, n);
    }
    if (ok && std::ferror(file)) {
        std::fprintf(stderr, "kcl: cannot read %s\n", path);
        ok = false;
    }
    if (!standardInput)
        std::fclose(file);
    return ok;
}

} // namespace kcltool
