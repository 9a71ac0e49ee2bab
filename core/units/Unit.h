#pragma once
// Physical units of vector values: up to four factors, each an SI prefix, a
// base unit and a small integer exponent, written in brackets ([km*s^-2]).
// Products, quotients and powers come back as a ScaledUnit: the normalised
// unit and a power of ten that the caller folds into the magnitude.
// Plain value records; nothing here allocates, locks or throws.

#include <cstdint>

namespace kest {

class Stream;
class Text_Stream;
struct ScaledUnit;

struct Unit {
    // A factor stands for 10^(-3 * prefix * exponent) * base^exponent.
    struct Factor {
        int8_t prefix;   // -8..8, a power of 1000 with inverted sign: 1 is milli, -1 kilo
        uint8_t base;    // 1..14 (BaseA .. BaseW); 0 marks an empty factor
        int8_t exponent; // -8..7, never 0 in a used factor
    };

    enum Base : uint8_t {
        BaseNone = 0,
        BaseA = 1,
        BaseDC = 2, // "dC"
        BaseC = 3,
        BaseF = 4,
        BaseG = 5, // gram: the kilogram is prefix -1 on it
        BaseHz = 6,
        BaseJ = 7,
        BaseM = 8,
        BaseN = 9,
        BaseO = 10,
        BasePercent = 11,
        BaseS = 12,
        BaseV = 13,
        BaseW = 14,
    };

    static constexpr int kMaxFactors = 4;
    static constexpr int kMaxWorkFactors = 8; // a product of two units
    static constexpr int kMinPrefix = -8, kMaxPrefix = 8;
    static constexpr int kMinExponent = -8, kMaxExponent = 7;
    static constexpr int kMaxText = 29; // "[", 4 x 6 characters, 3 x "*", "]"

    // Used factors first; the first one with base 0 ends the list and every
    // later one is all zero. The empty unit is dimensionless.
    Factor factors[kMaxFactors] = {};

    int count() const; // factors before the first empty one
    bool isEmpty() const { return factors[0].base == BaseNone; }

    // Parses a bracketed unit text of the given length (no terminator
    // needed). On false, out is left untouched.
    static bool parse(const char* text, int length, Unit& out);
    // Writes the text and a NUL into out (at least kMaxText + 1 bytes);
    // returns the number of characters without the NUL.
    int format(char* out) const;
    void print(Text_Stream& out) const;

    // Binary form: a count byte, then prefix, base and exponent per factor.
    void write(Stream& out) const;
    // A malformed unit (a field out of range) gives the empty unit and marks
    // the stream failed, so that the reader does not go on out of step.
    static Unit read(Stream& in);

    // Two factors as a unit, the lower base first (an empty factor last).
    static Unit fromFactors(Factor f1, Factor f2);

    bool operator==(const Unit& b) const;
    bool operator>(const Unit& b) const; // a total order for sorting values

    // Same dimension after recomposition into derived units (prefixes do not
    // matter): [V] and [A^-1*W] are, [Hz] and [s^-1] are not.
    static bool isCompatible(const Unit& a, const Unit& b);
    // Brings two compatible units to the same factors; afterwards, for each
    // operand, magnitude x 10^power is its magnitude in the common unit.
    // False (and nothing changed) when they are not compatible.
    static bool reconcile(Unit& a, int32_t& powerA, Unit& b, int32_t& powerB);
    static bool reconcile(ScaledUnit& a, ScaledUnit& b);

    // The same factors without prefixes and the power of ten they stood for.
    ScaledUnit toBase() const;

    // Normalised product, quotient and power. A result that needs more than
    // four factors, or an exponent outside -8..7, is refused: multiply and
    // divide flag it (ScaledUnit::outOfRange), power returns false and
    // leaves out untouched (also for n outside -8..7).
    static ScaledUnit multiply(const Unit& a, const Unit& b);
    static ScaledUnit divide(const Unit& a, const Unit& b);
    static bool power(const Unit& a, int n, ScaledUnit& out);

    // Normalises the factors of unit together with the power of ten p:
    // derived units recomposed, p placed into prefixes as far as they allow.
    static ScaledUnit normalizeFactors(const Unit& unit, int32_t p);
    // The normalisation shared by the operations above, on up to eight
    // factors (more, or a bad factor, gives an outOfRange result).
    static ScaledUnit normalize(const Factor* factors, int count, int32_t p);
};

// 10^power x unit.
struct ScaledUnit {
    Unit unit;
    int32_t power = 0;
    // The normalised result did not fit a unit (more than four factors or an
    // exponent outside -8..7); unit is then empty and power 0.
    bool outOfRange = false;
};

} // namespace kest
