#pragma once
// Text helpers of the line-protocol library: hexadecimal fields, the
// numbers of replies and requests, and the items of list replies. All of
// them ignore the process locale: the unit always writes "." decimals.

#include <cstddef>
#include <cstdint>

inline bool isLinkHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The value of a hexadecimal digit in either case; -1 for any other byte.
int linkHexValue(char c);
// Two hexadecimal digits as a byte; -1 when either is not a digit.
int linkHexByte(char high, char low);
// Writes the byte as two upper-case hexadecimal digits.
void writeLinkHex(char* out, uint8_t value);

// The text read as a decimal integer: leading blanks, a sign, digits up to
// the first other byte; 0 when there are none; saturates at the int range.
int readLinkInt(const char* begin, const char* end);
int readLinkInt(const char* text);
// The text read as a number when it begins with a digit or "-", else 0.
double readLinkNumber(const char* begin, const char* end);
double readLinkNumber(const char* text);

// Decimal text of an integer and "%.15g" text of a double, zero-terminated.
constexpr size_t kLinkNumberTextSize = 32;
void formatLinkInt(char (&out)[kLinkNumberTextSize], int value);
void formatLinkNumber(char (&out)[kLinkNumberTextSize], double value);

// The items of a list reply: the unit writes a "," before every item, so
// items are read from the second byte on, each up to the next "," or the end.
struct LinkItems {
    explicit LinkItems(const char* reply);
    // The next item as [begin, end); false when there is none left.
    bool next(const char*& begin, const char*& end);

    const char* pos;
    const char* stop;
    bool done;
};
// The number of "," in the text (the item count of a list reply).
size_t countLinkCommas(const char* text);
