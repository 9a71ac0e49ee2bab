/* Modified Allan deviation and time deviation over octaves of the averaging
 * factor, read in place from the phase data. */
#include "wandermath/wm_internal.h"

#include <math.h>
#include <stddef.h>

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
    for (k = 0; k < count; ++k) {
        dev[k] = k == 0 ? tvarOne(n, x, two) : tvarRunning(n, x, 1 << k, two);
        tau[k] = (double)(1 << k) * tau0;
    }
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
