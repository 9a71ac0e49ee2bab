// Key syntax of the settings store: checkPath (what settings files accept)
// and the parser that get and set use.
#include "NvdbFixtures.h"
#include "core/nvdb/NVDB_Path.h"

#include <gtest/gtest.h>

#include <string>

using kest::NVDB;
using kest::NVDB_Path;
using kest::Value;
using nvdbtest::key;

namespace {

TEST(NvdbCheckPath, AcceptsAndRefuses)
{
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"app.autoSave", true},
        {"a.b'Default", true},
        {"a.'x", true}, // the empty name before "'" is no segment
        {"a'*", false}, // settings files cannot write the attribute map
        {"A_1.b2", true},
        {"a.b.c.d.e.f", true},
        {"a.b.c.d.e.f.g", true},    // the last segment is not counted here
        {"a.b.c.d.e.f.g.h", false}, // a seventh ended segment
        {"a.b.c.d.e.f.g'x", false}, // "'" ends the seventh
        {"dev.<app.current>.name", true},
        {"a<b<c>>", true},     // two nested levels
        {"a<b<c<d>>>", false}, // three nested levels
        {"<a>'x", true},
        {"a<b'c>", true},
        {"1a", false},
        {"a._b", false},
        {"a'1", false},
        {"<1>", false},
        {".a", false},
        {"'a", false},
        {"a'b'c", false},
        {"a'b.c", false},
        {"a>b", false},
        {"a<b", false},  // left open
        {"a<>", false},  // ">" right after "<"
        {"<a'>", false}, // ">" right after the level's "'"
        {"a b", false},
        {"a-b", false},
        {"a*", false},
        {"", true}, // nothing open at the end
    };
    for (const auto& c : cases)
        EXPECT_EQ(NVDB::checkPath(key(c.text)), c.valid) << c.text;

    EXPECT_FALSE(NVDB::checkPath(Value(int32_t(1))));
    EXPECT_FALSE(NVDB::checkPath(Value()));
}

TEST(NvdbCheckPath, LengthLimitIs255Bytes)
{
    const std::string ok(255, 'a');
    EXPECT_TRUE(NVDB::checkPath(key(ok.c_str())));
    EXPECT_FALSE(NVDB::checkPath(key((ok + "a").c_str())));
}

std::string describe(const NVDB_Path& p)
{
    std::string s;
    for (int i = 0; i < p.count; ++i)
        s += (i ? "|" : "") + std::string(p.segment(i));
    if (p.hasAttribute)
        s += "'" + std::string(p.attributeName());
    return s;
}

TEST(NvdbPathParse, SegmentsAndAttribute)
{
    const struct {
        const char* text;
        const char* parsed; // nullptr: not valid
    } cases[] = {
        {"app.autoSave", "app|autoSave"},
        {"a..b", "a|b"}, // empty segments are skipped
        {"a.b.", "a|b"}, // a final "." is ignored
        {"a.'x", "a'x"},
        {"a.b'Default", "a|b'Default"},
        {"a'*", "a'*"},
        {"x1_y.z", "x1_y|z"},
        {"a.b.c.d.e.f", "a|b|c|d|e|f"},
        {"", ""},
        {"a.b.c.d.e.f.g", nullptr},
        {".a", nullptr},
        {"'a", nullptr},
        {"a'", nullptr},
        {"a'**", nullptr},
        {"a'x*", nullptr},
        {"a'1x", nullptr},
        {"a'x.y", nullptr},
        {"1a", nullptr},
        {"a._b", nullptr},
        {"a b", nullptr},
        {"a<b>", nullptr}, // nested keys are the store's business
    };
    for (const auto& c : cases) {
        NVDB_Path p;
        const bool ok = NVDB_Path::parse(c.text, int(std::strlen(c.text)), p);
        EXPECT_EQ(ok, c.parsed != nullptr) << c.text;
        if (ok && c.parsed != nullptr) {
            EXPECT_EQ(describe(p), c.parsed) << c.text;
        }
    }
}

TEST(NvdbPathParse, ReplacingTheAttribute)
{
    NVDB_Path p;
    ASSERT_TRUE(NVDB_Path::parse("a.b'Old", 7, p));
    ASSERT_TRUE(p.setAttribute("Default"));
    EXPECT_EQ(describe(p), "a|b'Default");
    ASSERT_TRUE(p.setAttribute({}));
    EXPECT_EQ(describe(p), "a|b");
    EXPECT_STREQ(p.text, "a.b");

    const std::string longName(250, 'n');
    ASSERT_TRUE(NVDB_Path::parse(longName.c_str(), int(longName.size()), p));
    EXPECT_FALSE(p.setAttribute("Default")); // would pass 255 bytes
    EXPECT_FALSE(p.hasAttribute);
}

} // namespace
