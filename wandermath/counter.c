/* Time-interval counter readings to a continuous phase series. */
#include "wandermath/wm_internal.h"

#include <math.h>
#include <string.h>

/* Number of readings in the run of equal time stamps that starts at i. */
static int run_length(int n, const double* times, int i)
{
    int j = i + 1;
    while (j < n && times[j] == times[j - 1])
        ++j;
    return j - i;
}

static int has_repeats(int n, const double* times)
{
    int i;
    for (i = 1; i < n; ++i)
        if (times[i] == times[i - 1])
            return 1;
    return 0;
}

/* Offset within its unit of the reading at `position` of a run spread over
 * `divisor` places, on the grid of 1/frequencyA. The grid step is kept below
 * 1 (the last step before the next unit) so that a run with more readings
 * than twice the grid steps of a unit does not reach into the next unit. */
static double spread_offset(int position, int divisor, double frequencyA)
{
    double g;
    if (divisor <= 1)
        return 0;
    g = floor(position * (1.0 / divisor) * frequencyA + 0.5);
    if (frequencyA > 0) {
        const double lastStep = ceil(frequencyA) - 1;
        if (g > lastStep)
            g = lastStep;
    }
    return g / frequencyA;
}

/* Places readings that share a time stamp at evenly spaced instants within
 * their unit, writing the work times to `work`. Consecutive readings with
 * exactly equal stamps form a run; the runs are grouped as they are met.
 *
 * Runs divide their unit by their own length. The first and last runs are
 * usually cut short by the start and end of the capture, so they divide by
 * the larger of their own length and their neighbour's; the first run fills
 * the end of its unit. Every position then lies in [0, divisor - 1]. Run
 * lengths are 32-bit: a run may hold every reading. */
static void spreadRepeatedReadings(int n, const double* times, double frequencyA, double* work)
{
    const double t0 = floor(times[0] + 0.5);
    int i = 0;
    int prevLen = 0;
    int len = run_length(n, times, 0);
    while (i < n) {
        const int next = i + len;
        const int nextLen = next < n ? run_length(n, times, next) : 0;
        int divisor = len;
        int shift = 0;
        int k;
        if (i == 0 && nextLen > divisor)
            divisor = nextLen;
        if (i > 0 && next >= n && prevLen > divisor)
            divisor = prevLen;
        if (i == 0)
            shift = divisor - len;
        for (k = 0; k < len; ++k)
            work[i + k] = (floor(times[i + k] + 0.5) - t0) + spread_offset(shift + k, divisor, frequencyA);
        prevLen = len;
        i = next;
        len = nextLen;
    }
    /* A whole frequencyA puts every time on the grid already. */
    if (frequencyA != floor(frequencyA))
        for (i = 0; i < n; ++i)
            work[i] = floor(work[i] * frequencyA + 0.5) / frequencyA;
}

/* The cycle count after a reading, when it may move by any number of
 * periods. Equal to the walk
 *     while (v + k P - prev >  P/2) k -= 1;
 *     while (v + k P - prev < -P/2) k += 1;
 * (strict comparisons: a step of exactly half a period stays), but taken in
 * one step from c = v + k P - prev, so a jump of many periods costs nothing.
 * The step is then checked against the walk's own comparisons, a bounded
 * number of times, so that rounding in c / P cannot make the two differ by
 * one. A non-finite c leaves k as it is. */
static double unwrap_count(double v, double k, double period, double prev)
{
    const double half = period / 2;
    const double c = v + k * period - prev;
    double e;
    int s;
#define WM_STEP(kk) (v + (kk)*period - prev)
    if (!isfinite(c))
        return k;
    if (c > half) {
        e = k - ceil(c / period - 0.5);
        for (s = 0; s < 4 && WM_STEP(e) > half; ++s)
            e -= 1;
        for (s = 0; s < 4 && e + 1 < k && WM_STEP(e + 1) <= half; ++s)
            e += 1;
        for (s = 0; s < 4 && WM_STEP(e) < -half; ++s)
            e += 1;
        return e;
    }
    if (c < -half) {
        e = k + ceil(-c / period - 0.5);
        for (s = 0; s < 4 && WM_STEP(e) < -half; ++s)
            e += 1;
        for (s = 0; s < 4 && e - 1 > k && WM_STEP(e - 1) >= -half; ++s)
            e -= 1;
        return e;
    }
#undef WM_STEP
    return k;
}

/* The reference shift s subtracted from the zero-mean series; y0 is its first
 * value, p0 the first unwrapped reading. */
static double reference_shift(short reference, short direction, double frequencyA, double frequencyB, double y0,
                              double p0)
{
    double q;
    double c;
    switch (reference) {
    case 1:
        return y0;
    case 2:
        return y0 - p0;
    case 3:
        /* Q pairs with the direction; unwrapping always uses frequencyB. */
        q = direction == 0 ? 1 / frequencyA : 1 / frequencyB;
        c = p0;
        if (fabs(p0 + q) < fabs(p0 - q) && fabs(p0 + q) < fabs(p0))
            c = p0 + q;
        else if (fabs(p0 - q) < fabs(p0 + q) && fabs(p0 - q) < fabs(p0))
            c = p0 - q;
        return y0 - c;
    default:
        return 0;
    }
}

short WANDERMATH_CALL ConvertCounterPhase(short detrend, short spread, short unwrapMode, short reference,
                                          short direction, double frequencyA, double frequencyB, int n,
                                          const double* times, const double* readings, double* elapsed, double* phase)
{
    const double period = 1 / frequencyB;
    double k = 0;
    double prev;
    double p0;
    double w0;
    double s;
    int i;
    if (n < 1 || !times || !readings || !elapsed || !phase)
        return WANDERMATH_INVALID_ARGUMENT;

    /* Reading times, kept in `elapsed` until they are made relative. */
    if (spread && has_repeats(n, times))
        spreadRepeatedReadings(n, times, frequencyA, elapsed);
    else
        memmove(elapsed, times, (size_t)n * sizeof *elapsed);
    w0 = elapsed[0];
    elapsed[0] = 0;

    phase[0] = direction ? readings[0] : -readings[0];
    prev = phase[0];
    for (i = 1; i < n; ++i) {
        double v = direction ? readings[i] : -readings[i];
        elapsed[i] -= w0;
        if (unwrapMode) {
            k = unwrap_count(v, k, period, prev);
        } else {
            double c;
            if (v < 0)
                v += period;
            c = v + k * period - prev;
            if (c > period / 2)
                k -= 1;
            else if (c < -period / 2)
                k += 1;
        }
        phase[i] = v + k * period;
        prev = phase[i];
    }
    p0 = phase[0];

    if (detrend == 1 || detrend == 2) {
        subtractMean(n, phase);
        fitLine(n, elapsed, phase);
        if (detrend == 2)
            fitQuadratic(n, elapsed, phase);
    }
    subtractMean(n, phase);

    s = reference_shift(reference, direction, frequencyA, frequencyB, phase[0], p0);
    for (i = 0; i < n; ++i)
        phase[i] -= s;
    return WANDERMATH_OK;
}
