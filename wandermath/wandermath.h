/*
 * wandermath: clock-stability statistics on phase (time-error) data.
 *
 * Nine plain functions on caller-owned arrays of doubles. No state survives a
 * call; working memory is taken from the heap and released before returning.
 * Calls may run at the same time on different threads when they share no
 * output array. Inputs are only read (RemoveOffset and RemoveDrift change
 * their `x` in place); outputs are written from element 0 on.
 *
 * On 32-bit Windows the library is "wandermath.dll" and every function uses
 * __stdcall; the names are exported undecorated, by name and by ordinal
 * (1 AdevCalc ... 9 TdevCalc, alphabetical).
 *
 * Result codes (every function returns a short):
 *   WANDERMATH_OK                0  success, also for empty or degenerate data
 *   WANDERMATH_INVALID_ARGUMENT  1  see "Invalid arguments" at each function;
 *                                   the count behind a non-null `tauCount` is
 *                                   set to 0 and nothing else is written
 *   WANDERMATH_NO_MEMORY         2  working memory could not be allocated;
 *                                   as above, the count is set to 0 and no
 *                                   output array is written
 * A null pointer where the function reads or writes an array is always an
 * invalid argument.
 *
 * Numerically degenerate input (NaN or infinite samples, all time values of a
 * fit equal, a zero frequency, a zero interval) is computed in plain IEEE
 * arithmetic: the affected outputs become infinite or NaN, nothing traps and
 * nothing loops in proportion to the magnitude of a value.
 */
#ifndef WANDERMATH_H
#define WANDERMATH_H

#if defined(_WIN32) && (defined(_M_IX86) || defined(__i386__))
#define WANDERMATH_CALL __stdcall
#else
#define WANDERMATH_CALL
#endif

/* Exports come from the .def file on Windows; elsewhere the library is built
 * with hidden visibility and only these nine names are made visible. */
#if !defined(_WIN32) && defined(__GNUC__)
#define WANDERMATH_API __attribute__((visibility("default")))
#else
#define WANDERMATH_API
#endif

#define WANDERMATH_OK 0
#define WANDERMATH_INVALID_ARGUMENT 1
#define WANDERMATH_NO_MEMORY 2

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Estimators. `x` holds n phase samples taken every `tau0` (same time unit).
 * For the k-th averaging factor m_k, tau[k] = m_k * tau0 and dev[k] is the
 * statistic; the count behind `tauCount` is the number of entries written.
 */

/* Overlapping Allan deviation over a log-spaced factor list: every factor
 * from 1 to 52, then 100 per decade, ending with maxM = floor((n-1)/2).
 * The count is output only. `tau` and `dev` need floor((n-1)/2) entries,
 * which always suffices (at least 1).
 * Invalid arguments: n < 3, a null pointer. */
WANDERMATH_API short WANDERMATH_CALL AdevCalc(int n, int* tauCount, double tau0, const double* x, double* tau,
                                              double* dev);

/* Modified Allan deviation over the octaves m = 1, 2, 4, ... <= floor(n/3).
 * On input the count is the capacity of `tau` and `dev`; it must be at least
 * floor(log2(floor(n/3))) + 1. On output it is that length.
 * n < 3 is an empty result: the count becomes 0, nothing is written, 0 is
 * returned. Invalid arguments: a null pointer, a capacity (n >= 3) below the
 * octave list's length. */
WANDERMATH_API short WANDERMATH_CALL MdevCalc(int n, int* tauCount, double tau0, const double* x, double* tau,
                                              double* dev);

/* Time deviation (same unit as `x`) over the same octaves as MdevCalc, with
 * the same count rules. */
WANDERMATH_API short WANDERMATH_CALL TdevCalc(int n, int* tauCount, double tau0, const double* x, double* tau,
                                              double* dev);

/* Maximum time interval error. On input the count N is the number of factors
 * wanted; floor(log2 n) + 2 asks for every power of two below n and the whole
 * record. When n is a power of two, N is lowered by one first.
 * Factors: 1, 2, 4, ..., 2^(N-2), each with a window of m + 1 samples, left
 * out when that window is longer than n; then the whole record (n samples),
 * whose entry is labelled tau = n * tau0 although it spans n - 1 intervals.
 * `tau` and `dev` hold the input count; on output the count is the number of
 * entries written (at most N). A NaN sample makes every value NaN.
 * Invalid arguments: n < 1, a null pointer, a count below 1 (after the
 * power-of-two adjustment). */
