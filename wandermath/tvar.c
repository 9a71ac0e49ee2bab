/* Modified Allan deviation and time deviation over octaves of the averaging
 * factor, read in place from the phase data. */
#include "wandermath/wm_internal.h"

#include <math.h>
#include <stddef.h>
#if WM_AVX
#include <immintrin.h>
#include <string.h>
#endif

/* TVAR(1): the second differences of the samples themselves. Even and odd
 * terms go to separate sums, so the additions need not wait on each other. */
static double tvarOne(int n, const double* x, double two)
{
    const int d = n - 2;
    double s0 = 0, s1 = 0;
    int j = 0;
    for (; j + 2 <= d; j += 2) {
        const double e0 = x[j + 2] - two * x[j + 1] + x[j];
        const double e1 = x[j + 3] - two * x[j + 2] + x[j + 1];
        s0 += e0 * e0;
        s1 += e1 * e1;
    }
    for (; j < d; ++j) {
        const double e = x[j + 2] - two * x[j + 1] + x[j];
        s0 += e * e;
    }
    return (s0 + s1) / (6.0 * d);
}

/* TVAR(m) for m >= 2, over the d = n - 3m + 1 second differences of
 * m-sample averages. With g(i) = x[i+2m] - 2x[i+m] + x[i], the j-th of them
 * is D(j) / m for D(j) = g(j) + ... + g(j+m-1), and the running sum
 * D(j+1) = D(j) + g(j+m) - g(j) carries D along the record: no averages are
 * stored, and x is read in place. Each g is computed by the same expression
 * when it enters D and when it leaves, so it leaves as exactly the value that
 * entered; what remains is the rounding of the additions to D, of the order
 * of that of the averages themselves. m is a power of two, so D / m is
 * exact. */
static double tvarRunning(int n, const double* x, int m, double two)
{
    const int d = n - 3 * m + 1; /* >= 1 for every listed m */
    const double inv = 1.0 / m;
    const double* a = x;
    const double* b = x + m;
    const double* c = x + 2 * (ptrdiff_t)m;
    const double* f = x + 3 * (ptrdiff_t)m;
    double sum = 0;
    double s = 0;
    double e;
    int i;
    int j;
    for (i = 0; i < m; ++i)
        sum += c[i] - two * b[i] + a[i];
    /* g(j+m) reads x[j+3m], which exists only up to the last term: that
     * term is added after the loop, without a step beyond it. */
    for (j = 0; j + 1 < d; ++j) {
        const double leaving = c[j] - two * b[j] + a[j];
        const double entering = f[j] - two * c[j] + b[j];
        e = sum * inv;
        s += e * e;
        sum += entering - leaving;
    }
    e = sum * inv;
    s += e * e;
    return s / (6.0 * d);
}

#if WM_AVX
/* tvarRunning for four factors at once. The running sum of each factor is a
 * chain of additions whose order fixes its rounding, so it cannot be split
 * along the record; instead the chains of four factors run side by side in
 * the lanes of one register, each doing exactly the operations of
 * tvarRunning.
 *
 * Lane L (factor m) follows one stream of steps. Steps t < m add g(t) to its
 * sum: the first D. Steps t = m + j, j < d, add the square of sum / m to s
 * and then move the sum on by g(j+m) - g(j) (by 0 at j = d - 1). At step m
 * its s starts from 0 (what the steps before put there is dropped), and
 * after step m + d - 1 it is complete. The lanes' streams end at different
 * steps; a lane that is done adds zeros until the last one is.
 *
 * The values a lane adds are computed kSteps at a time, along the record,
 * into a row per lane; the chain reads four steps of the four rows and
 * turns them into four registers of one step each. */
enum { kSteps = 512 };

/* The values lane (m, d) adds at steps t0 .. t1-1, to row[0 ..]. */
__attribute__((target("avx"))) static void laneValues(const double* x, int m, int d, int t0, int t1, double two,
                                                      double* row)
{
    const double* a = x;
    const double* b = x + m;
    const double* c = x + 2 * (ptrdiff_t)m;
    const double* f = x + 3 * (ptrdiff_t)m;
    const int firstEnd = m < t1 ? m : t1;
    const int movesEnd = m + d - 1 < t1 ? m + d - 1 : t1;
    int t = t0;
    for (; t < firstEnd; ++t)
        row[t - t0] = c[t] - two * b[t] + a[t];
    for (; t < movesEnd; ++t) {
        const int j = t - m;
        const double leaving = c[j] - two * b[j] + a[j];
        const double entering = f[j] - two * c[j] + b[j];
        row[t - t0] = entering - leaving;
    }
    for (; t < t1; ++t)
        row[t - t0] = 0;
}

/* TVAR of the octaves k .. k+lanes-1 (lanes <= 4, each factor >= 2) to
 * tvar[0 .. lanes-1]. */
