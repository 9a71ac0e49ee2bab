/* Maximum time interval error over octave windows and the whole record. */
#include "wandermath/wm_internal.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

/* Branch-free max and min: the data decide nothing about the flow, so white
 * phase noise runs as fast as a ramp. */
static double dmax(double a, double b) { return a > b ? a : b; }

static double dmin(double a, double b) { return a < b ? a : b; }

/* Largest max - min over all windows of m + 1 samples, m = 1, 2, 4, ... for
 * `count` octaves, written to dev.
 *
 * Doubling: at the step for m, hi[j] and lo[j] hold the maximum and minimum
 * of the m samples from j on, so the window of m + 1 samples from j has the
 * extremes of hi and lo at j and j + 1. The same pass doubles the span in
 * place (hi[j] = max(hi[j], hi[j+m])), rewriting element j only after its
 * last read. Each octave costs O(n) whatever the data, where tracking the
 * extremes with rescans costs O(n * m) on a ramp. The extremes are exact
 * selections of samples, so every value equals that of a scan of each
 * window. The two arrays take as much memory as one copy of the input and
 * two index lists would. */
static void computeMtie(int n, double* hi, double* lo, int count, double* dev)
{
    int k;
    for (k = 0; k < count; ++k) {
        const int m = 1 << k;      /* m + 1 <= n, so at most 2^30 */
        const int windows = n - m; /* starting positions of m + 1 samples */
        /* spans of 2m that the next octave still needs */
        const int next = k + 1 < count ? (int)((long long)n - 2LL * m + 1) : 0;
        double best = 0;
        int nan = 0;
        int j = 0;
        /* A NaN range (a window holding only the same infinity: inf - inf)
         * is remembered: it makes the value NaN. */
        for (; j < next; ++j) {
            const double r = dmax(hi[j], hi[j + 1]) - dmin(lo[j], lo[j + 1]);
            best = dmax(r, best);
            nan |= r != r;
            hi[j] = dmax(hi[j], hi[j + m]);
            lo[j] = dmin(lo[j], lo[j + m]);
        }
        for (; j < windows; ++j) {
            const double r = dmax(hi[j], hi[j + 1]) - dmin(lo[j], lo[j + 1]);
            best = dmax(r, best);
            nan |= r != r;
        }
        dev[k] = nan ? NAN : best;
    }
}

/* Range of the whole record; NaN rules as for the windows. */
static double whole_range(int n, const double* x)
{
    double hi = x[0];
    double lo = x[0];
    double r;
    int j;
    for (j = 1; j < n; ++j) {
        if (x[j] > hi)
            hi = x[j];
        if (x[j] < lo)
            lo = x[j];
    }
    r = hi - lo;
    return r > 0 ? r : (r != r ? NAN : 0);
}

static int has_nan(int n, const double* x)
{
    int j;
    for (j = 0; j < n; ++j)
        if (x[j] != x[j])
            return 1;
    return 0;
}

short WANDERMATH_CALL MtieCalc(int n, int* tauCount, double tau0, const double* x, double* tau, double* dev)
{
    int wanted;
    int octaves = 0;
    int k;
    long long m;
    if (!tauCount)
        return WANDERMATH_INVALID_ARGUMENT;
    wanted = *tauCount;
    if (n < 1 || !x || !tau || !dev || wanted < 1) {
        *tauCount = 0;
        return WANDERMATH_INVALID_ARGUMENT;
    }
    /* For a power-of-two record the usual count floor(log2 n) + 2 would
     * list n itself among the octaves: one factor fewer is wanted. */
    if ((n & (n - 1)) == 0)
        --wanted;
    if (wanted < 1) {
        *tauCount = 0;
        return WANDERMATH_INVALID_ARGUMENT;
    }
    /* Octave factors 1 .. 2^(wanted-2), each only while its window of m + 1
     * samples fits in the record; the whole record always follows. */
    for (m = 1; octaves < wanted - 1 && m + 1 <= n; m *= 2)
        ++octaves;
    if (octaves > 0) {
        double* hi = (double*)malloc((size_t)n * sizeof *hi);
        double* lo = hi ? (double*)malloc((size_t)n * sizeof *lo) : NULL;
        if (!lo) {
            free(hi);
            *tauCount = 0;
            return WANDERMATH_NO_MEMORY;
        }
        memcpy(hi, x, (size_t)n * sizeof *hi);
        memcpy(lo, x, (size_t)n * sizeof *lo);
        computeMtie(n, hi, lo, octaves, dev);
        free(lo);
        free(hi);
    }
    for (k = 0; k < octaves; ++k)
        tau[k] = (double)(1 << k) * tau0;
    tau[octaves] = (double)n * tau0;
    dev[octaves] = whole_range(n, x);
    /* A NaN sample has no place in any ordering of the window extremes. */
    if (has_nan(n, x))
        for (k = 0; k <= octaves; ++k)
            dev[k] = NAN;
    *tauCount = octaves + 1;
    return WANDERMATH_OK;
}
