#pragma once
// Keys of the settings store: "app.auto.recentPorts", "app.autoSave'Default".
// One to six dotted segments, optionally "'" and an attribute name ("*" for
// all attributes). A parsed key is a fixed-size record: keys are at most 255
// bytes, so the names are offsets into the record's own copy of the text and
// parsing never allocates.

#include <cstdint>
#include <string_view>

namespace kest {

struct NVDB_Path {
    static constexpr int kMaxSegments = 6;
    static constexpr int kMaxText = 255;

    // A name inside text: start offset and length.
    struct Name {
        uint8_t start;
        uint8_t length;
    };

    // Left uninitialised until parse fills them: a parse per get and set.
    int count = 0; // segments, 0 to 6
    Name segments[kMaxSegments];
    Name attribute = {};
    bool hasAttribute = false;
    char text[kMaxText + 1]; // the key as parsed (after nested keys were expanded), NUL-terminated

    NVDB_Path() { text[0] = '\0'; }

    std::string_view segment(int i) const { return {text + segments[i].start, segments[i].length}; }
    std::string_view attributeName() const
    {
        return hasAttribute ? std::string_view(text + attribute.start, attribute.length) : std::string_view();
    }
    bool isAttribute(std::string_view name) const { return hasAttribute && attributeName() == name; }

    // Parses a key that holds no nested key ("<"): segments begin with a
    // letter and go on with letters, digits and "_"; empty segments between
    // dots are skipped (a..b is a.b) and a final "." is ignored; the
    // attribute name runs to the end. The empty text gives zero segments.
    // False for anything else, more than six segments or more than 255 bytes.
    static bool parse(const char* key, int length, NVDB_Path& out);

    // Replaces the attribute with the given name (none when empty), as a
    // redirection passes the attribute of the key being read on to its
    // target. False when the text would grow past 255 bytes.
    bool setAttribute(std::string_view name);

    // The same for an attribute name alone (after "'"): a letter followed by
    // letters, digits and "_", or the single character "*".
    static bool isAttributeName(std::string_view name);
};

} // namespace kest
