// Invalid arguments and non-finite data: every export refuses what it cannot
// compute without writing anything, and computes the rest without trapping.
#include "WandermathTest.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>

using namespace wmtest;

namespace {

constexpr int kLen = 64; // elements of every array the tests hand over
constexpr int kTail = 8; // guard elements after them
constexpr double kGuard = -7.25e77;

// One export with its array arguments in order. Inputs are filled with data
// and must come back unchanged; outputs are filled with guard values.
struct Export {
    std::string name;
    std::vector<bool> isInput;
    bool hasCount;
    int inPlace; // the array a valid call changes in place, -1 for none
    // n, the count pointer (ignored without a count), the arrays, a mode value
    std::function<short(int, int*, double* const*, short)> call;
};

std::vector<Export> exports()
{
    auto estimator = [](std::string name, Estimator f) {
        return Export{name, {true, false, false}, true, -1, [f](int n, int* count, double* const* p, short) {
                          return f(n, count, 1.0, p[0], p[1], p[2]);
                      }};
    };
    return {
        estimator("AdevCalc", AdevCalc),
        estimator("MdevCalc", MdevCalc),
        estimator("TdevCalc", TdevCalc),
        estimator("MtieCalc", MtieCalc),
        // x is changed in place, so a refused call must leave it as it was.
        {"RemoveOffset",
         {true, true},
         false,
         1,
         [](int n, int*, double* const* p, short) { return RemoveOffset(n, p[0], p[1]); }},
        {"RemoveDrift",
         {true, true},
         false,
         1,
         [](int n, int*, double* const* p, short) { return RemoveDrift(n, p[0], p[1]); }},
        // The mode is applyCorrection: correctionNs (p[4]) is read only then.
        {"ConvertPTPProbeData",
         {true, true, true, true, true, false, false},
         false,
         -1,
         [](int n, int*, double* const* p, short mode) {
             return ConvertPTPProbeData(2, mode, n, p[0], p[1], p[2], p[3], p[4], p[5], p[6]);
         }},
        {"ConvertNTPProbeData",
         {true, true, true, true, true, true, true, true, false, false},
         false,
         -1,
         [](int n, int*, double* const* p, short) {
             return ConvertNTPProbeData(0, 2, n, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9]);
         }},
        {"ConvertCounterPhase",
         {true, true, false, false},
         false,
         -1,
         [](int n, int*, double* const* p, short mode) {
             return ConvertCounterPhase(2, 1, mode, 3, 1, 4.0, 1e7, n, p[0], p[1], p[2], p[3]);
         }},
    };
}

const Export& exportNamed(const std::string& name)
{
    static const std::vector<Export> all = exports();
    for (const Export& e : all)
        if (e.name == name)
            return e;
    throw std::runtime_error("no export " + name);
}

// The arrays of one call, each followed by guard values.
struct Arena {
    std::vector<std::vector<double>> arrays;
    std::vector<std::vector<double>> before;
    int count = 0;

    explicit Arena(const Export& e)
    {
        for (size_t a = 0; a < e.isInput.size(); ++a) {
            std::vector<double> v(kLen + kTail, kGuard);
            if (e.isInput[a])
                for (int i = 0; i < kLen; ++i)
                    v[i] = 1000.0 * a + i + 0.25 * (i % 3); // rising: distinct times
            arrays.push_back(v);
        }
        before = arrays;
    }

    std::vector<double*> pointers(int nullIndex)
    {
        std::vector<double*> p;
        for (size_t a = 0; a < arrays.size(); ++a)
            p.push_back(int(a) == nullIndex ? nullptr : arrays[a].data());
        return p;
    }

    bool unchanged() const
    {
        for (size_t a = 0; a < arrays.size(); ++a)
            if (std::memcmp(arrays[a].data(), before[a].data(), arrays[a].size() * sizeof(double)) != 0)
                return false;
        return true;
    }

    // Inputs are only read.
    bool inputsUnchanged(const Export& e) const
    {
        for (size_t a = 0; a < arrays.size(); ++a)
            if (e.isInput[a] && int(a) != e.inPlace &&
                std::memcmp(arrays[a].data(), before[a].data(), arrays[a].size() * sizeof(double)) != 0)
                return false;
        return true;
    }

    // Everything after the first `used` elements of every array is untouched.
    bool guardsIntact(int used) const
    {
        for (size_t a = 0; a < arrays.size(); ++a)
            for (size_t i = used; i < arrays[a].size(); ++i)
                if (std::memcmp(&arrays[a][i], &before[a][i], sizeof(double)) != 0)
                    return false;
        return true;
    }
};