WANDERMATH_API short WANDERMATH_CALL MtieCalc(int n, int* tauCount, double tau0, const double* x, double* tau,
                                              double* dev);

/*
 * Detrending, in place on `x`; `t` and `x` hold n values.
 * A fit over fewer distinct time values than it has coefficients (2 for the
 * line, 3 for the quadratic) fills `x` with NaN.
 * Invalid arguments: n < 1, a null pointer.
 */

/* Removes the mean and the least-squares line of x over t. */
WANDERMATH_API short WANDERMATH_CALL RemoveOffset(int n, const double* t, double* x);

/* Removes the mean, the line and the least-squares quadratic of x over t. */
WANDERMATH_API short WANDERMATH_CALL RemoveDrift(int n, const double* t, double* x);

/*
 * Probe-data conversion. Every array holds n values; time stamps come as
 * whole seconds and nanoseconds (seconds + nanoseconds * 1e-9). Outputs are
 * in seconds: elapsed[i] is the time since the first probe's T1.
 *
 * removal: 0 subtract the mean of the n results, 1 subtract the smallest,
 *          any other value subtracts nothing.
 * Invalid arguments: n < 1, a null pointer among the arrays read or written.
 */

/* PTP: offset[i] = t2 - t1, minus correctionNs[i] * 1e-9 when
 * applyCorrection is nonzero (correctionNs is read, and may be null, only
 * then). */
WANDERMATH_API short WANDERMATH_CALL ConvertPTPProbeData(short removal, short applyCorrection, int n,
                                                         const double* t1Seconds, const double* t1Nanoseconds,
                                                         const double* t2Seconds, const double* t2Nanoseconds,
                                                         const double* correctionNs, double* elapsed, double* offset);

/* NTP, with F = T2 - T1 and R = T4 - T3: quantity 0 F (forward transit),
 * 1 R (return transit), 2 (F - R) / 2 (clock offset), 3 (F + R) / 2 (one-way
 * delay), 4 F + R (round trip), any other value F. */
WANDERMATH_API short WANDERMATH_CALL ConvertNTPProbeData(short removal, short quantity, int n, const double* t1Seconds,
                                                         const double* t1Nanoseconds, const double* t2Seconds,
                                                         const double* t2Nanoseconds, const double* t3Seconds,
                                                         const double* t3Nanoseconds, const double* t4Seconds,
                                                         const double* t4Nanoseconds, double* elapsed, double* result);

/*
 * Counter readings to phase. times[i] is the whole-unit time stamp of
 * readings[i] (seconds); elapsed[i] = work time i - work time 0, phase[i] the
 * unwrapped phase, both n values.
 *
 * spread:     0 use `times` as they are; nonzero place readings that share a
 *             stamp at evenly spaced instants within their unit, on the grid
 *             of 1/frequencyA.
 * unwrapMode: 0 readings lie in one period (a negative reading has the period
 *             added) and the cycle count moves by at most one per reading;
 *             nonzero it moves by as many periods as needed.
 * detrend:    1 remove the line (as RemoveOffset), 2 line and quadratic (as
 *             RemoveDrift), other no fit. The mean is removed in every case.
 * reference:  0 zero-mean series; 1 phase[0] = 0; 2 phase[0] = p0, the first
 *             reading as unwrapped; 3 phase[0] = whichever of p0, p0 + Q,
 *             p0 - Q is nearest zero (ties keep p0); other as 0.
 * direction:  0 readings are negated, nonzero used as they are.
 * The unwrapping period is always P = 1/frequencyB, while the reference
 * period Q is 1/frequencyA when direction is 0 and 1/frequencyB otherwise.
 * Invalid arguments: n < 1, a null pointer.
 */
WANDERMATH_API short WANDERMATH_CALL ConvertCounterPhase(short detrend, short spread, short unwrapMode, short reference,
                                                         short direction, double frequencyA, double frequencyB, int n,
                                                         const double* times, const double* readings, double* elapsed,
                                                         double* phase);

#ifdef __cplusplus
}
#endif

#endif /* WANDERMATH_H */
