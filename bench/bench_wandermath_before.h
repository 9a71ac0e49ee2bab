#pragma once
/* The estimators as they were before the rewrite for large records; the
 * benchmark's baseline (bench_wandermath_before.c). Same arguments and
 * results as AdevCalc, MdevCalc and TdevCalc. */

#ifdef __cplusplus
extern "C" {
#endif

short beforeAdevCalc(int n, int* tauCount, double tau0, const double* x, double* tau, double* dev);
short beforeMdevCalc(int n, int* tauCount, double tau0, const double* x, double* tau, double* dev);
short beforeTdevCalc(int n, int* tauCount, double tau0, const double* x, double* tau, double* dev);

#ifdef __cplusplus
}
#endif