struct BadCall {
    std::string exportName;
    std::string what;
    int n;
    int count;      // the count on input, for the estimators
    int nullIndex;  // the array passed as null, -1 for none
    bool nullCount; // the count pointer passed as null
    short mode;
};

std::vector<BadCall> badCalls()
{
    std::vector<BadCall> calls = {
        {"AdevCalc", "n 2", 2, 99, -1, false, 0},
        {"AdevCalc", "n 0", 0, 99, -1, false, 0},
        {"AdevCalc", "n negative", -5, 99, -1, false, 0},
        {"MdevCalc", "capacity below the octave list", 48, 4, -1, false, 0}, // needs 5
        {"TdevCalc", "capacity below the octave list", 12, 2, -1, false, 0}, // needs 3
        {"MdevCalc", "capacity 0", 3, 0, -1, false, 0},
        {"TdevCalc", "capacity negative", 64, -1, -1, false, 0},
        {"MtieCalc", "n 0", 0, 8, -1, false, 0},
        {"MtieCalc", "n negative", INT_MIN, 8, -1, false, 0},
        {"MtieCalc", "count 0", 64, 0, -1, false, 0},
        {"MtieCalc", "count negative", 50, -3, -1, false, 0},
        {"MtieCalc", "count INT_MIN", 50, INT_MIN, -1, false, 0},
        {"MtieCalc", "count 1, lowered to 0 for a power of two", 32, 1, -1, false, 0},
        {"MtieCalc", "count 1 with n 1", 1, 1, -1, false, 0},
        {"RemoveOffset", "n 0", 0, 0, -1, false, 0},
        {"RemoveDrift", "n negative", -1, 0, -1, false, 0},
        {"ConvertPTPProbeData", "n 0", 0, 0, -1, false, 1},
        {"ConvertNTPProbeData", "n negative", -2, 0, -1, false, 0},
        {"ConvertCounterPhase", "n 0", 0, 0, -1, false, 1},
    };
    // Every array argument as a null pointer, and the count pointer.
    for (const Export& e : exports()) {
        for (size_t a = 0; a < e.isInput.size(); ++a)
            calls.push_back({e.name, "array " + std::to_string(a) + " null", kLen, kLen, int(a), false, 1});
        if (e.hasCount)
            calls.push_back({e.name, "count pointer null", kLen, kLen, -1, true, 0});
    }
    return calls;
}

TEST(InvalidArguments, RefusedWithoutWrites)
{
    for (const BadCall& c : badCalls()) {
        SCOPED_TRACE(c.exportName + ": " + c.what);
        const Export& e = exportNamed(c.exportName);
        Arena arena(e);
        arena.count = c.count;
        const std::vector<double*> p = arena.pointers(c.nullIndex);
        const short rc = e.call(c.n, c.nullCount ? nullptr : &arena.count, p.data(), c.mode);
        EXPECT_EQ(rc, WANDERMATH_INVALID_ARGUMENT);
        if (e.hasCount && !c.nullCount) {
            EXPECT_EQ(arena.count, 0);
        }
        EXPECT_TRUE(arena.unchanged());
    }
}

// The same calls made valid: within the documented array sizes, and nothing
// written beyond them.
struct GoodCall {
    std::string exportName;
    int n;
    int count; // on input
    int used;  // elements each output may use
    short mode;
};

TEST(ValidArguments, StayInsideTheirArrays)
{
    const GoodCall calls[] = {
        {"AdevCalc", kLen, 0, (kLen - 1) / 2, 0},
        {"AdevCalc", 3, 0, 1, 0},
        {"MdevCalc", kLen, octaveCount(kLen), octaveCount(kLen), 0},
        {"TdevCalc", 47, octaveCount(47), octaveCount(47), 0},
        {"MtieCalc", kLen, mtieCount(kLen), mtieCount(kLen), 0},
        {"MtieCalc", 50, 40, 40, 0}, // more factors asked for than fit
        {"MtieCalc", 1, 2, 2, 0},
        {"RemoveOffset", kLen, 0, kLen, 0},
        {"RemoveDrift", 5, 0, 5, 0},
        {"ConvertPTPProbeData", kLen, 0, kLen, 1},
        {"ConvertNTPProbeData", 1, 0, 1, 0},
        {"ConvertCounterPhase", kLen, 0, kLen, 1},
        {"ConvertCounterPhase", 1, 0, 1, 0},
    };
    for (const GoodCall& c : calls) {
        SCOPED_TRACE(c.exportName + " n " + std::to_string(c.n));
        const Export& e = exportNamed(c.exportName);
        Arena arena(e);
        arena.count = c.count;
        const std::vector<double*> p = arena.pointers(-1);
        EXPECT_EQ(e.call(c.n, &arena.count, p.data(), c.mode), WANDERMATH_OK);
        EXPECT_TRUE(arena.guardsIntact(c.used));
        EXPECT_TRUE(arena.inputsUnchanged(e));
        if (e.hasCount) {
            EXPECT_GE(arena.count, 1);
            EXPECT_LE(arena.count, c.used);
        }
    }
}

