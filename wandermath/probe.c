/* PTP and NTP probe time stamps to series of offsets and delays. */
#include "wandermath/wm_internal.h"

#include <stddef.h>

/* A time difference of two stamps given as whole seconds and nanoseconds. */
static double stamp_diff(double sa, double nsa, double sb, double nsb) { return (sa - sb) + (nsa - nsb) * 1e-9; }

/* Subtracts the mean (removal 0) or the smallest value (removal 1) from the
 * series; any other removal leaves it. The smallest value itself becomes an
 * exact 0. */
static void apply_removal(short removal, int n, double* v)
{
    double s = 0;
    int i;
    if (removal == 0) {
        for (i = 0; i < n; ++i)
            s += v[i];
        s /= n;
    } else if (removal == 1) {
        s = v[0];
        for (i = 1; i < n; ++i)
            if (v[i] < s)
                s = v[i];
    } else {
        return;
    }
    for (i = 0; i < n; ++i)
        v[i] -= s;
}

short WANDERMATH_CALL ConvertPTPProbeData(short removal, short applyCorrection, int n, const double* t1Seconds,
                                          const double* t1Nanoseconds, const double* t2Seconds,
                                          const double* t2Nanoseconds, const double* correctionNs, double* elapsed,
                                          double* offset)
{
    double s0, ns0;
    int i;
    if (n < 1 || !t1Seconds || !t1Nanoseconds || !t2Seconds || !t2Nanoseconds || !elapsed || !offset ||
        (applyCorrection && !correctionNs))
        return WANDERMATH_INVALID_ARGUMENT;
    s0 = t1Seconds[0];
    ns0 = t1Nanoseconds[0];
    for (i = 0; i < n; ++i) {
        double o = stamp_diff(t2Seconds[i], t2Nanoseconds[i], t1Seconds[i], t1Nanoseconds[i]);
        if (applyCorrection)
            o -= correctionNs[i] * 1e-9;
        elapsed[i] = stamp_diff(t1Seconds[i], t1Nanoseconds[i], s0, ns0);
        offset[i] = o;
    }
    apply_removal(removal, n, offset);
    return WANDERMATH_OK;
}

short WANDERMATH_CALL ConvertNTPProbeData(short removal, short quantity, int n, const double* t1Seconds,
                                          const double* t1Nanoseconds, const double* t2Seconds,
                                          const double* t2Nanoseconds, const double* t3Seconds,
                                          const double* t3Nanoseconds, const double* t4Seconds,
                                          const double* t4Nanoseconds, double* elapsed, double* result)
{
    double s0, ns0;
    int i;
    if (n < 1 || !t1Seconds || !t1Nanoseconds || !t2Seconds || !t2Nanoseconds || !t3Seconds || !t3Nanoseconds ||
        !t4Seconds || !t4Nanoseconds || !elapsed || !result)
        return WANDERMATH_INVALID_ARGUMENT;
    s0 = t1Seconds[0];
    ns0 = t1Nanoseconds[0];
    for (i = 0; i < n; ++i) {
        const double f = stamp_diff(t2Seconds[i], t2Nanoseconds[i], t1Seconds[i], t1Nanoseconds[i]);
        const double r = stamp_diff(t4Seconds[i], t4Nanoseconds[i], t3Seconds[i], t3Nanoseconds[i]);
        double q;
        switch (quantity) {
        case 1:
            q = r;
            break;
        case 2:
            q = (f - r) / 2;
            break;
        case 3:
            q = (f + r) / 2;
            break;
        case 4:
            q = f + r;
            break;
        default:
            q = f;
            break;
        }
        elapsed[i] = stamp_diff(t1Seconds[i], t1Nanoseconds[i], s0, ns0);
        result[i] = q;
    }
    apply_removal(removal, n, result);
    return WANDERMATH_OK;
}
