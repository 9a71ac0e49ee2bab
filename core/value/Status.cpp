/*
 * Maps a numeric status code to its fixed text through a constant table sorted by code. errorText
 * runs a lower-bound bisection over the rows and returns a row's text only when that row's code
 * equals the request. Gaps in the numbering, codes outside the table and row 83, whose text is
 * null, therefore all give null. The static_assert pins the row count at 55, so adding or removing
 * a row means updating it too.
 */
#include "core/value/Status.h"

#include <cstdint>

namespace kest {
namespace {

// One table row; every code in the table fits 16 bits.
struct StatusRow {
    uint16_t code;
    const char* text;
};

// Sorted by code: errorText searches it by bisection.
constexpr StatusRow kStatusRows[] = {
    {0, "OK"},
    {1, "Invalid command"},
    {2, "Insufficient arguments"},
    {3, "Bad checksum"},
    {4, "No response/timed out"},
    {5, "Communication failed"},
    {6, "Invalid operation"},
    {20, "Unknown error"},
    {21, "Exception occurred"},
    {22, "Unsupported"},
    {23, "Not implemented"},
    {24, "Null reference"},
    {25, "Not found"},
    {26, "File not found"},
    {27, "Invalid file format"},
    {28, "Directory not found"},
    {29, "Invalid directory"},
    {30, "Aborted"},
    {31, "End of file"},
    {32, "Out of memory"},
    {33, "Unauthorized"},
    {40, "Compile error"},
    {41, "Runtime error"},
    {42, "Undefined function"},
    {43, "Too many arguments"},
    {44, "Invalid arguments"},
    {45, "Not a function"},
    {60, "Out of range"},
    {61, "Divide by zero"},
    {62, "Exponent error"},
    {63, "NaN"},
    {64, "Units mismatch"},
    {65, "Type mismatch"},
    {80, "Failed to connect"},
    {81, "Not connected"},
    {82, "Connection closed"},
    {83, nullptr},
    {84, "Port is busy"},
    {85, "Address not found"},
    {100, "Invalid parameter"},
    {101, "Invalid argument"},
    {102, "Readonly parameter"},
    {110, "Invalid NVDB path syntax"},
    {301, "File record is corrupt"},
    {302, "File checksum failed"},
    {303, "File record is invalid"},
    {304, "File is incomplete"},
    {310, "Too many retries"},
    {311, "Cancelled by client"},
    {312, "Synchronization error"},
    {313, "Unsupported request"},
    {314, "Transfer complete"},
    {320, "Memory erase failed"},
    {321, "Memory write failed"},
    {322, "Flash checksum mismatch"},
};

constexpr int kStatusRowCount = sizeof(kStatusRows) / sizeof(kStatusRows[0]);
static_assert(kStatusRowCount == 55, "the status table has 55 rows");

} // namespace

const char* errorText(int code)
{
    int lo = 0;
    int hi = kStatusRowCount - 1;
    // Bisection keeps the first row whose code is not below the request inside lo..hi; for 7 it
    // stops on the row for 20.
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (kStatusRows[mid].code < code)
            lo = mid + 1;
        else
            hi = mid;
    }
    // A request past 322 ends on the last row and one below 0 on the first; neither matches, so
    // both give null.
    return kStatusRows[lo].code == code ? kStatusRows[lo].text : nullptr;
}

} // namespace kest
