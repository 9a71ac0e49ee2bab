// Key syntax of the settings store: the parser of plain keys and checkPath,
// the check that settings files run on every key before they store it.
#include "core/nvdb/NVDB_Path.h"

#include "core/nvdb/NVDB.h"
#include "core/value/Value.h"

#include <cstring>

namespace kest {
namespace {

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isNameChar(char c) { return isLetter(c) || isDigit(c) || c == '_'; }

} // namespace

bool NVDB_Path::isAttributeName(std::string_view name)
{
    if (name == "*")
        return true;
    if (name.empty() || !isLetter(name[0]))
        return false;
    for (const char c : name) {
        if (!isNameChar(c))
            return false;
    }
    return true;
}

bool NVDB_Path::parse(const char* key, int length, NVDB_Path& out)
{
    if (length < 0 || length > kMaxText)
        return false;
    out.count = 0;
    out.hasAttribute = false;
    out.attribute = {};
    std::memcpy(out.text, key, size_t(length));
    out.text[length] = '\0';
    const char* s = out.text;
    if (length > 0 && (s[0] == '.' || s[0] == '\''))
        return false;

    int start = -1; // start of the segment being read; -1 between segments
    auto endSegment = [&](int end) {
        if (start < 0)
            return true; // an empty segment (a..b) is skipped
        if (out.count == kMaxSegments)
            return false; // a seventh segment
        out.segments[out.count++] = {uint8_t(start), uint8_t(end - start)};
        start = -1;
        return true;
    };

    for (int i = 0; i < length; ++i) {
        const char c = s[i];
        if (c == '.') {
            if (!endSegment(i))
                return false;
        } else if (c == '\'') {
            if (!endSegment(i))
                return false;
            const std::string_view name(s + i + 1, size_t(length - i - 1));
            if (!isAttributeName(name))
                return false;
            out.attribute = {uint8_t(i + 1), uint8_t(name.size())};
            out.hasAttribute = true;
            return true;
        } else if (isLetter(c)) {
            if (start < 0)
                start = i;
        } else if (isNameChar(c)) {
            if (start < 0)
                return false; // a segment begins with a letter
        } else {
            return false;
        }
    }
    return endSegment(length);
}

bool NVDB_Path::setAttribute(std::string_view name)
{
    const int end = count > 0 ? segments[count - 1].start + segments[count - 1].length : 0;
    if (name.empty()) {
        hasAttribute = false;
        attribute = {};
        text[end] = '\0';
        return true;
    }
    if (end + 1 + int(name.size()) > kMaxText)
        return false;
    text[end] = '\'';
    std::memmove(text + end + 1, name.data(), name.size());
    text[end + 1 + name.size()] = '\0';
    attribute = {uint8_t(end + 1), uint8_t(name.size())};
    hasAttribute = true;
    return true;
}

// One scan, with a state per bracket level: the outer text and each open "<".
// Only segments ended by ".", "'" or ">" are counted, so the last segment of
// a key is not and a seven-segment key passes (the store refuses it later).
bool NVDB::checkPath(const Value& text)
{
    if (!text.isString())
        return false;
    const int n = text.size();
    if (n > NVDB_Path::kMaxText)
        return false;
    const char* s = text.chars();

    struct Level {
        int segments;
        int nameStart; // where the current name starts
        bool hadQuote; // the level has had its "'"
        int levelStart;
    };
    constexpr int kMaxOpen = 2; // nested levels open at once
    Level levels[kMaxOpen + 1];
    int open = 0;
    levels[0] = {0, 0, false, 0};

    auto endSegment = [](Level& l) { return ++l.segments < 7; };

    for (int i = 0; i < n; ++i) {
        const char c = s[i];
        Level& l = levels[open];
        if (isLetter(c))
            continue;
        if (isDigit(c) || c == '_') {
            if (i == l.nameStart)
                return false;
            continue;
        }
        switch (c) {
        case '.':
            if (i == l.levelStart || l.hadQuote)
                return false;
            if (i > l.nameStart && !endSegment(l))
                return false;
            l.nameStart = i + 1;
            break;
        case '\'':
            if (i == l.levelStart || l.hadQuote)
                return false;
            if (i > l.nameStart && !endSegment(l))
                return false;
            l.hadQuote = true;
            l.nameStart = i + 1;
            break;
        case '<':
            if (open == kMaxOpen)
                return false;
            levels[++open] = {0, i + 1, false, i + 1};
            break;
        case '>':
            if (open == 0 || i == l.levelStart || (l.hadQuote && i == l.nameStart))
                return false;
            if (!l.hadQuote && i > l.nameStart && !endSegment(l))
                return false;
            --open;
            break;
        default:
            return false;
        }
    }
    return open == 0;
}

} // namespace kest
