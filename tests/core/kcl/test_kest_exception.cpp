// The Kcl front end's exceptions: private message copies, lengths, positions.
#include "core/kcl/Kest_Exception.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <type_traits>

using kest::Kest_Exception;
using kest::Parse_Error;
using kest::Stack_Error;
using kest::Stream_Error;
using kest::Text_Position;
using kest::Token_Error;

namespace {

// The four are siblings: a handler for one never catches another.
static_assert(std::is_base_of_v<std::exception, Kest_Exception>);
static_assert(std::is_base_of_v<Kest_Exception, Parse_Error> && std::is_base_of_v<Kest_Exception, Token_Error> &&
              std::is_base_of_v<Kest_Exception, Stream_Error> && std::is_base_of_v<Kest_Exception, Stack_Error>);
static_assert(!std::is_base_of_v<Parse_Error, Token_Error> && !std::is_base_of_v<Token_Error, Parse_Error>);
static_assert(!std::is_base_of_v<Stream_Error, Stack_Error> && !std::is_base_of_v<Parse_Error, Stream_Error>);

// Builds the message from length() bytes rather than stopping at the first NUL, so the early NUL
// case below can compare the NUL bytes that follow it.
std::string message(const Kest_Exception& e) { return std::string(e.what(), e.length()); }

// A counted constructor keeps only its first count bytes, and a null text gives an empty message
// whether or not a count is passed.
TEST(KestException, MessageAndLength)
{
    const Text_Position p{3, 9};
    const struct {
        const char* name;
        // Pointers to the common base let one array hold cases of four different exception types.
        std::unique_ptr<Kest_Exception> e;
        std::string expected; // length() bytes of what()
    } cases[] = {
        {"null text", std::make_unique<Parse_Error>(nullptr, p), ""},
        {"null text, counted", std::make_unique<Parse_Error>(nullptr, 7, p), ""},
        {"empty", std::make_unique<Parse_Error>("", p), ""},
        {"whole text", std::make_unique<Parse_Error>("Invalid number", p), "Invalid number"},
        {"counted prefix", std::make_unique<Parse_Error>("Expected expression", 8, p), "Expected"},
        {"token, whole", std::make_unique<Token_Error>("Unterminated string", p), "Unterminated string"},
        {"token, counted", std::make_unique<Token_Error>("Symbol too long!!", 15, p), "Symbol too long"},
        {"stream", std::make_unique<Stream_Error>("input stream failed"), "input stream failed"},
        {"stack", std::make_unique<Stack_Error>("stack is full"), "stack is full"},
        // A NUL inside the counted bytes ends the copy; the size still
        // follows the count and the rest of the copy is NUL.
        {"early NUL", std::make_unique<Parse_Error>("ab\0cd", 5, p), std::string("ab\0\0\0", 5)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.e->length(), c.expected.size()) << c.name;
        EXPECT_EQ(message(*c.e), c.expected) << c.name;
        // A NUL must sit right after the counted bytes even when the count cuts the text short:
        // "Symbol too long!!" with count 15 keeps "Symbol too long", and what()[15] is NUL.
        EXPECT_EQ(c.e->what()[c.e->length()], '\0') << c.name;
    }
    // "Invalid number" is 14 characters, so length() counts text bytes without the terminator.
    EXPECT_EQ(Parse_Error("Invalid number", p).length(), 14u);
}

TEST(KestException, KeepsItsOwnCopyOfTheText)
{
    char text[] = "Invalid escape sequence";
    const Token_Error e(text, Text_Position{2, 5});
    // Overwrites the 23 characters but keeps the final NUL, so text stays a valid string; an
    // exception holding the caller's pointer would then read 23 x's.
    std::memset(text, 'x', sizeof text - 1);
    EXPECT_STREQ(e.what(), "Invalid escape sequence");
    EXPECT_NE(static_cast<const void*>(e.what()), static_cast<const void*>(text));
}

TEST(KestException, CopiesKeepMessageAndPosition)
{
    auto original = std::make_unique<Token_Error>("Unrecognized token", Text_Position{4, 17});
    const Token_Error copy(*original);
    EXPECT_NE(copy.what(), original->what()); // a buffer of its own
    // The source is destroyed before the copy is read, so the copy's text must live in its own
    // buffer.
    original.reset();
    EXPECT_STREQ(copy.what(), "Unrecognized token");
    EXPECT_EQ(copy.length(), 18u);
    EXPECT_EQ(copy.position(), (Text_Position{4, 17}));

    Parse_Error assigned("x", Text_Position{1, 1});
    {
        const Parse_Error source("Expected statement", Text_Position{9, 2});
        // The source ends with this block, so the assigned object must keep its own copy of the
        // text and position.
        assigned = source;
    }
    EXPECT_STREQ(assigned.what(), "Expected statement");
    EXPECT_EQ(assigned.length(), 18u);
    EXPECT_EQ(assigned.position(), (Text_Position{9, 2}));
}

TEST(KestException, ThrownByValueCaughtByReference)
{
    const struct {
        // A lambda without captures converts to this plain function pointer, which lets the table
        // hold each throwing case.
        void (*raise)();
        const char* expected;
        bool isParse, isToken;
    } cases[] = {
        {[] {
             throw Parse_Error("Parser failure", Text_Position{7, 3});
         },
         "Parser failure", true, false},
        {[] {
             throw Token_Error("Invalid symbol", Text_Position{7, 3});
         },
         "Invalid symbol", false, true},
        {[] { throw Stack_Error("stack is empty"); }, "stack is empty", false, false},
    };
    for (const auto& c : cases) {
        bool parse = false, token = false;
        std::string text;
        try {
            try {
                c.raise();
            } catch (const Parse_Error& e) {
                parse = true;
                EXPECT_EQ(e.position(), (Text_Position{7, 3}));
                // The bare throw rethrows the same exception object, so the outer handler reads
                // what() through the std::exception base of the object first thrown.
                throw;
            } catch (const Token_Error& e) {
                token = true;
                EXPECT_EQ(e.position(), (Text_Position{7, 3}));
                throw;
            }
        } catch (const std::exception& e) { // what() overrides the standard one
            text = e.what();
        }
        EXPECT_EQ(text, c.expected);
        EXPECT_EQ(parse, c.isParse) << c.expected;
        EXPECT_EQ(token, c.isToken) << c.expected;
    }
}

TEST(KestException, PositionDefaultsToNone)
{
    const Text_Position none;
    EXPECT_EQ(none.line, 0);
    EXPECT_EQ(none.column, 0);
}

} // namespace
