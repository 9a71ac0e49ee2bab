/* Maximum time interval error over octave windows and the whole record. */
#include "wandermath/wm_internal.h"

#include <math.h>
#include <stdlib.h>

/* Branch-free max and min: the data decide nothing about the flow, so white
 * phase noise runs as fast as a ramp. */
static double dmax(double a, double b) { return a > b ? a : b; }

static double dmin(double a, double b) { return a < b ? a : b; }

/* Samples per piece of a block whose tail extremes are kept at one time. */
enum { kPiece = 2048 };

/* Working memory of windowMtie for windows of up to w samples: the tail
 * extremes of one piece and those beyond each piece of a block. */
typedef struct {
    double* hiTail;
    double* loTail;
    double* hiBeyond;
    double* loBeyond;
} Extremes;

static int piecesOf(int w) { return (w - 1) / kPiece + 1; }

/* Largest max - min over all windows of w samples (the van Herk / Gil-Werman
 * scheme). The record is cut into blocks of w samples; the window starting at
 * offset i of a block is the block's tail from i on plus the next block's
 * head of i samples. Backward passes over the block give the extremes of
 * every tail, a forward pass grows those of the head, and each window costs
 * two comparisons per extreme whatever the data: O(n) per window size, where
 * tracking the extremes with rescans costs O(n * w) on a ramp. The tails are
 * taken a piece of kPiece samples at a time, each piece starting from the
 * extremes of the rest of the block beyond it, so the working memory is
 * 2 * (kPiece + w / kPiece) values at most rather than 2w. The extremes are exact
 * selections of samples, so every value equals that of a scan of each
 * window. */
static double windowMtie(int n, const double* x, int w, const Extremes* work)
{
    const int windows = n - w + 1;
    const int lastPiece = piecesOf(w) - 1;
    double best = 0;
    int nan = 0;
    int start;
    /* A NaN range (a window holding only the same infinity: inf - inf) is
     * remembered: it makes the value NaN. */
    for (start = 0;; start += w) {
        const int here = windows - start < w ? windows - start : w; /* windows starting in this block */
        const double* block = x + start;
        const double* head = block + w; /* the next block, read up to here - 2 */
        double hi = block[w - 1];
        double lo = block[w - 1];
        double headHi = head[-1];
        double headLo = head[-1];
        int piece;
        int i;
        /* Extremes beyond each piece, from the block's end backwards (the
         * last sample stands in for the empty rest of the last piece). */
        work->hiBeyond[lastPiece] = hi;
        work->loBeyond[lastPiece] = lo;
        for (piece = lastPiece; piece > 0; --piece) {
            const int end = piece == lastPiece ? w : (piece + 1) * kPiece;
            for (i = piece * kPiece; i < end; ++i) {
                hi = dmax(hi, block[i]);
                lo = dmin(lo, block[i]);
            }
            work->hiBeyond[piece - 1] = hi;
            work->loBeyond[piece - 1] = lo;
        }
        for (piece = 0; piece * kPiece < here; ++piece) {
            const int first = piece * kPiece;
            const int end = piece == lastPiece ? w : first + kPiece;
            const int used = here - first < end - first ? here - first : end - first;
            double* hiTail = work->hiTail;
            double* loTail = work->loTail;
            hi = work->hiBeyond[piece];
            lo = work->loBeyond[piece];
            for (i = end - 1; i >= first + used; --i) {
                hi = dmax(hi, block[i]);
                lo = dmin(lo, block[i]);
            }
            for (; i >= first; --i) {
                hi = dmax(hi, block[i]);
                lo = dmin(lo, block[i]);
                hiTail[i - first] = hi;
                loTail[i - first] = lo;
            }
            /* The window at offset first + i is the tail from there and the
             * head before it. The block's last sample, head[-1], starts the
             * head's extremes: it lies in every tail, so it changes none. */
            for (i = 0; i < used; ++i) {
                double r;
                headHi = dmax(headHi, head[first + i - 1]);
                headLo = dmin(headLo, head[first + i - 1]);
                r = dmax(hiTail[i], headHi) - dmin(loTail[i], headLo);
                best = dmax(r, best);
                nan |= r != r;
            }
        }
        /* Compared before the step, which could pass INT_MAX near the
         * largest n. */
        if (windows - start <= w)
            break;
    }
    return nan ? NAN : best;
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
        /* Sized for the largest window; n samples would be needed only for
         * a copy of the record. */
        const int widest = (1 << (octaves - 1)) + 1;
        const int tail = widest < kPiece ? widest : kPiece;
        const int pieces = piecesOf(widest);
        Extremes work;
        double* memory = (double*)malloc(2 * ((size_t)tail + (size_t)pieces) * sizeof *memory);
        if (!memory) {
            *tauCount = 0;
            return WANDERMATH_NO_MEMORY;
        }
        work.hiTail = memory;
        work.loTail = memory + tail;
        work.hiBeyond = memory + 2 * (size_t)tail;
        work.loBeyond = work.hiBeyond + pieces;
        for (k = 0; k < octaves; ++k)
            dev[k] = windowMtie(n, x, (1 << k) + 1, &work);
        free(memory);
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