// Without applyCorrection the correction array is not read: null is fine.
TEST(ValidArguments, PtpCorrectionReadOnlyWhenApplied)
{
    const Export& e = exportNamed("ConvertPTPProbeData");
    Arena arena(e);
    std::vector<double*> p = arena.pointers(4);
    EXPECT_EQ(e.call(kLen, nullptr, p.data(), 0), WANDERMATH_OK);
    EXPECT_EQ(arena.arrays[6][1],
              (arena.arrays[2][1] - arena.arrays[0][1]) + (arena.arrays[3][1] - arena.arrays[1][1]) * 1e-9);
}

// n below 3 is no error for the octave estimators: an empty result.
TEST(ValidArguments, ShortRecordsGiveNoOctaves)
{
    for (const char* name : {"MdevCalc", "TdevCalc"}) {
        for (int n : {2, 1, 0, -4}) {
            SCOPED_TRACE(std::string(name) + " n " + std::to_string(n));
            const Export& e = exportNamed(name);
            Arena arena(e);
            arena.count = 10;
            const std::vector<double*> p = arena.pointers(-1);
            EXPECT_EQ(e.call(n, &arena.count, p.data(), 0), WANDERMATH_OK);
            EXPECT_EQ(arena.count, 0);
            EXPECT_TRUE(arena.unchanged());
        }
    }
}

// Non-finite data and degenerate parameters: computed in IEEE arithmetic to
// non-finite results, without a trap and without a loop that runs in
// proportion to a value's magnitude.
struct Degenerate {
    std::string what;
    std::function<std::vector<double>()> run; // the outputs that must hold a non-finite value
};

bool anyNonFinite(const std::vector<double>& v)
{
    for (double d : v)
        if (!std::isfinite(d))
            return true;
    return false;
}

std::vector<double> estimate(Estimator f, std::vector<double> x, double tau0 = 1.0) { return run(f, x, tau0, 40).dev; }

std::vector<double> ramp(int n)
{
    std::vector<double> x(n);
    for (int i = 0; i < n; ++i)
        x[i] = 0.1 * i;
    return x;
}

std::vector<double> withValue(std::vector<double> x, int at, double v)
{
    x[at] = v;
    return x;
}

std::vector<double> counter(double fA, double fB, short spread, short unwrap, std::vector<double> times,
                            std::vector<double> readings)
{
    const int n = int(times.size());
    std::vector<double> elapsed(n), phase(n);
    EXPECT_EQ(ConvertCounterPhase(2, spread, unwrap, 3, 0, fA, fB, n, times.data(), readings.data(), elapsed.data(),
                                  phase.data()),
              WANDERMATH_OK);
    elapsed.insert(elapsed.end(), phase.begin(), phase.end());
    return elapsed;
}

