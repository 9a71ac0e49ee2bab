#pragma once
// Reads device database files (".tdb") into a TagDB. A file is UTF-8 text of
// definitions
//
//     name {"tag": "filter", ...} := value
//
// where the tag map is optional, tags and value are Kcl literals and a value
// may also be a function definition. A line that does not begin with white
// space starts a statement, every other line continues it; statements that
// begin with "//" are comments, and #include "file" (in any letter case)
// reads another file, relative to the including one, at that point.
//
// Errors never stop the loading: each becomes one text of the returned list,
// "<absolute path>:<line> <what>", and loading goes on with the next statement.

#include "tagdb/TagDB.h"
#include "core/value/Value.h"

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kest {
class Kcl_Compiler;
class Parse_Error;
} // namespace kest

class TdbLoader
{
public:
    // Loads the file and everything it includes into the segment; returns the
    // list of error texts, empty when all went well or when the file cannot
    // be read.
    static kest::Value load(TagDB& db, std::string_view segment, const std::string& path);

private:
    TdbLoader(TagDB& db, std::string_view segment, kest::Kcl_Compiler& compiler);

    void loadFile(const std::filesystem::path& path);
    void statement(std::string_view text, int line);
    void include(std::string_view name, int line);
    void definition(std::string_view text, int line);
    bool readTags(std::string_view text, int line, TagDB::Filters& filters);
    bool readValue(std::string_view text, int line, kest::Value& value);
    void reportParseError(const kest::Parse_Error& error, int firstLine);
    void report(int line, std::string_view what);

    // What one tag text reads as. Files repeat the same few tag maps on many
    // definitions; each distinct text is read once per load.
    struct TagReading {
        TagDB::Filters filters;
        bool isMap = true;
        std::vector<std::string> notStrings; // tags whose value is no string, ascending
    };

    TagDB& db_;
    std::string segment_;
    kest::Kcl_Compiler& compiler_;
    kest::Value errors_;
    // The files being read, innermost last: their absolute paths (for the
    // messages) and canonical ones (to end include cycles).
    std::vector<std::string> paths_;
    std::vector<std::filesystem::path> canonical_;
    std::map<std::string, TagReading, std::less<>> tagReadings_;
};
