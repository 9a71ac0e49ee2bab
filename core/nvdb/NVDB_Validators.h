#pragma once
// The settings store's validators, in the order in which they run; entry i
// owns bit i of every node's validator mask. Each takes (attribute value,
// candidate, current value) and returns the candidate, possibly adjusted, or
// the current value to refuse it.

#include "core/nvdb/NVDB.h"

namespace kest {

struct StandardValidator {
    const char* attribute;
    NVDB_Validator validator;
};

extern const StandardValidator kStandardValidators[11];

} // namespace kest
