/* Internal routines shared by the wandermath sources; never exported. */
#ifndef WM_INTERNAL_H
#define WM_INTERNAL_H

#include "wandermath/wandermath.h"

/* The log-spaced factors 1 .. maxM, 100 per decade, written as whole
 * numbers to `factors`, which has room for max(maxM, 1) of them (the list
 * rises strictly, so it can never be longer). Returns the list's length. */
int makeLogTaus(int maxM, double* factors);

/* Length of the octave list 1, 2, 4, ... <= floor(n/3); 0 for n < 3. */
int octaveCount(int n);

/* 2.0, read at run time by the second-difference loops: a compiler would
 * otherwise turn 2 * b into b + b, an addition, and additions are what
 * bounds those loops' speed (the doubling is exact either way). */
extern const volatile double wmTwo;

/* Least-squares fits of y over t. Each fits the whole series and subtracts
 * the fitted polynomial from y in place. A fit over fewer distinct values of
 * t than it has coefficients fills y with NaN. */
void subtractMean(int n, double* y);
void fitLine(int n, const double* t, double* y);
void fitQuadratic(int n, const double* t, double* y);

#endif
