// Tag filters: how a filter text is read and which values it accepts.
#include "tagdb/TagDB.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct FilterCase {
    const char* filter;
    TagFilter::Kind kind;
    std::vector<std::string> accepted;
    std::vector<std::string> refused;
};

const std::string kEmpty;

// Every filter with the kind it reads as and values on both sides of it.
const FilterCase kFilterCases[] = {
    // Versions: components compared from the left; a leading "V" of the value
    // is skipped; a value that runs out first is the smaller one.
    {">V2",
     TagFilter::Version,
     {"V2.1", "2.1", "2", "v2", "3", "10"},
     {"1.2", "1.2.0", "1.2.1", "1.10", "1.1.9", "1", "1.9", "V1.99", kEmpty}},
    {">V1.2",
     TagFilter::Version,
     {"V2.1", "2.1", "1.2", "1.2.0", "1.2.1", "1.10", "2", "V1.2"},
     {"1.1.9", "1", "1.1", "0.9"}},
    {"<V1.2",
     TagFilter::Version,
     {"1.1.9", "1", "1.1", "0.99"},
     {"V2.1", "2.1", "1.2", "1.2.0", "1.2.1", "1.10", "2", kEmpty}},
    // A component without digits fails on either side; the comparison reads
    // from the left, so an earlier component may decide first.
    {">V1.2", TagFilter::Version, {"1.2"}, {"1..2", "x.y"}},
    {">V1", TagFilter::Version, {"1.5", ".1"}, {"x.y", "V", "x"}}, // ".1": the leading non-digit is skipped
    {"<V3", TagFilter::Version, {"1..2"}, {"x.y", "V.1", "3..1"}},
    {">V1..2", TagFilter::Version, {"2"}, {"1.5.2", "1.0.2"}},
    {">vx", TagFilter::Version, {}, {"1", "x"}},
    // White space and a sign are read within a component (a sign in the
    // value's first place is skipped like a "V"); beyond int32 fails.
    {"<V0", TagFilter::Version, {" -3.2", "V-1"}, {"0", "-1", "+1"}},
    {">V2147483647", TagFilter::Version, {"2147483647"}, {"2147483648", "99999999999999999999"}},
    {"<V-2147483647", TagFilter::Version, {"V-2147483648"}, {"V-2147483649", "-2147483648"}},
    // Two characters are no version filter: an exact one.
    {">V", TagFilter::Exact, {">V"}, {"1", "V1", kEmpty}},
    {"V1.2", TagFilter::Exact, {"V1.2"}, {"1.2", "V1.3"}},
    // Alternatives match whole, never a value holding "|" itself.
    {"a|b", TagFilter::Alternatives, {"a", "b"}, {"a|b", kEmpty, "ab", "|a", "c"}},
    {"a||b", TagFilter::Alternatives, {"a", "b", kEmpty}, {"a|b", "|", "||"}},
    {"|", TagFilter::Alternatives, {}, {kEmpty, "|", "||", "a"}},
    {"|t3|tarn", TagFilter::Alternatives, {"t3", "tarn"}, {"t", "tar", kEmpty}},
    // Wildcards, case-sensitive; four or more "*" make an exact filter.
    {"ab***", TagFilter::Wildcard, {"ab", "abxyz", "ab***"}, {"a", "xab", "AB"}},
    {"ab****", TagFilter::Exact, {"ab****"}, {"ab", "abxyz", "ab***"}},
    {"x1*", TagFilter::Wildcard, {"x1", "x1-b"}, {"X1", "x2"}},
    {"t?", TagFilter::Wildcard, {"t3", "tx"}, {"t", "t33"}},
    {"a*|b", TagFilter::Wildcard, {"a*|b", "ax|b"}, {"b", "a"}}, // the wildcard rule comes first
    {"a|b****", TagFilter::Exact, {"a|b****"}, {"a", "b****"}},
    // The empty filter accepts only the empty value.
    {"", TagFilter::Exact, {kEmpty}, {" ", "a"}},
};

