// Keys with nested keys: "device.<app.currentDevice>.name" reads
// app.currentDevice (a string) and puts its value in place of the brackets
// before the key is used. Brackets may nest three levels deep (a<b<c<d>>>;
// checkPath, for settings files, allows two) and their values may hold
// nested keys again; every read goes one step deeper, and a chain that does
// not end within NVDB::kMaxRedirections steps makes the key invalid, so a key
// whose value names itself ends.
#include "core/nvdb/NVDB.h"

#include "core/nvdb/NVDB_Path.h"

#include <cstring>

namespace kest {
namespace {

constexpr int kMaxLevels = 4; // the key itself and three nested levels

bool isKeyChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '\'' ||
           c == '*' || c == '_';
}

} // namespace

NVDB::Outcome NVDB::parseKey(const Value& key, NVDB_Path& out, int depth, Walk& walk)
{
    if (!key.isString())
        return Outcome::Invalid;
    const char* text = key.chars();
    const int length = key.size();
    if (std::memchr(text, '<', size_t(length)) == nullptr)
        return NVDB_Path::parse(text, length, out) ? Outcome::Ok : Outcome::Invalid;
    if (length > NVDB_Path::kMaxText)
        return Outcome::Invalid;
    char expanded[NVDB_Path::kMaxText + 1];
    int expandedLength = 0;
    const Outcome o = expandKey(text, length, 1, expanded, expandedLength, depth, walk);
    if (o != Outcome::Ok)
        return o;
    return NVDB_Path::parse(expanded, expandedLength, out) ? Outcome::Ok : Outcome::Invalid;
}

// Copies the text into out (at most 255 bytes) with every nested key
// replaced by its value, and does so again while the result holds a "<".
NVDB::Outcome NVDB::expandKey(const char* text, int length, int level, char* out, int& outLength, int depth, Walk& walk)
{
    char again[NVDB_Path::kMaxText + 1];
    for (;;) {
        if (depth > kMaxRedirections)
            return Outcome::TooDeep;
        int n = 0;
        for (int i = 0; i < length; ++i) {
            const char c = text[i];
            if (c == '<') {
                if (level == kMaxLevels)
                    return Outcome::Invalid;
                int open = 0;
                int j = i;
                for (; j < length; ++j) {
                    if (text[j] == '<')
                        ++open;
                    else if (text[j] == '>' && --open == 0)
                        break;
                }
                if (j == length)
                    return Outcome::Invalid; // never closed
                const Outcome o = readNestedKey(text + i + 1, j - i - 1, level + 1, out, n, depth, walk);
                if (o != Outcome::Ok)
                    return o;
                i = j;
            } else if (isKeyChar(c)) {
                if (n == NVDB_Path::kMaxText)
                    return Outcome::Invalid;
                out[n++] = c;
            } else {
                return Outcome::Invalid; // ">" outside brackets, or a byte no key holds
            }
        }
        if (std::memchr(out, '<', size_t(n)) == nullptr) {
            outLength = n;
            return Outcome::Ok;
        }
        std::memcpy(again, out, size_t(n));
        text = again;
        length = n;
        ++depth;
    }
}

// Expands the text between one pair of brackets, reads that key (with its
// redirections, read handler and default) and appends its value, which must
// be a string, to out at outLength.
NVDB::Outcome NVDB::readNestedKey(const char* text, int length, int level, char* out, int& outLength, int depth,
                                  Walk& walk)
{
    if (++walk.steps > kMaxWalkSteps)
        return Outcome::TooDeep;
    char key[NVDB_Path::kMaxText + 1];
    int keyLength = 0;
    Outcome o = expandKey(text, length, level, key, keyLength, depth, walk);
    if (o != Outcome::Ok)
        return o;
    NVDB_Path path;
    if (!NVDB_Path::parse(key, keyLength, path))
        return Outcome::Invalid;
    Value value;
    o = getAt(path, depth + 1, walk, value);
    if (o != Outcome::Ok)
        return o;
    if (!value.isString())
        return Outcome::Invalid;
    const int size = value.size();
    if (outLength + size > NVDB_Path::kMaxText)
        return Outcome::Invalid;
    std::memcpy(out + outLength, value.chars(), size_t(size));
    outLength += size;
    return Outcome::Ok;
}

} // namespace kest
