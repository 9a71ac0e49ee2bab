/* Overlapping Allan deviation over the log-spaced factor list. */
#include "wandermath/wm_internal.h"

#include <math.h>
#include <stddef.h>
#if WM_AVX
#include <immintrin.h>
#endif

/* Second differences summed per step, and how far apart the factors of one
 * group may lie. A step of one group touches x[i0 .. i0+kBlock) and, for each
 * factor m, the same length at i0 + m and i0 + 2m: those regions cover about
 * 3 * (kBlock + spread) samples, which stay in the cache while the group's
 * factors are summed over them one after another. Neighbouring factors of the
 * log-spaced list read nearly the same samples, so one sweep over the record
 * serves a whole group instead of one sweep per factor. Up to kMinSpread
 * the regions take about 1 MB, a core's own cache on current processors;
 * beyond it a group spans at most its first factor again. Those regions
 * outgrow the core's cache (and for the largest factors the shared one),
 * but a group still costs a few sweeps where its factors took one each. */
enum { kBlock = 8192, kMinSpread = 32768, kMaxGroup = 256 };

const volatile double wmTwo = 2.0;

/* Adds the squared second differences at spacing m for i in [i0, i1) to the
 * four partial sums in acc; i0 and i1 are multiples of four. Term i always
 * goes to sum i % 4, whatever the steps, so the result does not depend on
 * how the range is cut. Four sums keep the additions from waiting on each
 * other and add up the terms in smaller groups, which also rounds less. */
static void addSecondDifferences(const double* x, int i0, int i1, int m, double two, double* acc)
{
    const double* a = x;
    const double* b = x + m;
    const double* c = x + 2 * (ptrdiff_t)m;
    double s0 = acc[0], s1 = acc[1], s2 = acc[2], s3 = acc[3];
    int i;
    for (i = i0; i < i1; i += 4) {
        const double e0 = c[i] - two * b[i] + a[i];
        const double e1 = c[i + 1] - two * b[i + 1] + a[i + 1];
        const double e2 = c[i + 2] - two * b[i + 2] + a[i + 2];
        const double e3 = c[i + 3] - two * b[i + 3] + a[i + 3];
        s0 += e0 * e0;
        s1 += e1 * e1;
        s2 += e2 * e2;
        s3 += e3 * e3;
    }
    acc[0] = s0;
    acc[1] = s1;
    acc[2] = s2;
    acc[3] = s3;
}

typedef void (*SumFn)(const double* x, int i0, int i1, int m, double two, double* acc);

#if WM_AVX
/* addSecondDifferences with the four sums in the lanes of one register. */
__attribute__((target("avx"))) static void addSecondDifferencesAvx(const double* x, int i0, int i1, int m, double two,
                                                                   double* acc)
{
    const double* a = x;
    const double* b = x + m;
    const double* c = x + 2 * (ptrdiff_t)m;
    const __m256d t = _mm256_set1_pd(two);
    __m256d s = _mm256_loadu_pd(acc);
    int i;
    for (i = i0; i < i1; i += 4) {
        const __m256d cb = _mm256_sub_pd(_mm256_loadu_pd(c + i), _mm256_mul_pd(t, _mm256_loadu_pd(b + i)));
        const __m256d e = _mm256_add_pd(cb, _mm256_loadu_pd(a + i));
        s = _mm256_add_pd(s, _mm256_mul_pd(e, e));
    }
    _mm256_storeu_pd(acc, s);
}
#endif

/* AVAR for the factors m[g0 .. g1), which rise and lie close enough that
 * their regions share the cache, written to avar[g0 .. g1). */
static void groupAvar(int n, const double* x, const double* m, int g0, int g1, double tau0, double two, SumFn sum,
                      double* avar)
{
    double acc[kMaxGroup][4];
    /* The first factor has the longest sum; its whole groups of four. */
    const int longest = (n - 2 * (int)m[g0]) & ~3;
    int i0 = 0;
    int k;
    for (k = g0; k < g1; ++k)
        acc[k - g0][0] = acc[k - g0][1] = acc[k - g0][2] = acc[k - g0][3] = 0;
    while (i0 < longest) {
        /* Written so that nothing overflows when d nears INT_MAX. */
        const int step = longest - i0 < kBlock ? longest - i0 : kBlock;
        for (k = g0; k < g1; ++k) {
            const int f = (int)m[k];
            const int whole = (n - 2 * f) & ~3;
            if (whole <= i0)
                break; /* larger factors have shorter sums */
            sum(x, i0, whole - i0 < step ? whole : i0 + step, f, two, acc[k - g0]);
        }
        i0 += step;
    }
    /* AVAR(m) = S / (2 d (m tau0)^2) with d = n - 2m. */
    for (k = g0; k < g1; ++k) {
        const int f = (int)m[k];
        const int d = n - 2 * f; /* every factor is at most floor((n-1)/2): d >= 1 */
        const double t = f * tau0;
        double* s = acc[k - g0];
        int i;
        for (i = d & ~3; i < d; ++i) {
            const double e = x[i + 2 * f] - two * x[i + f] + x[i];
            s[0] += e * e;
        }
        avar[k] = ((s[0] + s[1]) + (s[2] + s[3])) / (2.0 * d * (t * t));
    }
}

/* AVAR for each factor in m[], written to avar. */
static void computeAvar(int n, const double* x, int count, const double* m, double tau0, double* avar)
{
    const double two = wmTwo;
    SumFn sum = addSecondDifferences;
    int g0 = 0;
#if WM_AVX
    if (wmHaveAvx())
        sum = addSecondDifferencesAvx;
#endif
    while (g0 < count) {
        const int first = (int)m[g0];
        const int spread = first > kMinSpread ? first : kMinSpread;
        int g1 = g0 + 1;
        while (g1 < count && g1 - g0 < kMaxGroup && (int)m[g1] - first <= spread)
            ++g1;
        groupAvar(n, x, m, g0, g1, tau0, two, sum, avar);
        g0 = g1;
    }
}

short WANDERMATH_CALL AdevCalc(int n, int* tauCount, double tau0, const double* x, double* tau, double* dev)
{
    int count;
    int k;
    if (!tauCount)
        return WANDERMATH_INVALID_ARGUMENT;
    if (n < 3 || !x || !tau || !dev) {
        *tauCount = 0;
        return WANDERMATH_INVALID_ARGUMENT;
    }
    /* The factors go to tau first (it holds floor((n-1)/2) entries, more than
     * the list ever has) and become averaging times at the end. */
    count = makeLogTaus((n - 1) / 2, tau);
    *tauCount = count;
    computeAvar(n, x, count, tau, tau0, dev);
    for (k = 0; k < count; ++k) {
        dev[k] = sqrt(dev[k]);
        tau[k] = tau[k] * tau0;
    }
    return WANDERMATH_OK;
}