TEST(TagFilter, KindsAndMatchesOfTheFilterTable)
{
    for (const FilterCase& c : kFilterCases) {
        SCOPED_TRACE(std::string("filter \"") + c.filter + "\"");
        const TagFilter f = TagFilter::parse(c.filter);
        EXPECT_EQ(f.kind(), c.kind);
        for (const std::string& v : c.accepted)
            EXPECT_TRUE(f.matches(v)) << "value \"" << v << "\"";
        for (const std::string& v : c.refused)
            EXPECT_FALSE(f.matches(v)) << "value \"" << v << "\"";
    }
}

TEST(TagFilter, ParseRecordsTextAndCounts)
{
    const struct {
        const char* text;
        TagFilter::Kind kind;
        const char* stored;
        uint64_t stars, questions, separators;
    } cases[] = {
        {"a|b", TagFilter::Alternatives, "|a|b|", 0, 0, 3},   {"|a|b", TagFilter::Alternatives, "|a|b|", 0, 0, 3},
        {"a|b|", TagFilter::Alternatives, "|a|b|", 0, 0, 3},  {"|", TagFilter::Alternatives, "|", 0, 0, 1},
        {"a||b", TagFilter::Alternatives, "|a||b|", 0, 0, 4}, {">V1.2.3", TagFilter::Version, ">V1.2.3", 0, 0, 2},
        {"<v7", TagFilter::Version, "<v7", 0, 0, 0},          {"x?*y*", TagFilter::Wildcard, "x?*y*", 2, 1, 0},
        {"**?**", TagFilter::Exact, "**?**", 4, 1, 0},        {"a.b", TagFilter::Exact, "a.b", 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const TagFilter f = TagFilter::parse(c.text);
        EXPECT_EQ(f.kind(), c.kind);
        EXPECT_EQ(f.text(), c.stored);
        EXPECT_EQ(f.starCount(), c.stars);
        EXPECT_EQ(f.questionCount(), c.questions);
        EXPECT_EQ(f.separatorCount(), c.separators);
    }
    const TagFilter none;
    EXPECT_EQ(none.kind(), TagFilter::Exact);
    EXPECT_EQ(none.text(), "");
    EXPECT_TRUE(none.matches(""));
    EXPECT_FALSE(none.matches("x"));
}

// Pairs of filters, the first strictly less specific than the second.
TEST(TagFilter, RanksBelowOrdersBySpecificity)
{
    const std::pair<const char*, const char*> lessSpecific[] = {
        {"x*", ">V1"},    // kinds: wildcard below version
        {">V1", "a|b"},   // version below alternatives
        {"a|b", "a"},     // alternatives below exact
        {"a**", "a****"}, // four stars read as exact
        {"a*", "a**"},    // wildcards: fewer "*" first
        {"a??*", "a?*"},  // same "*", more "?" first
        {"a*", "ab*"},    // same counts, shorter text first
        {">V1", ">V1.2"}, // versions: fewer components first
        {"a|b|c", "a|b"}, // alternatives: more of them first
    };
    for (const auto& [a, b] : lessSpecific) {
        SCOPED_TRACE(std::string(a) + " below " + b);
        const TagFilter fa = TagFilter::parse(a);
        const TagFilter fb = TagFilter::parse(b);
        EXPECT_TRUE(fa.ranksBelow(fb));
        EXPECT_FALSE(fb.ranksBelow(fa));
    }
    const std::pair<const char*, const char*> equal[] = {
        {"a", "b"}, {"", "xyz"}, {"ab*", "cd*"}, {">V1.2", "<V3.4"}, {"a|b", "c|d"},
    };
    for (const auto& [a, b] : equal) {
        SCOPED_TRACE(std::string(a) + " equal to " + b);
        EXPECT_FALSE(TagFilter::parse(a).ranksBelow(TagFilter::parse(b)));
        EXPECT_FALSE(TagFilter::parse(b).ranksBelow(TagFilter::parse(a)));
    }
}

} // namespace