TEST(NonFinite, ComputedWithoutTrap)
{
    const double nan = NAN, inf = INFINITY;
    const Degenerate cases[] = {
        {"adev, NaN sample", [=] { return estimate(AdevCalc, withValue(ramp(100), 50, nan)); }},
        {"adev, infinite sample", [=] { return estimate(AdevCalc, withValue(ramp(100), 0, inf)); }},
        {"adev, tau0 0", [=] { return estimate(AdevCalc, ramp(100), 0.0); }},
        {"mdev, NaN sample", [=] { return estimate(MdevCalc, withValue(ramp(100), 3, nan)); }},
        {"tdev, infinite sample", [=] { return estimate(TdevCalc, withValue(ramp(100), 99, -inf)); }},
        {"mdev, tau0 0", [=] { return estimate(MdevCalc, ramp(100), 0.0); }},
        {"mtie, NaN sample", [=] { return estimate(MtieCalc, withValue(ramp(100), 42, nan)); }},
        {"mtie, infinite sample", [=] { return estimate(MtieCalc, withValue(ramp(100), 42, inf)); }},
        {"mtie, only infinities", [=] { return estimate(MtieCalc, std::vector<double>(33, inf)); }},
        {"remove offset, one time value",
         [=] {
             std::vector<double> t(10, 5.0), x = ramp(10);
             EXPECT_EQ(RemoveOffset(10, t.data(), x.data()), WANDERMATH_OK);
             return x;
         }},
        {"remove drift, two time values",
         [=] {
             std::vector<double> t = {1, 2, 1, 2, 1, 2}, x = ramp(6);
             EXPECT_EQ(RemoveDrift(6, t.data(), x.data()), WANDERMATH_OK);
             return x;
         }},
        {"remove drift, NaN sample",
         [=] {
             std::vector<double> t = ramp(20), x = withValue(ramp(20), 7, nan);
             EXPECT_EQ(RemoveDrift(20, t.data(), x.data()), WANDERMATH_OK);
             return x;
         }},
        {"ptp, NaN stamp, minimum removal",
         [=] {
             std::vector<double> s = {0, 1, nan, 3}, ns = {0, 0, 0, 0}, s2 = {0, 1, 2, 3}, e(4), o(4);
             EXPECT_EQ(
                 ConvertPTPProbeData(1, 0, 4, s.data(), ns.data(), s2.data(), ns.data(), nullptr, e.data(), o.data()),
                 WANDERMATH_OK);
             return o;
         }},
        {"ntp, infinite stamp, mean removal",
         [=] {
             std::vector<double> a = {0, 1, 2}, z = {0, 0, 0}, b = {0, inf, 2}, e(3), r(3);
             EXPECT_EQ(ConvertNTPProbeData(0, 4, 3, a.data(), z.data(), b.data(), z.data(), a.data(), z.data(),
                                           a.data(), z.data(), e.data(), r.data()),
                       WANDERMATH_OK);
             return r;
         }},
        {"counter, frequencyB 0",
         [=] {
             return counter(4, 0, 0, 1, {0, 1, 2, 3}, {1e-8, 2e-8, 3e-8, 4e-8});
         }},
        {"counter, frequencyA 0 while spreading",
         [=] {
             return counter(0, 1e7, 1, 0, {0, 0, 1, 1}, {1e-8, 2e-8, 3e-8, 4e-8});
         }},
        {"counter, NaN reading",
         [=] {
             return counter(4, 1e7, 0, 1, {0, 1, 2, 3}, {1e-8, nan, 3e-8, 4e-8});
         }},
        {"counter, infinite reading",
         [=] {
             return counter(4, 1e7, 0, 0, {0, 1, 2, 3}, {1e-8, inf, 3e-8, 4e-8});
         }},
        {"counter, NaN time stamps",
         [=] {
             return counter(4, 1e7, 1, 1, {nan, nan, 1, 1}, {1e-8, 2e-8, 3e-8, 4e-8});
         }},
    };
    for (const Degenerate& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(anyNonFinite(c.run()));
    }
}

// Readings 1e300 s apart are 1e307 periods: the cycle count moves in one
// step, where walking it a period at a time would never finish.
TEST(NonFinite, HugeJumpsTakeOneStep)
{
    const std::vector<double> out = counter(4, 1e7, 0, 1, {0, 1, 2, 3, 4}, {1e-8, 1e300, -1e300, 4e-8, 1e-308});
    EXPECT_FALSE(anyNonFinite(out));
}

// MTIE of non-finite samples: a NaN sample, or a window holding only one
// infinity (whose range is inf - inf), makes the value NaN; an infinity next
// to finite samples makes it infinite.
TEST(NonFinite, MtieValues)
{
    const struct {
        const char* what;
        std::vector<double> x;
        bool nan;
    } cases[] = {
        {"NaN sample", withValue(ramp(200), 150, NAN), true},
        {"only infinities", std::vector<double>(200, INFINITY), true},
        {"one infinity", withValue(ramp(200), 20, -INFINITY), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Curve curve = run(MtieCalc, c.x, 1.0, mtieCount(200));
        ASSERT_EQ(curve.count, 9);
        for (double d : curve.dev) {
            if (c.nan) {
                EXPECT_TRUE(std::isnan(d));
            } else {
                EXPECT_EQ(d, INFINITY);
            }
        }
    }
}

} // namespace
