/* The ADEV, MDEV and TDEV estimators as the stability library had them
 * before its estimators were rewritten for records larger than the caches:
 * one sum per factor for ADEV, progressive averaging of one copy of the
 * record for MDEV and TDEV. The benchmark holds the library to them at every
 * record length. Same factor lists (factors.c), same result codes. */
#include "bench_wandermath_before.h"

#include "wandermath/wm_internal.h"

#include <math.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

/* Sum over i < d of the squared second difference at spacing m. Four partial
 * sums keep the additions from waiting on each other and add up the terms in
 * smaller groups, which also rounds less. */
static double second_difference_sum(const double* x, int d, int m)
{
    double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    const double* a = x;
    const double* b = x + m;
    const double* c = x + 2 * (ptrdiff_t)m;
    int i = 0;
    /* i <= d - 4 rather than i + 4 <= d: d reaches INT_MAX - 2 at the
     * largest n, where i + 4 would overflow. */
    for (; i <= d - 4; i += 4) {
        const double e0 = c[i] - 2 * b[i] + a[i];
        const double e1 = c[i + 1] - 2 * b[i + 1] + a[i + 1];
        const double e2 = c[i + 2] - 2 * b[i + 2] + a[i + 2];
        const double e3 = c[i + 3] - 2 * b[i + 3] + a[i + 3];
        s0 += e0 * e0;
        s1 += e1 * e1;
        s2 += e2 * e2;
        s3 += e3 * e3;
    }
    for (; i < d; ++i) {
        const double e = c[i] - 2 * b[i] + a[i];
        s0 += e * e;
    }
    return (s0 + s1) + (s2 + s3);
}

/* AVAR(m) = S / (2 d (m tau0)^2) with d = n - 2m, for each factor in m[],
 * written to avar. */
static void computeAvar(int n, const double* x, int count, const double* m, double tau0, double* avar)
{
    int k;
    for (k = 0; k < count; ++k) {
        const int f = (int)m[k];
        const int d = n - 2 * f; /* every factor is at most floor((n-1)/2): d >= 1 */
        const double t = f * tau0;
        avar[k] = second_difference_sum(x, d, f) / (2.0 * d * (t * t));
    }
}

short beforeAdevCalc(int n, int* tauCount, double tau0, const double* x, double* tau, double* dev)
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

/* Writes TVAR(m) for m = 1, 2, 4, ... (count entries) to tvar. w holds a copy
 * of the n samples and is destroyed.
 *
 * At the start of the step for m, w[0 .. L-1] holds the m-sample averages
 * (L = n - m + 1). One pass sums the squared second differences of those
 * averages at spacing m and, in the same pass, turns them into 2m-sample
 * averages in place: w[j] = (w[j] + w[j+m]) / 2. Element j is rewritten only
 * after its last use by the sum, which reads j, j+m and j+2m. */
static void computeTvarOctaves(int n, double* w, int count, double* tvar)
{
    int len = n;
    int k;
    for (k = 0; k < count; ++k) {
        const int m = 1 << k;      /* m <= n/3 */
        const int d = len - 2 * m; /* n - 3m + 1 >= 1 for every listed m */
        const int next = len - m;  /* averages that the next octave needs */
        const int last = k + 1 == count;
        double s0 = 0, s1 = 0;
        int j = 0;
        if (last) {
            for (; j + 2 <= d; j += 2) {
                const double e0 = w[j + 2 * m] - 2 * w[j + m] + w[j];
                const double e1 = w[j + 1 + 2 * m] - 2 * w[j + 1 + m] + w[j + 1];
                s0 += e0 * e0;
                s1 += e1 * e1;
            }
        } else {
            for (; j + 2 <= d; j += 2) {
                const double e0 = w[j + 2 * m] - 2 * w[j + m] + w[j];
                const double e1 = w[j + 1 + 2 * m] - 2 * w[j + 1 + m] + w[j + 1];
                s0 += e0 * e0;
                s1 += e1 * e1;
                w[j] = (w[j] + w[j + m]) / 2;
                w[j + 1] = (w[j + 1] + w[j + 1 + m]) / 2;
            }
        }
        for (; j < d; ++j) {
            const double e = w[j + 2 * m] - 2 * w[j + m] + w[j];
            s0 += e * e;
            if (!last)
                w[j] = (w[j] + w[j + m]) / 2;
        }
        if (!last)
            for (; j < next; ++j)
                w[j] = (w[j] + w[j + m]) / 2;
        tvar[k] = (s0 + s1) / (6.0 * d);
        len = next;
    }
}

/* Shared front of MdevCalc and TdevCalc: checks the arguments, computes TVAR
 * into dev and the factors into tau. Returns the code and sets *tauCount. */
static short tvar_calc(int n, int* tauCount, double tau0, const double* x, double* tau, double* dev)
{
    int count;
    int k;
    double* w;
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
    w = (double*)malloc((size_t)n * sizeof *w);
    if (!w) {
        *tauCount = 0;
        return WANDERMATH_NO_MEMORY;
    }
    memcpy(w, x, (size_t)n * sizeof *w);
    computeTvarOctaves(n, w, count, dev);
    free(w);
    for (k = 0; k < count; ++k)
        tau[k] = (double)(1 << k) * tau0;
    *tauCount = count;
    return WANDERMATH_OK;
}

short beforeMdevCalc(int n, int* tauCount, double tau0, const double* x, double* tau, double* dev)
{
    const short rc = tvar_calc(n, tauCount, tau0, x, tau, dev);
    int k;
    if (rc != WANDERMATH_OK)
        return rc;
    for (k = 0; k < *tauCount; ++k)
        dev[k] = sqrt(3 * dev[k]) / tau[k];
    return WANDERMATH_OK;
}

short beforeTdevCalc(int n, int* tauCount, double tau0, const double* x, double* tau, double* dev)
{
    const short rc = tvar_calc(n, tauCount, tau0, x, tau, dev);
    int k;
    if (rc != WANDERMATH_OK)
        return rc;
    for (k = 0; k < *tauCount; ++k)
        dev[k] = sqrt(dev[k]);
    return WANDERMATH_OK;
}
