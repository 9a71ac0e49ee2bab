// Unit records: text form, binary form, equality, ordering and the simple
// constructors. The algebra (normalisation, recomposition) is in
// UnitAlgebra.cpp.

#include "core/units/Unit.h"

#include "core/io/Stream.h"
#include "core/io/Text_Stream.h"
#include "core/units/UnitTables.h"

namespace kest {

using units::kBaseTexts;
using units::kPrefixLetters;

namespace {

// The prefix value of a letter; false when it is not one of the sixteen.
bool prefixOf(char c, int& prefix)
{
    for (int i = 0; i < 17; ++i) {
        if (kPrefixLetters[i] != '\0' && kPrefixLetters[i] == c) {
            prefix = i + Unit::kMinPrefix;
            return true;
        }
    }
    return false;
}

// The first base (in table order) whose text starts at text[pos]; 0 if none.
int baseAt(const char* text, int length, int pos, int& textLength)
{
    for (int b = 1; b <= 14; ++b) {
        const char* t = kBaseTexts[b];
        int n = 0;
        while (t[n] != '\0' && pos + n < length && text[pos + n] == t[n])
            ++n;
        if (t[n] == '\0') {
            textLength = n;
            return b;
        }
    }
    return 0;
}

bool isSeparator(char c) { return c == '*' || c == '/'; }

void sortByBase(Unit::Factor* f, int n)
{
    // Insertion sort: stable, and n is at most 5.
    for (int i = 1; i < n; ++i) {
        const Unit::Factor x = f[i];
        int j = i;
        for (; j > 0 && f[j - 1].base > x.base; --j)
            f[j] = f[j - 1];
        f[j] = x;
    }
}

} // namespace

int Unit::count() const
{
    int n = 0;
    while (n < kMaxFactors && factors[n].base != BaseNone)
        ++n;
    return n;
}

bool Unit::parse(const char* text, int length, Unit& out)
{
    if (text == nullptr || length < 2 || text[0] != '[')
        return false;

    // One slot beyond four: a fifth factor may still vanish by merging with
    // the next one; only what remains at the end must fit.
    Factor f[kMaxFactors + 1] = {};
    int n = 0;
    bool lastMergeable = false; // f[n - 1] is the factor read just before
    int sign = 1;
    int pos = 1;

    while (pos < length) {
        // One factor: an optional prefix letter, a base text, an exponent.
        int prefix = 0;
        int base = 0;
        int baseLength = 0;
        const char next = pos + 1 < length ? text[pos + 1] : ']';
        if (!isSeparator(next) && next != ']' && next != '^' && prefixOf(text[pos], prefix)) {
            base = baseAt(text, length, pos + 1, baseLength);
            if (base != 0)
                ++baseLength; // the prefix letter
        }
        if (base == 0) {
            prefix = 0;
            base = baseAt(text, length, pos, baseLength);
        }
        if (base == 0)
            break; // no factor here: the text must end at this position
        pos += baseLength;

        int exponent = 1;
        if (pos < length && text[pos] == '^') {
            ++pos;
            bool negative = false;
            if (pos < length && text[pos] == '-') {
                negative = true;
                ++pos;
            }
            if (pos >= length || text[pos] < '1' || text[pos] > '8')
                return false;
            exponent = text[pos] - '0';
            if (negative)
                exponent = -exponent;
            ++pos;
            if (exponent > kMaxExponent)
                return false; // ^8 as written, whatever the sign in force
        }
        exponent *= sign;
        if (exponent < kMinExponent || exponent > kMaxExponent)
            return false;

        if (lastMergeable && f[n - 1].base == base) {
            // Adjacent factors of one base merge. Only equal prefixes can
            // share one factor ([km*km] is [km^2]); [km*m] has no exact form.
            if (f[n - 1].prefix != prefix)
                return false;
            const int sum = f[n - 1].exponent + exponent;
            if (sum < kMinExponent || sum > kMaxExponent)
                return false;
            if (sum == 0) {
                --n; // [m/m] is []
                lastMergeable = false;
            } else {
                f[n - 1].exponent = int8_t(sum);
            }
        } else {
            if (n == kMaxFactors + 1)
                return false; // the fifth factor stays
            f[n++] = Factor{int8_t(prefix), uint8_t(base), int8_t(exponent)};
            lastMergeable = true;
        }

        if (pos >= length)
            return false;
        const char c = text[pos];
        if (c == ']')
            break;
        if (!isSeparator(c))
            return false;
        if (c == '/')
            sign = -sign;
        ++pos;
    }

    // Valid only when reading stopped at a closing bracket that ends the text.
    if (pos != length - 1 || text[pos] != ']' || n > kMaxFactors)
        return false;
    sortByBase(f, n);
    Unit u;
    for (int i = 0; i < n; ++i)
        u.factors[i] = f[i];
    out = u;
    return true;
}

int Unit::format(char* out) const
{
    int n = 0;
    out[n++] = '[';
    for (int i = 0; i < kMaxFactors; ++i) {
        const Factor& f = factors[i];
        if (f.base == BaseNone || f.base > BaseW)
            break;
        if (i > 0)
            out[n++] = '*';
        if (f.prefix != 0 && f.prefix >= kMinPrefix && f.prefix <= kMaxPrefix)
            out[n++] = kPrefixLetters[f.prefix - kMinPrefix];
        for (const char* t = kBaseTexts[f.base]; *t != '\0'; ++t)
            out[n++] = *t;
        if (f.exponent != 1) {
            out[n++] = '^';
            int e = f.exponent;
            if (e < 0) {
                out[n++] = '-';
                e = -e;
            }
            // Stored exponents are single digits; anything else shows as '?'
            // rather than overrunning the 30 bytes.
            out[n++] = e <= 9 ? char('0' + e) : '?';
        }
    }
    out[n++] = ']';
    out[n] = '\0';
    return n;
}

void Unit::print(Text_Stream& out) const
{
    char text[kMaxText + 1];
    const int n = format(text);
    out.write(text, n, true);
}

void Unit::write(Stream& out) const
{
    const int n = count();
    out << uint8_t(n);
    for (int i = 0; i < n; ++i)
        out << factors[i].prefix << factors[i].base << factors[i].exponent;
}

Unit Unit::read(Stream& in)
{
    const Unit empty;
    uint8_t n = 0;
    in >> n;
    if (!in.isGood())
        return empty;
    if (n > kMaxFactors) {
        in.setFailed();
        return empty;
    }
    Factor f[kMaxFactors] = {};
    bool hasEmpty = false;
    for (int i = 0; i < n; ++i) {
        int8_t prefix = 0;
        uint8_t base = 0;
        int8_t exponent = 0;
        in >> prefix;
        if (!in.isGood())
            return empty;
        if (prefix < kMinPrefix || prefix > kMaxPrefix) {
            in.setFailed();
            return empty;
        }
        in >> base;
        if (!in.isGood())
            return empty;
        if (base > BaseW) {
            in.setFailed();
            return empty;
        }
        in >> exponent;
        if (!in.isGood())
            return empty;
        if (exponent < kMinExponent || exponent > kMaxExponent) {
            in.setFailed();
            return empty;
        }
        // Kept in the order read: the stable sort below then gives back
        // exactly the unit that was written, equal bases included.
        f[i] = Factor{prefix, base, exponent};
        hasEmpty = hasEmpty || base == BaseNone;
    }
    // An empty factor among the counted ones sorts first and so empties the
    // whole unit; say so plainly rather than keep factors nobody sees.
    if (hasEmpty)
        return empty;
    sortByBase(f, n);
    // x^0 is 1 whatever its prefix: such a factor adds nothing, and a used
    // factor never has exponent 0.
    Unit u;
    int k = 0;
    for (int i = 0; i < n; ++i) {
        if (f[i].exponent != 0)
            u.factors[k++] = f[i];
    }
    return u;
}

Unit Unit::fromFactors(Factor f1, Factor f2)
{
    Unit u;
    if (f1.base == BaseNone || (f2.base != BaseNone && f2.base < f1.base)) {
        const Factor t = f1;
        f1 = f2;
        f2 = t;
    }
    if (f1.base == BaseNone)
        return u;
    u.factors[0] = f1;
    if (f2.base != BaseNone)
        u.factors[1] = f2;
    return u;
}

bool Unit::operator==(const Unit& b) const
{
    for (int i = 0; i < kMaxFactors; ++i) {
        const Factor& x = factors[i];
        const Factor& y = b.factors[i];
        if (x.base != y.base || x.exponent != y.exponent || x.prefix != y.prefix)
            return false;
        if (x.base == BaseNone)
            return true;
    }
    return true;
}

bool Unit::operator>(const Unit& b) const
{
    for (int i = 0; i < kMaxFactors; ++i) {
        const Factor& x = factors[i];
        const Factor& y = b.factors[i];
        if (x.base != y.base)
            return x.base > y.base;
        if (x.base == BaseNone)
            return false;
        if (x.exponent != y.exponent)
            return x.exponent > y.exponent;
        // The smaller prefix value is the larger multiplier.
        if (x.prefix != y.prefix)
            return x.prefix < y.prefix;
    }
    return false;
}

ScaledUnit Unit::toBase() const
{
    ScaledUnit r;
    r.unit = *this;
    for (int i = 0; i < kMaxFactors; ++i) {
        Factor& f = r.unit.factors[i];
        r.power += -3 * f.prefix * f.exponent;
        f.prefix = 0;
    }
    return r;
}

} // namespace kest
