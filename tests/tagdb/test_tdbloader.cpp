// Device database files: statements, includes, tags, values and the error
// texts, read file by file into a database.
#include "TdbFixture.h"

#include "tagdb/TagDB.h"
#include "core/kcl/Kcl_Compiler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A folder of its own for the files a test writes; removed afterwards.
class TempFolder
{
public:
    TempFolder()
    {
        // The name carries the process id, so test processes running at the same time do not share
        // a folder. The remove_all first clears whatever a run with the same id left behind.
        path_ = fs::temp_directory_path() / ("tdbloader-" + std::to_string(::getpid()));
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TempFolder() { fs::remove_all(path_); }

    std::string write(const std::string& name, const std::string& text) const
    {
        const fs::path file = path_ / name;
        // Binary mode keeps "\r\n" and the byte order mark byte for byte. The temporary stream
        // closes at the end of the statement, so the file is complete before it is loaded.
        std::ofstream(file, std::ios::binary) << text;
        return file.string();
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Loading the fixture files one by one into one database must give the same messages, in the same
// order, as tdbfixture expects.
TEST(TdbLoader, FixtureFilesGiveTheExpectedMessagesAndLookups)
{
    TagDB db;
    std::vector<std::string> messages;
    for (const std::string& file : tdbfixture::filesInLoadOrder()) {
        const std::vector<std::string> more =
            tdbfixture::texts(db.loadFile("fixpack", tdbfixture::folder() + "/" + file));
        messages.insert(messages.end(), more.begin(), more.end());
    }
    EXPECT_EQ(messages, tdbfixture::expectedMessages());
    tdbfixture::expectLookups(db, "fixpack");

    std::set<std::string> tags;
    EXPECT_TRUE(db.tags("fixpack", "products.name", tags));
    EXPECT_EQ(tags, (std::set<std::string>{"dev"}));
    // tags does not fall back across segments, so the default segment has no "products.name" once
    // everything went to "fixpack".
    EXPECT_FALSE(db.tags("", "products.name", tags)); // all went to the named segment
}

struct LoaderCase {
    const char* what;
    std::string text;
    // The loader reports each message as the file's path, ":", this line number, a space, then the
    // text.
    std::vector<std::pair<int, std::string>> messages;        // line, text after it
    std::vector<std::pair<std::string, std::string>> lookups; // name, literal or "-"
};

TEST(TdbLoader, StatementsLinesAndDefinitions)
{
    const LoaderCase cases[] = {
        {"CR LF line ends",
         "a := 1\r\nb := [1,\r\n  x]\r\nc := \"c\"\r\n",
         {{3, "Expected literal value"}},
         {{"a", "1"}, {"b", "-"}, {"c", "\"c\""}}},
        {"a byte order mark",
         "\xEF\xBB\xBF"
         "first := 1\n",
         {},
         {{"first", "1"}}},
        {"no line end at the end", "a := 1\nb := 2", {}, {{"a", "1"}, {"b", "2"}}},
        {"blank lines and an indented line before the first statement",
         "\n\n  x := [oops]\ny := 2\n",
         {{3, "Expected ']', found 'symbol'"}},
         {{"x", "-"}, {"y", "2"}}},
        {"a value that begins on a later line",
         "v :=\n  [1,\n   2,,]\nw := 1\n",
         {{3, "Expected literal value"}},
         {{"v", "-"}, {"w", "1"}}},
        {"an error on a later line of a function",
         "f := function (x)\n  return x +;\n  end function\n",
         {{2, "Expected operand"}},
         {{"f", "-"}}},
        // "end function" at the start of a line begins a statement of its own.
        {"a function needs its continuation lines indented",
         "g := function (x)\n  return x;\nend function\nh := 1\n",
         {{3, "Expected 'end', found 'EOF'"}, {3, "Malformed definition"}},
         {{"g", "-"}, {"h", "1"}}},
        {"tags and an error on their second line",
         "t {\"dev\": \"x\",\n  \"app\"} := 1\n",
         {{2, "Expected ':', found '}'"}},
         {{"t", "-"}}},
        {"includes without their quoted form are definitions",
         "#include common.tdb\n#include \"a\" := 5\n",
         {{1, "Malformed definition"}},
         {{"#include \"a\"", "5"}}},
        {"a brace without its closing one before := is part of the name",
         "odd{name := 1\n{x} := 2\n",
         {},
         {{"odd{name", "1"}, {"{x}", "2"}, {"odd", "-"}}},
        // The first "}" ends the tags, also inside a string.
        {"a brace inside a tag filter", "n {\"dev\": \"a}b\"} := 1\n", {{1, "Unterminated string"}}, {{"n", "-"}}},
        // A whole-text error of the reader (line 0) stands on the value's line.
        {"a value that only begins like a function",
         "a := 1\nf := functional\ne :=\n\n  // nothing\n",
         {{2, "Expected function definition"}, {3, "Expected literal value"}},
         {{"a", "1"}, {"f", "-"}}},
        {"a map value is no tag map", "m := {\"dev\": \"x\"}\n", {}, {{"m", "{\"dev\": \"x\"}"}}},
        {"the same tag maps again report again",
         "p {\"dev\": 1} := 1\nq {\"dev\": 1} := 2\nr {\"dev\" 1} := 3\ns {\"dev\" 1} := 4\n",
         {{1, "Expected string for tag 'dev'"},
          {2, "Expected string for tag 'dev'"},
          {3, "Expected ':', found 'value'"},
          {4, "Expected ':', found 'value'"}},
         {{"p", "1"}, {"q", "2"}, {"r", "-"}, {"s", "-"}}},
        {"an assignment at the very start", ":= 5\n  := 6\n", {{1, "Malformed definition"}}, {}},
        {"only comments and blank lines", "// a\n\n   // b\n//c := 1\n", {}, {{"c", "-"}}},
    };
    // One folder serves every case. Each case overwrites "case.tdb" and loads it into a fresh
    // database, so no entries carry over between cases.
    TempFolder folder;
    kest::Kcl_Compiler compiler;
    for (const LoaderCase& c : cases) {
        SCOPED_TRACE(c.what);
        TagDB db;
        const std::string path = folder.write("case.tdb", c.text);
        std::vector<std::string> expected;
        for (const auto& [line, what] : c.messages)
            expected.push_back(path + ":" + std::to_string(line) + " " + what);
        EXPECT_EQ(tdbfixture::texts(db.loadFile("", path)), expected);
        for (const auto& [name, literal] : c.lookups) {
            SCOPED_TRACE(name);
            kest::Value got;
            // No tags are queried, so only untagged definitions, or those whose tags were dropped,
            // are found.
            const bool found = db.lookup("", name, {}, got);
            if (literal == "-") {
                EXPECT_FALSE(found);
            } else {
                ASSERT_TRUE(found);
                // The expected value is parsed as a literal and compared by value, so maps compare
                // by content and not by text.
                EXPECT_EQ(kest::Value::compare(got, compiler.parseLiteral(literal.data(), int(literal.size()))), 0);
            }
        }
    }
}

TEST(TdbLoader, UnreadableFilesGiveNoMessagesAndNoEntries)
{
    TempFolder folder;
    // A folder whose name ends in ".tdb", to be loaded both directly and through an include.
    fs::create_directory(folder.path() / "folder.tdb");
    const std::string including = folder.write("including.tdb", "#include \"folder.tdb\"\nafter := 1\n");
    TagDB db;
    for (const std::string& path :
         {(folder.path() / "missing.tdb").string(), (folder.path() / "folder.tdb").string()}) {
        // A missing path and a folder both give an empty error list, not a message.
        const kest::Value errors = db.loadFile("", path);
        EXPECT_TRUE(errors.isList());
        EXPECT_EQ(errors.size(), 0);
    }
    // An include that names a folder finds it but reads nothing.
    EXPECT_EQ(tdbfixture::texts(db.loadFile("", including)), std::vector<std::string>());
    std::set<std::string> names;
    // "*" lists every name. Only "after" is there: the include read nothing, and the line after it
    // was still loaded.
    db.keys("", "*", names);
    EXPECT_EQ(names, (std::set<std::string>{"after"}));
}

TEST(TdbLoader, MessagesNameTheFileByItsAbsolutePath)
{
    TempFolder folder;
    fs::create_directory(folder.path() / "sub");
    folder.write("sub/inner.tdb", "bad\n");
    // The ".." in the include path goes down and back up, and the message below expects it gone
    // from the reported path.
    folder.write("outer.tdb", "#include \"sub/../sub/inner.tdb\"\n");
    const fs::path before = fs::current_path();
    // The current folder is changed so that the relative path below resolves against the temp
    // folder.
    fs::current_path(folder.path());
    // Read after the change, so base is the absolute form the loader is expected to report.
    const std::string base = fs::current_path().string();
    TagDB db;
    const kest::Value errors = db.loadFile("", "sub/../outer.tdb");
    // Restored before the checks, so tests that run later in this process keep the original
    // current folder.
    fs::current_path(before);
    EXPECT_EQ(tdbfixture::texts(errors), std::vector<std::string>{base + "/sub/inner.tdb:1 Malformed definition"});
}

} // namespace
