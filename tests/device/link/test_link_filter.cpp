// The line filter over its transition table, with class 1 (braced frames).

#include "device/link/LinkLineFilter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The status after each byte of the input.
std::vector<int> statuses(const std::string& input, char* buffer = nullptr, int bufferSize = 256)
{
    char own[256];
    LinkLineFilter filter(linkFilterTable, kLinkFilterRowCount, buffer ? buffer : own, bufferSize, kLinkClassBraced);
    std::vector<int> out;
    for (char c : input)
        out.push_back(feed(filter, c));
    return out;
}

TEST(LinkLineFilter, CompletesABracedFrameOnlyOnTheClosingBrace)
{
    char buffer[64];
    // The leading backslash is fed but is not expected in the buffer, so the kept frame starts at
    // "{"; only the fifth byte, the closing "}", reports status 1.
    EXPECT_EQ(statuses("\\{ab}", buffer), (std::vector<int>{0, 0, 0, 0, 1}));
    EXPECT_STREQ(buffer, "{ab}");
}

TEST(LinkLineFilter, QuotedBraceDoesNotEndTheFrame)
{
    char buffer[64];
    // The first "}" lies between the two quotes, so it reports 0; only the second "}", outside the
    // quotes, completes the frame, and the quotes are kept in the buffer.
    EXPECT_EQ(statuses("{\"}\"}", buffer), (std::vector<int>{0, 0, 0, 0, 1}));
    EXPECT_STREQ(buffer, "{\"}\"}");
    // A backslash inside quotes escapes the next byte, the quote included.
    EXPECT_EQ(statuses("{\"\\\"}\"}"), (std::vector<int>{0, 0, 0, 0, 0, 0, 1}));
}

TEST(LinkLineFilter, ControlByteAnywhereReturnsToStateZero)
{
    // Before "{", inside the frame, inside quotes and after a backslash there.
    for (const std::string input : {"\t{a}", "{a\tb}", "{\"a\t\"}", "{\"\\\t\"}"}) {
        char buffer[64];
        // Each input gets a fresh filter, so state left by one string cannot carry into the next.
        LinkLineFilter filter(linkFilterTable, kLinkFilterRowCount, buffer, sizeof buffer, kLinkClassBraced);
        // The index of the one TAB in each input; it is 0 for the first input and larger for the
        // three inputs where the TAB falls inside the frame.
        const size_t tab = input.find('\t');
        for (size_t i = 0; i < input.size(); ++i) {
            const int status = feed(filter, input[i]);
            if (i == tab) {
                EXPECT_EQ(status, 0) << input;
                // The current state is read through rowIndex, which selects a row of the table;
                // that row's state field must be 0 right after the TAB.
                EXPECT_EQ(linkFilterTable[filter.rowIndex].state, 0) << input;
                EXPECT_EQ(filter.length, 0) << input;
            }
        }
        // After the TAB the rest is no frame unless a fresh "{" begins one.
        if (tab > 0) {
            // In "\t{a}" the TAB comes first and "{a}" then completes a frame, so the final status
            // there would be 1; the tab > 0 guard leaves that input out.
            EXPECT_EQ(status(filter), 0) << input;
        }
    }
}

TEST(LinkLineFilter, BytesBeforeTheBraceAreNotKept)
{
    char buffer[64];
    // Only the last status is checked; the buffer then shows that "x" and "y" were dropped and not
    // stored in front of the "{".
    EXPECT_EQ(statuses("xy{1}", buffer).back(), 1);
    EXPECT_STREQ(buffer, "{1}");
}

TEST(LinkLineFilter, NextLineStartsAfterACompletedOne)
{
    char buffer[64];
    LinkLineFilter filter(linkFilterTable, kLinkFilterRowCount, buffer, sizeof buffer, kLinkClassBraced);
    for (char c : std::string("{a}"))
        feed(filter, c);
    EXPECT_EQ(status(filter), 1);
    // After a completed frame, a new "{" starts over at the front of the buffer instead of
    // appending, so the buffer ends up holding only "{b}".
    EXPECT_EQ(feed(filter, '{'), 0);
    EXPECT_EQ(feed(filter, 'b'), 0);
    EXPECT_EQ(feed(filter, '}'), 1);
    EXPECT_STREQ(buffer, "{b}");
}

TEST(LinkLineFilter, OtherClassesFindNoFrame)
{
    char buffer[64];
    // 0x02 is passed where the other tests pass kLinkClassBraced, and with it no byte of "{a}" is
    // expected to complete a frame.
    LinkLineFilter filter(linkFilterTable, kLinkFilterRowCount, buffer, sizeof buffer, 0x02);
    for (char c : std::string("{a}"))
        EXPECT_EQ(feed(filter, c), 0);
}

TEST(LinkLineFilter, FullBufferRestartsAndNeverOverruns)
{
    // Size 8 keeps 7 bytes and the zero; a longer line starts over.
    std::vector<char> buffer(8, 'X');
    // The buffer is filled with 'X' first, so any byte the filter failed to write or wrote past
    // the end would show.
    LinkLineFilter filter(linkFilterTable, kLinkFilterRowCount, buffer.data(), 8, kLinkClassBraced);
    for (char c : std::string("{abcdefghij"))
        EXPECT_EQ(feed(filter, c), 0);
    // "{abcdefghij" is 11 bytes, more than the 7 that fit, so length must have gone back below 8
    // instead of growing past the buffer.
    EXPECT_LT(filter.length, 8);
    for (char c : std::string("{ab}"))
        feed(filter, c);
    EXPECT_EQ(status(filter), 1);
    EXPECT_STREQ(buffer.data(), "{ab}");
    // Tiny buffers: nothing is written outside them.
    for (int size : {0, 1, 2}) {
        std::vector<char> tiny(static_cast<size_t>(size) + 1, 'Z');
        // Size 0 passes a null buffer; for sizes 1 and 2 the vector has one extra byte set to 'Z'
        // at index size, and that byte must be unchanged after "{}{a}" is fed.
        LinkLineFilter t(linkFilterTable, kLinkFilterRowCount, size ? tiny.data() : nullptr, size, kLinkClassBraced);
        for (char c : std::string("{}{a}"))
            feed(t, c);
        EXPECT_EQ(tiny[static_cast<size_t>(size)], 'Z') << size;
    }
}

TEST(LinkLineFilter, TableHasFourteenRowsGroupedByState)
{
    ASSERT_EQ(kLinkFilterRowCount, 14u);
    for (size_t i = 1; i < kLinkFilterRowCount; ++i)
        EXPECT_LE(linkFilterTable[i - 1].state, linkFilterTable[i].state) << i;
    // Row 4 is the row that matches "}" and reports status 1, the row that completes a braced
    // frame.
    EXPECT_EQ(linkFilterTable[4].status, 1);
    EXPECT_EQ(linkFilterTable[4].match, static_cast<uint16_t>('}'));
}

} // namespace
