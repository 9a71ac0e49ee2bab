#pragma once
// The fixed tables behind kest::Unit: prefix letters, base-unit texts and the
// unit definition table that decomposes derived units and recomposes them.
// Internal to the unit code.

#include "core/units/Unit.h"

namespace kest::units {

// Prefix letters by prefix value + 8 (value 0 has none).
inline constexpr char kPrefixLetters[17] = {'Y', 'Z', 'E', 'P', 'T', 'G', 'M', 'k', '\0',
                                            'm', 'u', 'n', 'p', 'f', 'a', 'z', 'y'};

// Base-unit texts by base index; index 0 is the empty text.
inline constexpr const char* kBaseTexts[15] = {"",  "A", "dC", "C", "F", "g", "Hz", "J",
                                               "m", "N", "O",  "%", "s", "V", "W"};

struct DefinitionRow {
    Unit::Factor derived; // base 0: the row cancels to no unit
    int count;
    Unit::Factor defining[4];
};

constexpr int8_t kKilo = -1;

// Ordered by the number of defining factors, most first, so that a search
// may start at the first row that can fit the unit (kFirstRowByCount).
inline constexpr DefinitionRow kDefinitions[15] = {
    /* 0 */ {{0, Unit::BaseV, 1},
             4,
             {{0, Unit::BaseA, -1}, {kKilo, Unit::BaseG, 1}, {0, Unit::BaseM, 2}, {0, Unit::BaseS, -3}}},
    // The SI farad: A^2 s^4 kg^-1 m^-2.
    /* 1 */
    {{0, Unit::BaseF, 1},
     4,
     {{0, Unit::BaseA, 2}, {kKilo, Unit::BaseG, -1}, {0, Unit::BaseM, -2}, {0, Unit::BaseS, 4}}},
    /* 2 */ {{0, Unit::BaseJ, 1}, 3, {{kKilo, Unit::BaseG, 1}, {0, Unit::BaseM, 2}, {0, Unit::BaseS, -2}}},
    /* 3 */ {{0, Unit::BaseW, 1}, 3, {{kKilo, Unit::BaseG, 1}, {0, Unit::BaseM, 2}, {0, Unit::BaseS, -3}}},
    /* 4 */ {{0, Unit::BaseN, 1}, 3, {{kKilo, Unit::BaseG, 1}, {0, Unit::BaseM, 1}, {0, Unit::BaseS, -2}}},
    /* 5 */ {{0, Unit::BaseN, 1}, 2, {{0, Unit::BaseJ, 1}, {0, Unit::BaseM, -1}}},
    /* 6 */ {{0, Unit::BaseW, 1}, 2, {{0, Unit::BaseJ, 1}, {0, Unit::BaseS, -1}}},
    /* 7 */ {{0, Unit::BaseC, 1}, 2, {{0, Unit::BaseA, 1}, {0, Unit::BaseS, 1}}},
    /* 8 */ {{0, Unit::BaseJ, 1}, 2, {{0, Unit::BaseM, 1}, {0, Unit::BaseN, 1}}},
    /* 9 */ {{0, Unit::BaseV, 1}, 2, {{0, Unit::BaseA, -1}, {0, Unit::BaseW, 1}}},
    /* 10 */ {{0, Unit::BaseF, 1}, 2, {{0, Unit::BaseC, 1}, {0, Unit::BaseV, -1}}},
    /* 11 */ {{0, Unit::BaseO, 1}, 2, {{0, Unit::BaseA, -1}, {0, Unit::BaseV, 1}}},
    /* 12 */ {{0, Unit::BaseNone, 0}, 2, {{0, Unit::BaseHz, 1}, {0, Unit::BaseS, 1}}},
    /* 13 */ {{0, Unit::BaseNone, 0}, 2, {{0, Unit::BaseHz, -1}, {0, Unit::BaseS, -1}}},
    /* 14 */ {{0, Unit::BaseS, 1}, 1, {{0, Unit::BaseHz, -1}}},
};
constexpr int kDefinitionCount = 15;

// The first row worth trying for a unit of n factors (n = 0..4; more than
// four start at row 0 too). kDefinitionCount: none.
inline constexpr int kFirstRowByCount[5] = {kDefinitionCount, 14, 5, 2, 0};

// The row that decomposes each base unit; -1 for the bases that stay
// ("A", "dC", "g", "Hz", "m", "%": the dimensions of the decomposed form).
inline constexpr int kDecompositionRow[15] = {
    -1, // none
    -1, // A
    -1, // dC
    7,  // C
    1,  // F
    -1, // g
    -1, // Hz
    2,  // J
    -1, // m
    4,  // N
    11, // O
    -1, // %
    14, // s
    0,  // V
    3,  // W
};

} // namespace kest::units
