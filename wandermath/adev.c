/* Overlapping Allan deviation over the log-spaced factor list. */
#include "wandermath/wm_internal.h"

#include <math.h>
#include <stddef.h>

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
