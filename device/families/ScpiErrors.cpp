#include "device/families/ScpiErrors.h"

namespace {

struct ScpiError {
    int number;
    const char* text;
};

constexpr ScpiError kErrors[] = {
    {201, "SYSTem:REMote must be ON"},
    {202, "Valid only when operating normally"},
    {203, "Valid only in Standby"},
    {-350, "Queue overflow"},
    {-310, "System error"},
    {-300, "Device-specific error"},
    {-231, "Data questionable"},
    {-230, "Data corrupt or stale"},
    {-224, "Illegal parameter value"},
    {-223, "Too much data"},
    {-222, "Data out of range"},
    {-221, "Settings conflict"},
    {-200, "Execution error"},
    {-180, "Macro error"},
    {-178, "Expression data not allowed"},
    {-171, "Invalid expression"},
    {-170, "Expression error"},
    {-168, "Block data not allowed"},
    {-161, "Invalid block data"},
    {-160, "Block data error"},
    {-158, "String data not allowed"},
    {-151, "Invalid string data"},
    {-150, "String data error"},
    {-148, "Character data not allowed"},
    {-144, "Character data too long"},
    {-141, "Invalid character data"},
    {-138, "Suffix not allowed"},
    {-134, "Suffix too long"},
    {-131, "Invalid suffix"},
    {-128, "Numeric data not allowed"},
    {-124, "Too many digits"},
    {-123, "Exponent too large"},
    {-121, "Invalid character in number"},
    {-113, "Undefined header"},
    {-112, "Program mnemonic too long"},
    {-109, "Missing parameter"},
    {-108, "Parameter not allowed"},
    {-104, "Data type error"},
    {-103, "Invalid separator"},
    {-102, "Syntax error"},
    {-101, "Invalid character"},
    {-100, "Command error"},
};

} // namespace

const char* scpiErrorText(int number)
{
    for (const ScpiError& error : kErrors) {
        if (error.number == number)
            return error.text;
    }
    return "Unknown error";
}
