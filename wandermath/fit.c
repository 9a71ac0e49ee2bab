/* Least-squares line and quadratic removal, and the two exports built on
 * them. */
#include "wandermath/wm_internal.h"

#include <math.h>

/* Whether t holds at least `want` (2 or 3) different values. A NaN differs
 * from everything, and then the sums below make the result NaN anyway. */
static int distinct_at_least(int n, const double* t, int want)
{
    double seen[2];
    int found = 1;
    int i;
    int j;
    seen[0] = t[0];
    for (i = 1; i < n; ++i) {
        int fresh = 1;
        for (j = 0; j < found; ++j)
            if (t[i] == seen[j])
                fresh = 0;
        if (fresh) {
            if (found + 1 >= want)
                return 1;
            seen[found++] = t[i];
        }
    }
    return found >= want;
}

/* A fit with fewer distinct times than coefficients has no solution: the
 * series becomes NaN, as a division by the zero determinant would make it,
 * without depending on rounding to produce the exact zero. */
static void fill_nan(int n, double* y)
{
    int i;
    for (i = 0; i < n; ++i)
        y[i] = NAN;
}

/* Mean of t, refined by the mean of the deviations from the first estimate
 * so that the centred times sum to zero as closely as the data allows. */
static double centre(int n, const double* t)
{
    double s = 0;
    double c;
    int i;
    for (i = 0; i < n; ++i)
        s += t[i];
    c = s / n;
    s = 0;
    for (i = 0; i < n; ++i)
        s += t[i] - c;
    return c + s / n;
}

void subtractMean(int n, double* y)
{
    double s = 0;
    double mean;
    int i;
    for (i = 0; i < n; ++i)
        s += y[i];
    mean = s / n;
    for (i = 0; i < n; ++i)
        y[i] -= mean;
}

/* Line of y over t: slope b = sum (t - tm)(y - ym) / sum (t - tm)^2; the line
 * ym + b (t - tm) is subtracted. Written around the means rather than as
 * b t + a, whose two large terms cancel when t is a time of day or an epoch
 * count (t near 1.7e9 leaves only 7 digits of a unit residual).
 * The mean of uneven epoch times is no double: tm is off by up to half a unit
 * in its last place (1e-7 s at 1.7e9), and b times that would shift every
 * residual. The differences t - tm are exact, so their own mean dm recovers
 * the part that tm lost. */
void fitLine(int n, const double* t, double* y)
{
    double tm;
    double dm = 0;
    double ym = 0;
    double stt = 0;
    double sty = 0;
    double b;
    int i;
    if (!distinct_at_least(n, t, 2)) {
        fill_nan(n, y);
        return;
    }
    tm = centre(n, t);
    for (i = 0; i < n; ++i) {
        dm += t[i] - tm;
        ym += y[i];
    }
    dm /= n;
    ym /= n;
    for (i = 0; i < n; ++i) {
        const double dt = (t[i] - tm) - dm;
        stt += dt * dt;
        sty += dt * (y[i] - ym);
    }
    b = sty / stt;
    for (i = 0; i < n; ++i)
        y[i] -= ym + b * ((t[i] - tm) - dm);
}

/* y ~ c0 + c1 t + c2 t^2 by least squares, the full fit with the sum of y in
 * it. The normal equations in raw t are hopeless near t = 1.7e9 (their
 * determinant cancels in about 36 digits), so the fit works in
 * u = (t - tm) / s, scaled into [-1, 1], on the basis 1, p1, p2 made
 * orthogonal over the data:
 *   p1 = u - mu,  p2 = p1^2 - alpha p1 - beta,
 * where each coefficient is an independent projection, d_k = <y, p_k> / <p_k, p_k>,
 * and the fitted quadratic is subtracted in that form. */
void fitQuadratic(int n, const double* t, double* y)
{
    double tm, scale = 0, mu = 0;
    double s1 = 0, m2 = 0, m3 = 0, alpha, beta;
    double sy = 0, syp1 = 0, syp2 = 0, q2 = 0;
    double d0, d1, d2;
    int i;
    if (!distinct_at_least(n, t, 3)) {
        fill_nan(n, y);
        return;
    }
    tm = centre(n, t);
    for (i = 0; i < n; ++i) {
        const double a = fabs(t[i] - tm);
        if (a > scale)
            scale = a;
        mu += t[i] - tm;
    }
    mu = mu / scale / n;
    for (i = 0; i < n; ++i) {
        const double p1 = (t[i] - tm) / scale - mu;
        s1 += p1;
        m2 += p1 * p1;
        m3 += p1 * p1 * p1;
    }
    /* p2 orthogonal to 1 and to p1: m2 - alpha s1 - beta n = 0 and
     * m3 - alpha m2 - beta s1 = 0 (s1 is zero up to rounding). */
    alpha = (m3 * n - m2 * s1) / (m2 * n - s1 * s1);
    beta = (m2 - alpha * s1) / n;
    for (i = 0; i < n; ++i) {
        const double p1 = (t[i] - tm) / scale - mu;
        const double p2 = p1 * p1 - alpha * p1 - beta;
        sy += y[i];
        syp1 += y[i] * p1;
        syp2 += y[i] * p2;
        q2 += p2 * p2;
    }
    d0 = sy / n;
    d1 = syp1 / m2;
    d2 = syp2 / q2;
    for (i = 0; i < n; ++i) {
        const double p1 = (t[i] - tm) / scale - mu;
        const double p2 = p1 * p1 - alpha * p1 - beta;
        y[i] -= d0 + d1 * p1 + d2 * p2;
    }
}

short WANDERMATH_CALL RemoveOffset(int n, const double* t, double* x)
{
    if (n < 1 || !t || !x)
        return WANDERMATH_INVALID_ARGUMENT;
    subtractMean(n, x);
    fitLine(n, t, x);
    return WANDERMATH_OK;
}

short WANDERMATH_CALL RemoveDrift(int n, const double* t, double* x)
{
    if (n < 1 || !t || !x)
        return WANDERMATH_INVALID_ARGUMENT;
    subtractMean(n, x);
    fitLine(n, t, x);
    fitQuadratic(n, t, x);
    return WANDERMATH_OK;
}
