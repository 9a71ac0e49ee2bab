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

/* The estimators' inner loops also come in an AVX form on x86-64, chosen at
 * run time when the processor has AVX: four partial sums, or four averaging
 * factors, side by side in one register. Each lane does the operations of
 * the plain form in the same order, so both give the same bits. Never with
 * FMA: a fused multiply-add rounds once where the plain form rounds twice.
 * WANDERMATH_PORTABLE builds the plain forms only (the tests check both). */
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(WANDERMATH_PORTABLE)
#define WM_AVX 1
static inline int wmHaveAvx(void) { return __builtin_cpu_supports("avx"); }
#else
#define WM_AVX 0
#endif

/* Least-squares fits of y over t. Each fits the whole series and subtracts
 * the fitted polynomial from y in place. A fit over fewer distinct values of
 * t than it has coefficients fills y with NaN. */
void subtractMean(int n, double* y);
void fitLine(int n, const double* t, double* y);
void fitQuadratic(int n, const double* t, double* y);

#endif
