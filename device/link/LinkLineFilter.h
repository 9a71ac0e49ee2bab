#pragma once
// A table-driven recogniser of framed lines, fed one byte at a time. Each
// transition row belongs to a state; the rows of a state are contiguous and
// tried in order, and the first that applies to the filter's classes and
// matches the byte fires. The T3 interface uses it to tell whether a typed
// command is exactly one well-formed braced frame.

#include <cstddef>
#include <cstdint>

// Row match kinds (the high byte of `match`; the low byte is the byte for exact).
constexpr uint16_t kLinkMatchExact = 0x0000;
constexpr uint16_t kLinkMatchControl = 0x0100; // any byte outside 0x20 to 0x7E
constexpr uint16_t kLinkMatchAny = 0x0200;
// Row flags.
constexpr uint8_t kLinkFlagSkip = 0x01;  // do not store the byte
constexpr uint8_t kLinkFlagClear = 0x02; // empty the buffer
// Classes: braced frames of the line protocol. Bits 2, 4 and 8 name other
// framings that nothing selects, so the table carries no rows for them.
constexpr uint8_t kLinkClassBraced = 0x01;

struct LinkFilterRow {
    uint8_t state;
    uint8_t classes; // the row applies when it shares a bit with the filter's classMask
    uint16_t match;
    uint8_t flags;
    uint8_t next;
    uint8_t resync; // state to restart from when the buffer overflows
    uint8_t status; // reported when the row fires; 0: none
};
static_assert(sizeof(LinkFilterRow) == 8, "transition rows are eight bytes");

constexpr size_t kLinkFilterRowCount = 14;
extern const LinkFilterRow linkFilterTable[kLinkFilterRowCount];

struct LinkLineFilter {
    LinkLineFilter(const LinkFilterRow* rows, size_t rowCount, char* buffer, int bufferSize, uint8_t classMask);

    const LinkFilterRow* rows;
    size_t rowCount;
    uint8_t classMask;
    uint32_t rowIndex = 0; // first row of the current state
    uint8_t resyncState = 0;
    uint8_t status = 0; // 0 inside a line, else the status of the line just completed
    char* buffer;       // the caller's; holds the line, zero-terminated on completion
    int32_t bufferSize;
    int32_t length = 0;
};

// The status after this byte: non-zero when it completed a line.
uint8_t feed(LinkLineFilter& filter, char byte);
uint8_t status(const LinkLineFilter& filter);
