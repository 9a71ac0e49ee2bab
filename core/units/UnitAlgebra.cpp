// Unit algebra: normalisation of products, quotients and powers, the
// decomposition test, prefix placement, recomposition into derived units,
// and the compatibility and reconciliation built on recomposition.
//
// Work is done on small fixed lists with int fields, so that exponents and
// powers of ten may pass through values a stored factor cannot hold; only
// a final result has to fit the record.

#include "core/units/Unit.h"

#include "core/units/UnitTables.h"

#include <cstdint>

namespace kest {

using units::DefinitionRow;
using units::kDecompositionRow;
using units::kDefinitionCount;
using units::kDefinitions;
using units::kFirstRowByCount;

namespace {

struct WorkFactor {
    int prefix;
    int base;
    int exponent;
};

// After sorting and merging a list holds each of the 14 bases at most once;
// before merging, four defining factors or one derived factor may be added.
constexpr int kWorkCapacity = 20;
// Recomposition ends by itself (every row consumes what it matches); the
// bound only makes sure of it.
constexpr int kMaxRecomposeRounds = 32;
// Decomposition reaches the six dimensions in at most three rounds.
constexpr int kMaxDecomposeRounds = 8;

struct WorkList {
    WorkFactor f[kWorkCapacity];
    int n = 0;

