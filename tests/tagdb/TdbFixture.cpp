#include "TdbFixture.h"

#include "core/kcl/Kcl_Compiler.h"
#include "core/kcl/Kest_Exception.h"

#include <gtest/gtest.h>

namespace tdbfixture {

std::string folder() { return OSC_TDB_DIR; }

std::vector<std::string> filesInLoadOrder() { return {"a.tdb", "B.tdb", "c.tdb", "factory/f.tdb"}; }

std::vector<std::string> expectedMessages()
{
    const struct {
        const char* file;
        int line;
        const char* what;
    } messages[] = {
        // The third line of a definition that spans three.
        {"a.tdb", 9, "Expected literal value"},
        // The included file reports with its own path, where it is included.
        {"include/common.tdb", 4, "Include cycle: a.tdb"},
        {"include/common.tdb", 5, "Include cycle: common.tdb"},
        {"a.tdb", 20, "Expected string for tag 'dev'"},
        {"a.tdb", 22, "File not found: missing.tdb"},
        {"a.tdb", 23, "Illegal path: elsewhere.tdb"},
        {"a.tdb", 24, "Malformed definition"},
        {"a.tdb", 25, "Expected literal value"},
        {"a.tdb", 27, "Expected ':', found 'value'"},
        {"B.tdb", 3, "Expected operand"},
        {"factory/f.tdb", 3, "Expected literal value"},
    };
    std::vector<std::string> out;
    for (const auto& m : messages)
        out.push_back(folder() + "/" + m.file + ":" + std::to_string(m.line) + " " + m.what);
    return out;
}

namespace {

// "-" for no match, "function/1" for a function of one argument, else the
// expected value as a Kcl literal.
struct Lookup {
    const char* name;
    TagDB::Tags tags;
    const char* expected;
};

const TagDB::Tags kX1{{"dev", "x1"}, {"app", "a1"}, {"ver", "2.1"}};

const Lookup kLookups[] = {
    {"products.name", kX1, "\"X1 Clock\""},
    {"products.name", {{"dev", "y"}}, "-"},
    {"capability.modes", kX1, "[\"holdover\", \"lock\"]"},
    {"capability.modes", {{"dev", "x1"}, {"ver", "1.9"}}, "-"},
    {"capability.alarms", kX1, "-"},
    // A "//" statement swallows its indented lines, blank ones between too.
    {"commented.out", {}, "-"},
    {"commented.indented", {}, "-"},
    {"commented.afterBlank", {}, "-"},
    // An included file counts at the place of its include.
    {"order.before", {}, "\"a\""},
    {"order.after", {}, "\"common\""},
    {"common.value", {}, "\"from common\""},
    // Braces behind ":=" belong to the value; brackets before it to the name.
    {"limits", {}, "{\"max\": 5, \"min\": 1}"},
    {"layout[main]", {}, "\"bracketed\""},
    {"layout", {}, "-"},
    {"tool.increment", {}, "function/1"},
    // Stored without the filter whose text was no string.
    {"products.urlHome", {{"app", "abc"}, {"dev", "anything"}}, "\"numeric dev\""},
    {"products.urlHome", {{"app", "abc"}}, "\"numeric dev\""},
    {"products.urlHome", {{"dev", "x1"}}, "-"},
    // The same definition in a.tdb, B.tdb, c.tdb and the factory folder:
    // a.tdb sorts first without regard to case.
    {"same.entry", kX1, "\"a\""},
    {"same.entry", {{"dev", "x2"}}, "\"B, untagged\""},
    {"c.only", {}, "3"},
    {"factory.only", {}, "\"factory\""},
    // Definitions with errors are not stored.
    {"empty.value", {}, "-"},
    {"bad.tags", kX1, "-"},
    {"tool.broken", {}, "-"},
    {"factory.bad", {}, "-"},
    // Neither other files nor a factory folder's own factory folder.
    {"deep.entry", {}, "-"},
    {"not.a.tdb", {}, "-"},
};

} // namespace

void expectLookups(const TagDB& db, const std::string& segment)
{
    kest::Kcl_Compiler compiler;
    for (const Lookup& l : kLookups) {
        SCOPED_TRACE(std::string(l.name) + " expecting " + l.expected);
        kest::Value got;
        const bool found = db.lookup(segment, l.name, l.tags, got);
        const std::string expected = l.expected;
        if (expected == "-") {
            EXPECT_FALSE(found);
        } else if (expected.starts_with("function/")) {
            ASSERT_TRUE(found);
            EXPECT_TRUE(got.isFunction());
            EXPECT_EQ(got.maxArgs(), std::stoi(expected.substr(9)));
        } else {
            ASSERT_TRUE(found);
            const kest::Value want = compiler.parseLiteral(expected.data(), int(expected.size()));
            EXPECT_EQ(kest::Value::compare(got, want), 0);
        }
    }
}

std::vector<std::string> texts(const kest::Value& list)
{
    std::vector<std::string> out;
    for (int i = 1; i <= list.size(); ++i) {
        const kest::Value item = list.at(i);
        out.push_back(item.isString() ? std::string(item.chars(), size_t(item.size())) : "<not a string>");
    }
    return out;
}

} // namespace tdbfixture