__attribute__((target("avx"))) static void tvarLanes(int n, const double* x, int k, int lanes, double two, double* tvar)
{
    double rows[4][kSteps];
    double inv[4] = {1, 1, 1, 1};
    double done[4] = {0, 0, 0, 0};
    int m[4] = {0, 0, 0, 0}, d[4] = {0, 0, 0, 0};
    int start[4] = {-1, -1, -1, -1}, stop[4] = {-1, -1, -1, -1};
    int total = 0;
    int L;
    __m256d sum = _mm256_setzero_pd();
    __m256d s = _mm256_setzero_pd();
    __m256d scale;
    int t0;
    for (L = 0; L < lanes; ++L) {
        m[L] = 1 << (k + L);
        d[L] = n - 3 * m[L] + 1;
        inv[L] = 1.0 / m[L];
        start[L] = m[L];
        stop[L] = m[L] + d[L]; /* n - 2m + 1 */
        if (stop[L] > total)
            total = stop[L];
    }
    for (L = lanes; L < 4; ++L)
        memset(rows[L], 0, sizeof rows[L]);
    scale = _mm256_loadu_pd(inv);
    for (t0 = 0; t0 < total; t0 += kSteps) {
        const int t1 = total - t0 < kSteps ? total : t0 + kSteps;
        int t = t0;
        for (L = 0; L < lanes; ++L)
            laneValues(x, m[L], d[L], t0, t1, two, rows[L]);
        while (t < t1) {
            int next = t1;
            int i;
            /* A lane's s starts at its step m and is taken after its last. */
            for (L = 0; L < lanes; ++L) {
                if (start[L] == t || stop[L] == t) {
                    double lane[4];
                    _mm256_storeu_pd(lane, s);
                    if (stop[L] == t)
                        done[L] = lane[L];
                    lane[L] = start[L] == t ? 0 : lane[L];
                    s = _mm256_loadu_pd(lane);
                }
                if (start[L] > t && start[L] < next)
                    next = start[L];
                if (stop[L] > t && stop[L] < next)
                    next = stop[L];
            }
            for (i = t - t0; i + 4 <= next - t0; i += 4) {
                /* Rows 0..3 at steps i..i+3 to one register per step. */
                const __m256d r0 = _mm256_loadu_pd(rows[0] + i);
                const __m256d r1 = _mm256_loadu_pd(rows[1] + i);
                const __m256d r2 = _mm256_loadu_pd(rows[2] + i);
                const __m256d r3 = _mm256_loadu_pd(rows[3] + i);
                const __m256d lo01 = _mm256_unpacklo_pd(r0, r1);
                const __m256d hi01 = _mm256_unpackhi_pd(r0, r1);
                const __m256d lo23 = _mm256_unpacklo_pd(r2, r3);
                const __m256d hi23 = _mm256_unpackhi_pd(r2, r3);
                const __m256d v[4] = {
                    _mm256_permute2f128_pd(lo01, lo23, 0x20), _mm256_permute2f128_pd(hi01, hi23, 0x20),
                    _mm256_permute2f128_pd(lo01, lo23, 0x31), _mm256_permute2f128_pd(hi01, hi23, 0x31)};
                int j;
                for (j = 0; j < 4; ++j) {
                    const __m256d e = _mm256_mul_pd(sum, scale);
                    s = _mm256_add_pd(s, _mm256_mul_pd(e, e));
                    sum = _mm256_add_pd(sum, v[j]);
                }
            }
            for (; i < next - t0; ++i) {
                const __m256d v = _mm256_set_pd(rows[3][i], rows[2][i], rows[1][i], rows[0][i]);
                const __m256d e = _mm256_mul_pd(sum, scale);
                s = _mm256_add_pd(s, _mm256_mul_pd(e, e));
                sum = _mm256_add_pd(sum, v);
            }
            t = next;
        }
    }
    {
        double lane[4];
        _mm256_storeu_pd(lane, s);
        for (L = 0; L < lanes; ++L) {
            if (stop[L] == total)
                done[L] = lane[L];
            tvar[L] = done[L] / (6.0 * d[L]);
        }
    }
}
#endif

/* Shared front of MdevCalc and TdevCalc: checks the arguments, computes TVAR
 * into dev and the factors into tau. Returns the code and sets *tauCount. */
static short tvar_calc(int n, int* tauCount, double tau0, const double* x, double* tau, double* dev)
{
    const double two = wmTwo;
    int count;
    int k;
    if (!tauCount)
        return WANDERMATH_INVALID_ARGUMENT;
    if (!x || !tau || !dev) {
        *tauCount = 0;
        return WANDERMATH_INVALID_ARGUMENT;
    }
    /* The list is sized from n, never from the caller's count: a capacity
     * below it is refused instead of written past. */
    count = octaveCount(n);
    if (count == 0) {
        *tauCount = 0;
        return WANDERMATH_OK;
    }
    if (*tauCount < count) {
        *tauCount = 0;
        return WANDERMATH_INVALID_ARGUMENT;
    }
    dev[0] = tvarOne(n, x, two);
#if WM_AVX
    if (wmHaveAvx()) {
        for (k = 1; k < count; k += 4)
            tvarLanes(n, x, k, count - k < 4 ? count - k : 4, two, dev + k);
    } else
#endif
    {
        for (k = 1; k < count; ++k)
            dev[k] = tvarRunning(n, x, 1 << k, two);
    }
    for (k = 0; k < count; ++k)
        tau[k] = (double)(1 << k) * tau0;
    *tauCount = count;
    return WANDERMATH_OK;
}

short WANDERMATH_CALL MdevCalc(int n, int* tauCount, double tau0, const double* x, double* tau, double* dev)
{
    const short rc = tvar_calc(n, tauCount, tau0, x, tau, dev);
    int k;
    if (rc != WANDERMATH_OK)
        return rc;
    for (k = 0; k < *tauCount; ++k)
        dev[k] = sqrt(3 * dev[k]) / tau[k];
    return WANDERMATH_OK;
}

short WANDERMATH_CALL TdevCalc(int n, int* tauCount, double tau0, const double* x, double* tau, double* dev)
{
    const short rc = tvar_calc(n, tauCount, tau0, x, tau, dev);
    int k;
    if (rc != WANDERMATH_OK)
        return rc;
    for (k = 0; k < *tauCount; ++k)
        dev[k] = sqrt(dev[k]);
    return WANDERMATH_OK;
}