    bool push(int prefix, int base, int exponent)
    {
        if (n == kWorkCapacity)
            return false;
        f[n++] = WorkFactor{prefix, base, exponent};
        return true;
    }
};

WorkList fromUnit(const Unit& u)
{
    WorkList w;
    for (int i = 0; i < Unit::kMaxFactors && u.factors[i].base != Unit::BaseNone; ++i)
        w.push(u.factors[i].prefix, u.factors[i].base, u.factors[i].exponent);
    return w;
}

// The power of ten a prefix stands for on a factor with this exponent.
int64_t prefixPower(int prefix, int exponent) { return -3 * int64_t(prefix) * exponent; }

void sortByBase(WorkList& w)
{
    for (int i = 1; i < w.n; ++i) {
        const WorkFactor x = w.f[i];
        int j = i;
        for (; j > 0 && w.f[j - 1].base > x.base; --j)
            w.f[j] = w.f[j - 1];
        w.f[j] = x;
    }
}

// Merges adjacent factors of one base. Equal prefixes stay; different ones
// are both folded into p. A factor whose exponent becomes 0 goes.
void mergeAdjacent(WorkList& w, int64_t& p)
{
    int out = 0;
    for (int i = 0; i < w.n; ++i) {
        const WorkFactor x = w.f[i];
        if (out > 0 && w.f[out - 1].base == x.base) {
            WorkFactor& y = w.f[out - 1];
            if (y.prefix != x.prefix) {
                p += prefixPower(y.prefix, y.exponent) + prefixPower(x.prefix, x.exponent);
                y.prefix = 0;
            }
            y.exponent += x.exponent;
            if (y.exponent == 0)
                --out;
        } else {
            w.f[out++] = x;
        }
    }
    w.n = out;
}

void sortAndMerge(WorkList& w, int64_t& p)
{
    sortByBase(w);
    mergeAdjacent(w, p);
}

// "Hz" becomes "s" with prefix and exponent negated (kHz is ms^-1).
void hertzToSeconds(WorkList& w)
{
    for (int i = 0; i < w.n; ++i) {
        if (w.f[i].base == Unit::BaseHz) {
            w.f[i].base = Unit::BaseS;
            w.f[i].prefix = -w.f[i].prefix;
            w.f[i].exponent = -w.f[i].exponent;
        }
    }
}

int absInt(int x) { return x < 0 ? -x : x; }

// One pass of prefix placement: factors by exponent from 7 down to -8, in
// list order within one exponent. The first mode leaves prefixed factors
// alone; the second folds a factor's prefix into p before placing. Returns
// whether any prefix was placed.
bool placeOnce(WorkList& w, int64_t& p, bool refold)
{
    bool placed = false;
    for (int e = Unit::kMaxExponent; e >= Unit::kMinExponent; --e) {
        if (e == 0)
            continue;
        const int64_t step = 3 * int64_t(absInt(e));
        for (int i = 0; i < w.n; ++i) {
            WorkFactor& f = w.f[i];
            if (f.exponent != e)
                continue;
            if (!refold && f.prefix != 0)
                continue;
            if (refold) {
                p += prefixPower(f.prefix, e);
                f.prefix = 0;
            }
            // Rounding toward minus infinity for negative p (p - 2) keeps
            // the magnitude at 1 or more: 0.01 m is 10 mm, not 0.01 m.
            const int64_t t = p >= 0 ? p : p - 2;
            int64_t a = step * (t / step);
            if (a == 0)
                break; // p is too small for this exponent; try the next
            int64_t prefix = a / (-3 * int64_t(e));
            if (prefix < Unit::kMinPrefix)
                prefix = Unit::kMinPrefix;
            if (prefix > Unit::kMaxPrefix)
                prefix = Unit::kMaxPrefix;
            a = -3 * int64_t(e) * prefix;
            p -= a;
            f.prefix = int(prefix);
            placed = true;
        }
    }
    return placed;
}

void placePrefixes(WorkList& w, int64_t& p)
{
    if (!placeOnce(w, p, false))
        placeOnce(w, p, true);
}

// Does the unit hold the defining factor d: same base, same sign and at
// least its magnitude (prefixes aside)?
bool holds(const WorkList& w, const Unit::Factor& d)
{
    for (int i = 0; i < w.n; ++i) {
        const WorkFactor& f = w.f[i];
        if (f.base != d.base)
            continue;
        if (d.exponent > 0 ? (f.exponent >= d.exponent) : (f.exponent <= d.exponent))
            return true;
    }
    return false;
}

int findRow(const WorkList& w)
{
    const int start = kFirstRowByCount[w.n < 4 ? w.n : 4];
    for (int r = start; r < kDefinitionCount; ++r) {
        const DefinitionRow& row = kDefinitions[r];
        bool all = true;
        for (int i = 0; i < row.count && all; ++i)
            all = holds(w, row.defining[i]);
        if (all)
            return r;
    }
    return -1;
}

// Rewrites the factors into derived units as far as the definition table
// allows: [N*m] is [J], [A^-1*W] is [V]. p collects the prefixes that
// recomposition folds away and places what it can back into prefixes.
// Unlike a stored unit the list may hold more than four factors.
void recompose(WorkList& w, int64_t& p)
{
    for (int round = 0; round < kMaxRecomposeRounds; ++round) {
        sortAndMerge(w, p);
        if (w.n == 0)
            return;
        const int r = findRow(w);
        if (r < 0)
            return;
        const DefinitionRow& row = kDefinitions[r];
        for (int i = 0; i < row.count; ++i)
            w.push(row.defining[i].prefix, row.defining[i].base, -row.defining[i].exponent);
        sortAndMerge(w, p);
        if (row.derived.base != Unit::BaseNone) {
            w.push(row.derived.prefix, row.derived.base, row.derived.exponent);
            sortAndMerge(w, p);
            if (p != 0)
                placePrefixes(w, p);
        }
    }
}

// The decomposition test: do the factors cancel completely once every
// derived unit is broken down to "A", "dC", "g", "Hz", "m" and "%"? Then
// the product is a plain power of ten ([mV]/[V], [kHz]*[ms], [J]/[N*m]),
// which is returned in p. A list that outgrows eight factors abandons
// the test.
bool cancelsOut(const WorkList& factors, int64_t& p)
{
    WorkList w = factors;
    for (int round = 0; round < kMaxDecomposeRounds; ++round) {
        WorkList next;
        bool decomposed = false;
        for (int i = 0; i < w.n; ++i) {
            const WorkFactor& f = w.f[i];
            const int r = kDecompositionRow[f.base];
            if (r >= 0) {
                const DefinitionRow& row = kDefinitions[r];
                if (next.n + row.count > 7)
                    return false;
                p += prefixPower(f.prefix, f.exponent);
                for (int k = 0; k < row.count; ++k)
                    next.push(row.defining[k].prefix, row.defining[k].base, row.defining[k].exponent * f.exponent);
                decomposed = true;
            } else {
                if (next.n + 1 > Unit::kMaxWorkFactors)
                    return false;
                next.push(f.prefix, f.base, f.exponent);
            }
        }
        w = next;
        if (!decomposed)
            break;
    }
    hertzToSeconds(w);
    sortAndMerge(w, p);
    return w.n == 0;
}

ScaledUnit refused()
{
    ScaledUnit r;
    r.outOfRange = true;
    return r;
}

// A finished list as a unit record, when it fits one.
bool toUnit(const WorkList& w, Unit& u)
{
    if (w.n > Unit::kMaxFactors)
        return false;
    Unit r;
    for (int i = 0; i < w.n; ++i) {
        const WorkFactor& f = w.f[i];
        if (f.exponent < Unit::kMinExponent || f.exponent > Unit::kMaxExponent)
            return false;
        r.factors[i] = Unit::Factor{int8_t(f.prefix), uint8_t(f.base), int8_t(f.exponent)};
    }
    u = r;
    return true;
}

bool fitsPower(int64_t p) { return p >= INT32_MIN && p <= INT32_MAX; }

bool sameShape(const WorkList& a, const WorkList& b)
{
    if (a.n != b.n)
        return false;
    for (int i = 0; i < a.n; ++i) {
        if (a.f[i].base != b.f[i].base || a.f[i].exponent != b.f[i].exponent)
            return false;
    }
    return true;
}

bool sameShape(const Unit& a, const Unit& b)
{
    for (int i = 0; i < Unit::kMaxFactors; ++i) {
        if (a.factors[i].base != b.factors[i].base || a.factors[i].exponent != b.factors[i].exponent)
            return false;
    }
    return true;
}

bool samePrefixes(const Unit& a, const Unit& b)
{
    for (int i = 0; i < Unit::kMaxFactors; ++i) {
        if (a.factors[i].prefix != b.factors[i].prefix)
            return false;
    }
    return true;
}

// Folds every prefix into the power: [km] at power 0 is [m] at power 3.
void foldPrefixes(Unit& u, int32_t& power)
{
    const ScaledUnit b = u.toBase();
    u = b.unit;
    power += b.power;
}

} // namespace

ScaledUnit Unit::normalize(const Factor* factors, int count, int32_t power)
{
    if (count < 0 || count > kMaxWorkFactors || (count > 0 && factors == nullptr))
        return refused();
    WorkList f;
    for (int i = 0; i < count; ++i) {
        const Factor& x = factors[i];
        if (x.base > BaseW || x.prefix < kMinPrefix || x.prefix > kMaxPrefix)
            return refused();
        // Empty factors and x^0 stand for 1.
        if (x.base != BaseNone && x.exponent != 0)
            f.push(x.prefix, x.base, x.exponent);
    }

    int64_t p = power;
    int64_t cancelled = power;
    if (cancelsOut(f, cancelled)) {
        if (!fitsPower(cancelled))
            return refused();
        ScaledUnit r;
        r.power = int32_t(cancelled);
        return r;
    }

    hertzToSeconds(f);
    sortAndMerge(f, p);
    if (p != 0)
        placePrefixes(f, p);
    recompose(f, p);

    ScaledUnit r;
    // More than four factors cannot be held, and dropping any would give a
    // wrong unit: refuse, never truncate.
    if (!toUnit(f, r.unit) || !fitsPower(p))
        return refused();
    r.power = int32_t(p);
    Factor& only = r.unit.factors[0];
    if (r.unit.count() == 1 && only.base == BaseS && only.exponent == -1) {
        only.base = BaseHz; // ms^-1 is kHz
        only.exponent = 1;
        only.prefix = int8_t(-only.prefix);
    }
    return r;
}

ScaledUnit Unit::normalizeFactors(const Unit& unit, int32_t p) { return normalize(unit.factors, unit.count(), p); }

ScaledUnit Unit::multiply(const Unit& a, const Unit& b)
{
    Factor f[kMaxWorkFactors];
    int n = 0;
    for (int i = 0; i < a.count(); ++i)
        f[n++] = a.factors[i];
    for (int i = 0; i < b.count(); ++i)
        f[n++] = b.factors[i];
    return normalize(f, n, 0);
}

ScaledUnit Unit::divide(const Unit& a, const Unit& b)
{
    Factor f[kMaxWorkFactors];
    int n = 0;
    for (int i = 0; i < a.count(); ++i)
        f[n++] = a.factors[i];
    for (int i = 0; i < b.count(); ++i) {
        f[n] = b.factors[i];
        f[n].exponent = int8_t(-f[n].exponent); // -8 gives 8: an int8_t holds it
        ++n;
    }
    return normalize(f, n, 0);
}

bool Unit::power(const Unit& a, int n, ScaledUnit& out)
{
    if (n < kMinExponent || n > kMaxExponent)
        return false;
    Factor f[kMaxFactors];
    const int count = a.count();
    int64_t p0 = 0;
    for (int i = 0; i < count; ++i) {
        const int e = a.factors[i].exponent * n;
        if (e < kMinExponent || e > kMaxExponent)
            return false;
        p0 += prefixPower(a.factors[i].prefix, a.factors[i].exponent);
        f[i] = Factor{0, a.factors[i].base, int8_t(e)};
    }
    const int64_t p = p0 * n;
    if (!fitsPower(p))
        return false;
    const ScaledUnit r = normalize(f, count, int32_t(p));
    if (r.outOfRange)
        return false;
    out = r;
    return true;
}

bool Unit::isCompatible(const Unit& a, const Unit& b)
{
    if (sameShape(a, b))
        return true;
    WorkList wa = fromUnit(a);
    WorkList wb = fromUnit(b);
    int64_t pa = 0;
    int64_t pb = 0;
    recompose(wa, pa);
    recompose(wb, pb);
    return sameShape(wa, wb);
}

bool Unit::reconcile(Unit& a, int32_t& powerA, Unit& b, int32_t& powerB)
{
    if (sameShape(a, b)) {
        if (!samePrefixes(a, b)) {
            foldPrefixes(a, powerA);
            foldPrefixes(b, powerB);
        }
        return true;
    }
    WorkList wa = fromUnit(a);
    WorkList wb = fromUnit(b);
    int64_t pa = 0;
    int64_t pb = 0;
    recompose(wa, pa);
    recompose(wb, pb);
    Unit ua;
    Unit ub;
    // A common form that does not fit a unit record cannot be handed back.
    if (!sameShape(wa, wb) || !toUnit(wa, ua) || !toUnit(wb, ub))
        return false;
    const int64_t na = powerA + pa;
    const int64_t nb = powerB + pb;
    if (!fitsPower(na) || !fitsPower(nb))
        return false;
    a = ua;
    b = ub;
    powerA = int32_t(na);
    powerB = int32_t(nb);
    if (!samePrefixes(a, b)) {
        foldPrefixes(a, powerA);
        foldPrefixes(b, powerB);
    }
    return true;
}

bool Unit::reconcile(ScaledUnit& a, ScaledUnit& b) { return reconcile(a.unit, a.power, b.unit, b.power); }

} // namespace kest
