/*
 * Runs a table-driven filter over single bytes. Each fed byte is tried against the rows of the
 * current state, and the first row whose classes meet the mask and whose match fits decides four
 * things: whether the byte is stored, whether the buffer is cleared, the next state and a status.
 * A nonzero status ends a line: the buffer is terminated there, and the next feed starts a fresh
 * one. A buffer about to overflow restarts at the resync state named by the last matching row.
 */
#include "device/link/LinkLineFilter.h"

namespace {

// The high byte holds the match kind and the low byte holds the exact character.
constexpr uint16_t exact(char c) { return kLinkMatchExact | static_cast<uint8_t>(c); }

bool matches(uint16_t match, uint8_t byte)
{
    switch (match >> 8) {
    case kLinkMatchExact >> 8:
        return (match & 0xFF) == byte;
    case kLinkMatchControl >> 8:
        // Control here means below 0x20 or above 0x7E.
        return byte < 0x20 || byte > 0x7E;
    case kLinkMatchAny >> 8:
        return true;
    default:
        return false;
    }
}

uint32_t firstRowOf(const LinkLineFilter& filter, uint8_t state)
{
    for (size_t i = 0; i < filter.rowCount; ++i) {
        if (filter.rows[i].state == state)
            return static_cast<uint32_t>(i);
    }
    // An unknown state falls back to row 0.
    return 0;
}

} // namespace

// State 0 waits for "{", 1 is inside a frame, 2 inside a quoted string,
// 3 after a backslash in a quoted string. A control byte abandons the frame.
const LinkFilterRow linkFilterTable[kLinkFilterRowCount] = {
    {0, 1, exact('{'), 0, 1, 0, 0},
    {0, 255, kLinkMatchControl, kLinkFlagClear, 0, 0, 0},
    {0, 255, exact('\\'), kLinkFlagClear, 0, 0, 0},
    {0, 255, kLinkMatchAny, kLinkFlagClear, 0, 0, 0},
    {1, 1, exact('}'), 0, 0, 0, 1},
    {1, 1, exact('"'), 0, 2, 0, 0},
    {1, 1, kLinkMatchControl, kLinkFlagClear, 0, 0, 0},
    {1, 1, kLinkMatchAny, 0, 1, 0, 0},
    {2, 1, exact('"'), 0, 1, 0, 0},
    {2, 1, exact('\\'), 0, 3, 0, 0},
    {2, 1, kLinkMatchControl, kLinkFlagClear, 0, 0, 0},
    {2, 1, kLinkMatchAny, 0, 2, 0, 0},
    {3, 1, kLinkMatchControl, kLinkFlagClear, 0, 0, 0},
    {3, 1, kLinkMatchAny, 0, 2, 0, 0},
};

LinkLineFilter::LinkLineFilter(const LinkFilterRow* r, size_t count, char* b, int size, uint8_t mask)
    : rows(r)
    , rowCount(r ? count : 0)
    , classMask(mask)
    , buffer(b)
    , bufferSize(size)
{
    // With no rows, feed always returns 0.
    resyncState = rowCount > 0 ? rows[0].state : 0;
}

uint8_t feed(LinkLineFilter& filter, char byte)
{
    // A full buffer discards the line and returns to the first row of the resync state.
    if (filter.length + 1 >= filter.bufferSize) {
        filter.rowIndex = firstRowOf(filter, filter.resyncState);
        filter.status = 0;
        filter.length = 0;
    }
    if (filter.status != 0) {
        filter.status = 0;
        filter.length = 0;
    }
    const uint8_t value = static_cast<uint8_t>(byte);
    if (filter.rowIndex >= filter.rowCount)
        return 0;
    const uint8_t state = filter.rows[filter.rowIndex].state;
    // Only the contiguous rows of the current state are tried. If none matches, the byte is
    // dropped and the state stays.
    for (size_t i = filter.rowIndex; i < filter.rowCount && filter.rows[i].state == state; ++i) {
        const LinkFilterRow& row = filter.rows[i];
        if (!(row.classes & filter.classMask) || !matches(row.match, value))
            continue;
        // The buffer always keeps room for the terminating zero.
        if (!(row.flags & kLinkFlagSkip) && filter.buffer && filter.length + 1 < filter.bufferSize)
            filter.buffer[filter.length++] = byte;
        // The clear flag takes effect after the byte is stored, so the byte that abandons a frame
        // is not kept.
        if (row.flags & kLinkFlagClear)
            filter.length = 0;
        if (row.next != row.state)
            filter.rowIndex = firstRowOf(filter, row.next);
        filter.resyncState = row.resync;
        filter.status = row.status;
        if (filter.status != 0 && filter.buffer && filter.length < filter.bufferSize)
            filter.buffer[filter.length] = '\0';
        break;
    }
    return filter.status;
}

uint8_t status(const LinkLineFilter& filter) { return filter.status; }
