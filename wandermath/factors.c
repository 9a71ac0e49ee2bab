/* The averaging-factor lists of the estimators. */
#include "wandermath/wm_internal.h"

/* 10^(1/100) as a double, spelt out so that every build (whatever its pow)
 * produces the same factor list. */
static const double kDecadeStep = 0x1.05f687901262cp+0;

int makeLogTaus(int maxM, double* factors)
{
    double v = 1.0;
    int count = 0;
    factors[count++] = 1;
    if (maxM <= 1)
        return count;
    /* Each round raises v by one hundredth of a decade; rounds that land on
     * the factor of the previous round add nothing. Ends on maxM itself. */
    for (;;) {
        int m;
        v *= kDecadeStep;
        if (v > maxM)
            v = maxM;
        m = (int)(v + 0.5);
        if (m > maxM)
            m = maxM;
        if (m != factors[count - 1])
            factors[count++] = m;
        if (!(v < maxM))
            return count;
    }
}

int octaveCount(int n)
{
    int limit;
    int count = 0;
    long long m;
    if (n < 3)
        return 0;
    limit = n / 3;
    for (m = 1; m <= limit; m *= 2)
        ++count;
    return count;
}
