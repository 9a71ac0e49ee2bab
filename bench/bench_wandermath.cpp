#include "BenchRatio.h"
#include "bench_wandermath_before.h"
#include "wandermath/wandermath.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

// The stability library against the naive forms of the same statistics, on
// Park-Miller noise: white FM (phase = running sum of uniform frequency, so
// rising: the worst case for tracking window extremes) and white PM (the
// uniform values as phase). Record lengths 10^6 and 10^7. At 10^7 the record
// (80 MB) is far larger than any cache, and the estimators are also set
// against one copy of it per averaging factor: what a sweep over the record
// for each factor would cost at the memory's speed.
//
// ADEV, MDEV and TDEV are also measured at every record length from 10^3 to
// 10^7 against the library's estimators as they were before the rewrite for
// large records (bench_wandermath_before.c), and against the same statistics
// written plainly in numpy (python3-numpy), which the script times itself.

namespace {

enum Noise { WhiteFm, WhitePm };

const std::vector<double>& phase(Noise kind, int n)
{
    static std::map<std::pair<int, int>, std::vector<double>> cache;
    auto& x = cache[{int(kind), n}];
    if (x.empty()) {
        x.resize(n);
        std::int64_t v = 1234567890;
        double sum = 0;
        for (int i = 0; i < n; ++i) {
            const double y = double(v) / 2147483647.0;
            v = (16807 * v) % 2147483647;
            x[i] = kind == WhiteFm ? (sum += y * 1e-9) : y * 1e-9;
        }
    }
    return x;
}

// The log-spaced factors, as the library lists them.
const std::vector<int>& adevFactors(int n)
{
    static std::map<int, std::vector<int>> cache;
    auto& m = cache[n];
    if (m.empty()) {
        const std::vector<double> x(n, 0.0);
        std::vector<double> tau((n - 1) / 2), dev((n - 1) / 2);
        int count = 0;
        AdevCalc(n, &count, 1.0, x.data(), tau.data(), dev.data());
        for (int k = 0; k < count; ++k)
            m.push_back(int(std::lround(tau[k])));
    }
    return m;
}

// --- Memory ----------------------------------------------------------------

// One copy of the record into a buffer whose pages are already in place.
void BM_Memcpy(benchmark::State& state, int n)
{
    const std::vector<double>& x = phase(WhiteFm, n);
    std::vector<double> copy(x.size());
    std::memcpy(copy.data(), x.data(), x.size() * sizeof(double));
    for (auto _ : state) {
        std::memcpy(copy.data(), x.data(), x.size() * sizeof(double));
        benchmark::ClobberMemory();
    }
}

// --- ADEV ------------------------------------------------------------------

void BM_AdevCalc(benchmark::State& state, Noise kind, int n)
{
    const std::vector<double>& x = phase(kind, n);
    std::vector<double> tau((n - 1) / 2), dev((n - 1) / 2);
    int count = 0;
    AdevCalc(n, &count, 1.0, x.data(), tau.data(), dev.data()); // warm-up
    for (auto _ : state) {
        AdevCalc(n, &count, 1.0, x.data(), tau.data(), dev.data());
        benchmark::DoNotOptimize(dev.data());
    }
    state.counters["taus"] = count;
}

// The library's ADEV before the rewrite for large records.
void BM_AdevBefore(benchmark::State& state, Noise kind, int n)
{
    const std::vector<double>& x = phase(kind, n);
    std::vector<double> tau((n - 1) / 2), dev((n - 1) / 2);
    int count = 0;
    beforeAdevCalc(n, &count, 1.0, x.data(), tau.data(), dev.data()); // warm-up
    for (auto _ : state) {
        beforeAdevCalc(n, &count, 1.0, x.data(), tau.data(), dev.data());
        benchmark::DoNotOptimize(dev.data());
    }
}

// The formula as written, one sum per factor.
void BM_AdevPlain(benchmark::State& state, Noise kind, int n)
{
    const std::vector<double>& x = phase(kind, n);
    const std::vector<int>& factors = adevFactors(n);
    std::vector<double> dev(factors.size());
    for (auto _ : state) {
        for (size_t k = 0; k < factors.size(); ++k) {
            const int m = factors[k];
            const int d = n - 2 * m;
            double s = 0;
            for (int i = 0; i < d; ++i) {
                const double e = x[i + 2 * m] - 2 * x[i + m] + x[i];
                s += e * e;
            }
            dev[k] = std::sqrt(s / (2.0 * d * double(m) * m));
        }
        benchmark::DoNotOptimize(dev.data());
    }
}

// --- MDEV and TDEV ---------------------------------------------------------

// Both sides are measured after one warm-up call, so that neither pays for
// the first touch of its memory inside the timing.
template <bool Modified>
void BM_TvarCalc(benchmark::State& state, Noise kind, int n)
{
    const std::vector<double>& x = phase(kind, n);
    std::vector<double> tau(40), dev(40);
    int count = 40;
    (Modified ? MdevCalc : TdevCalc)(n, &count, 1.0, x.data(), tau.data(), dev.data());
    for (auto _ : state) {
        count = 40;
        (Modified ? MdevCalc : TdevCalc)(n, &count, 1.0, x.data(), tau.data(), dev.data());
        benchmark::DoNotOptimize(dev.data());
    }
    state.counters["taus"] = count;
}

// The library's MDEV and TDEV before the rewrite for large records.
template <bool Modified>
void BM_TvarBefore(benchmark::State& state, Noise kind, int n)
{
    const std::vector<double>& x = phase(kind, n);
    std::vector<double> tau(40), dev(40);
    int count = 40;
    (Modified ? beforeMdevCalc : beforeTdevCalc)(n, &count, 1.0, x.data(), tau.data(), dev.data());
    for (auto _ : state) {
        count = 40;
        (Modified ? beforeMdevCalc : beforeTdevCalc)(n, &count, 1.0, x.data(), tau.data(), dev.data());
        benchmark::DoNotOptimize(dev.data());
    }
}

// The direct formula: each octave's m-sample averages afresh by a running
// sum into avg (n entries), then the second differences of the averages.
template <bool Modified>
void tvarRunningSum(const std::vector<double>& x, std::vector<double>& avg, std::vector<double>& dev)
{
    const int n = int(x.size());
    int k = 0;
    for (int m = 1; m <= n / 3; m *= 2, ++k) {
        const int len = n - m + 1;
        double s = 0;
        for (int i = 0; i < m; ++i)
            s += x[i];
        avg[0] = s / m;
        for (int j = 1; j < len; ++j) {
            s += x[j + m - 1] - x[j - 1];
            avg[j] = s / m;
        }
        const int d = n - 3 * m + 1;
        double sum = 0;
        for (int j = 0; j < d; ++j) {
            const double e = avg[j + 2 * m] - 2 * avg[j + m] + avg[j];
            sum += e * e;
        }
        const double tvar = sum / (6.0 * d);
        dev[k] = Modified ? std::sqrt(3 * tvar) / m : std::sqrt(tvar);
    }
}

// The buffer is allocated, and written once, outside the timing.
template <bool Modified>
void BM_TvarRunningSum(benchmark::State& state, Noise kind, int n)
{
    const std::vector<double>& x = phase(kind, n);
    std::vector<double> avg(n), dev(40);
    tvarRunningSum<Modified>(x, avg, dev);
    for (auto _ : state) {
        tvarRunningSum<Modified>(x, avg, dev);
        benchmark::DoNotOptimize(dev.data());
    }
}

void BM_MdevCalc(benchmark::State& state, Noise kind, int n) { BM_TvarCalc<true>(state, kind, n); }
void BM_TdevCalc(benchmark::State& state, Noise kind, int n) { BM_TvarCalc<false>(state, kind, n); }
void BM_MdevDirect(benchmark::State& state, Noise kind, int n) { BM_TvarRunningSum<true>(state, kind, n); }
void BM_TdevDirect(benchmark::State& state, Noise kind, int n) { BM_TvarRunningSum<false>(state, kind, n); }
void BM_MdevBefore(benchmark::State& state, Noise kind, int n) { BM_TvarBefore<true>(state, kind, n); }
void BM_TdevBefore(benchmark::State& state, Noise kind, int n) { BM_TvarBefore<false>(state, kind, n); }

// --- MTIE ------------------------------------------------------------------

void BM_MtieCalc(benchmark::State& state, Noise kind, int n)
{
    const std::vector<double>& x = phase(kind, n);
    const int wanted = int(std::floor(std::log2(double(n)))) + 2;
    std::vector<double> tau(wanted), dev(wanted);
    for (auto _ : state) {
        int count = wanted;
        MtieCalc(n, &count, 1.0, x.data(), tau.data(), dev.data());
        benchmark::DoNotOptimize(dev.data());
    }
}

// A scan of every window, for the windows of 2 to 1025 samples only.
void BM_MtieScanTo1025(benchmark::State& state, Noise kind, int n)
{
    const std::vector<double>& x = phase(kind, n);
    std::vector<double> dev(11);
    for (auto _ : state) {
        for (int k = 0; k <= 10; ++k) {
            const int w = (1 << k) + 1;
            double best = 0;
            for (int j = 0; j + w <= n; ++j) {
                double hi = x[j], lo = x[j];
                for (int i = j + 1; i < j + w; ++i) {
                    if (x[i] > hi)
                        hi = x[i];
                    if (x[i] < lo)
                        lo = x[i];
                }
                if (hi - lo > best)
                    best = hi - lo;
            }
            dev[k] = best;
        }
        benchmark::DoNotOptimize(dev.data());
    }
}

// --- Against numpy ---------------------------------------------------------

// The same statistics over the same factors, written plainly in numpy: one
// vectorised expression per factor, MDEV and TDEV from a cumulative sum.
// Run by Debian's python3 (python3-numpy); it times its own calls
// (perf_counter, repeated for at least 0.3 s) and prints seconds per call,
// so neither the interpreter's start nor the reading of the data counts.
const char* const kNumpyScript = R"(
import sys, time
import numpy as np
kind, path, factors = sys.argv[1], sys.argv[2], [int(m) for m in sys.argv[3].split(',')]
x = np.fromfile(path, dtype=np.float64)
n = len(x)
def adev():
    out = np.empty(len(factors))
    for k, m in enumerate(factors):
        e = x[2 * m:] - 2 * x[m:n - m] + x[:n - 2 * m]
        out[k] = np.sqrt(np.sum(e * e) / (2 * (n - 2 * m))) / m
    return out
def tvar():
    c = np.concatenate(([0.0], np.cumsum(x)))
    out = np.empty(len(factors))
    for k, m in enumerate(factors):
        d = n - 3 * m + 1
        inner = c[3 * m:3 * m + d] - 3 * c[2 * m:2 * m + d] + 3 * c[m:m + d] - c[:d]
        out[k] = np.sum(inner * inner) / (6.0 * m * m * d)
    return out
def mdev():
    return np.sqrt(3 * tvar()) / np.array(factors)
def tdev():
    return np.sqrt(tvar())
f = {'adev': adev, 'mdev': mdev, 'tdev': tdev}[kind]
calls, start = 0, time.perf_counter()
while True:
    f()
    calls += 1
    spent = time.perf_counter() - start
    if spent >= 0.3:
        break
print(spent / calls)
)";

const char* const kPython = "/usr/bin/python3";

bool numpyPresent()
{
    static const bool present = std::system((std::string(kPython) + " -c 'import numpy' >/dev/null 2>&1").c_str()) == 0;
    return present;
}

// A file of its own in the temporary folder, removed at exit.
struct ScratchFile {
    std::string path;
    explicit ScratchFile(const std::string& name)
    {
        const char* tmp = std::getenv("TMPDIR");
        path =
            std::string(tmp != nullptr ? tmp : "/tmp") + "/bench_wandermath_" + std::to_string(getpid()) + "_" + name;
    }
    ~ScratchFile() { std::remove(path.c_str()); }
};

// Seconds per call of the numpy form of kind over the record and factors;
// negative when the script failed.
double numpySeconds(const char* kind, const std::vector<double>& x, const std::vector<int>& factors)
{
    static ScratchFile script("estimators.py");
    static const bool written = [] {
        FILE* f = std::fopen(script.path.c_str(), "w");
        const bool ok = f != nullptr && std::fputs(kNumpyScript, f) >= 0;
        return (f == nullptr || std::fclose(f) == 0) && ok;
    }();
    ScratchFile data("phase.f64");
    FILE* f = std::fopen(data.path.c_str(), "wb");
    if (!written || f == nullptr)
        return -1;
    const bool stored = std::fwrite(x.data(), sizeof(double), x.size(), f) == x.size();
    if (std::fclose(f) != 0 || !stored)
        return -1;
    std::string list;
    for (int m : factors) {
        if (!list.empty())
            list += ',';
        list += std::to_string(m);
    }
    const std::string command = std::string(kPython) + " " + script.path + " " + kind + " " + data.path + " " + list;
    FILE* out = popen(command.c_str(), "r");
    if (out == nullptr)
        return -1;
    double seconds = -1;
    if (std::fscanf(out, "%lf", &seconds) != 1)
        seconds = -1;
    return pclose(out) == 0 ? seconds : -1;
}

const std::vector<int>& octaveFactors(int n)
{
    static std::map<int, std::vector<int>> cache;
    auto& m = cache[n];
    if (m.empty())
        for (int f = 1; f <= n / 3; f *= 2)
            m.push_back(f);
    return m;
}

// One run of the script, which repeats the calls itself.
void BM_Numpy(benchmark::State& state, const char* kind, int n)
{
    if (!numpyPresent()) {
        state.SkipWithError("python3-numpy not found (Debian's /usr/bin/python3): the ratio to numpy is skipped");
        return;
    }
    const std::vector<double>& x = phase(WhiteFm, n);
    const std::vector<int>& factors = std::strcmp(kind, "adev") == 0 ? adevFactors(n) : octaveFactors(n);
    for (auto _ : state) {
        const double seconds = numpySeconds(kind, x, factors);
        if (seconds <= 0) {
            state.SkipWithError("the numpy script failed");
            return;
        }
        state.SetIterationTime(seconds);
    }
}

// --- Counter unwrapping ----------------------------------------------------

// 10^6 readings within a 100 ns period; with jumps, every 1000th reading
// moves the series by one more second (10^7 periods): 10^3 jumps, which a
// walk of one period per step would need 10^10 iterations for.
void BM_CounterUnwrap(benchmark::State& state, bool jumps)
{
    const int n = 1000000;
    const std::vector<double>& noise = phase(WhitePm, n); // up to 1 ns
    std::vector<double> times(n), readings(n), elapsed(n), out(n);
    for (int i = 0; i < n; ++i) {
        times[i] = i;
        readings[i] = 50e-9 + 40.0 * noise[i] + (jumps ? double(i / 1000) : 0.0);
    }
    for (auto _ : state) {
        ConvertCounterPhase(0, 0, 1, 0, 1, 1.0, 1e7, n, times.data(), readings.data(), elapsed.data(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
}

} // namespace

BENCHMARK_CAPTURE(BM_AdevCalc, fm_1e6, WhiteFm, 1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AdevPlain, fm_1e6, WhiteFm, 1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AdevCalc, pm_1e6, WhitePm, 1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AdevPlain, pm_1e6, WhitePm, 1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AdevCalc, fm_1e7, WhiteFm, 10000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AdevPlain, fm_1e7, WhiteFm, 10000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AdevCalc, pm_1e7, WhitePm, 10000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AdevPlain, pm_1e7, WhitePm, 10000000)->Unit(benchmark::kMillisecond);
OSC_BENCH_RATIO("BM_AdevCalc/fm_1e6", "BM_AdevPlain/fm_1e6", 1.25);
OSC_BENCH_RATIO("BM_AdevCalc/pm_1e6", "BM_AdevPlain/pm_1e6", 1.25);
OSC_BENCH_RATIO("BM_AdevCalc/fm_1e7", "BM_AdevPlain/fm_1e7", 1.25);
OSC_BENCH_RATIO("BM_AdevCalc/pm_1e7", "BM_AdevPlain/pm_1e7", 1.25);

BENCHMARK_CAPTURE(BM_Memcpy, 1e7, 10000000)->Unit(benchmark::kMillisecond);
// Several factors per sweep over the record: at most half a copy per factor.
OSC_BENCH_RATIO_PER("BM_AdevCalc/fm_1e7", "taus", "BM_Memcpy/1e7", 0.5);
OSC_BENCH_RATIO_PER("BM_AdevCalc/pm_1e7", "taus", "BM_Memcpy/1e7", 0.5);

#define OSC_TVAR_BENCH(label, kind, n)                                               \
    BENCHMARK_CAPTURE(BM_MdevCalc, label, kind, n)->Unit(benchmark::kMillisecond);   \
    BENCHMARK_CAPTURE(BM_MdevDirect, label, kind, n)->Unit(benchmark::kMillisecond); \
    BENCHMARK_CAPTURE(BM_TdevCalc, label, kind, n)->Unit(benchmark::kMillisecond);   \
    BENCHMARK_CAPTURE(BM_TdevDirect, label, kind, n)->Unit(benchmark::kMillisecond)
OSC_TVAR_BENCH(fm_1e6, WhiteFm, 1000000);
OSC_TVAR_BENCH(pm_1e6, WhitePm, 1000000);
OSC_TVAR_BENCH(fm_1e7, WhiteFm, 10000000);
OSC_TVAR_BENCH(pm_1e7, WhitePm, 10000000);
OSC_BENCH_RATIO("BM_MdevCalc/fm_1e6", "BM_MdevDirect/fm_1e6", 1.1);
OSC_BENCH_RATIO("BM_MdevCalc/pm_1e6", "BM_MdevDirect/pm_1e6", 1.1);
OSC_BENCH_RATIO("BM_MdevCalc/fm_1e7", "BM_MdevDirect/fm_1e7", 1.1);
OSC_BENCH_RATIO("BM_MdevCalc/pm_1e7", "BM_MdevDirect/pm_1e7", 1.1);
OSC_BENCH_RATIO("BM_TdevCalc/fm_1e6", "BM_TdevDirect/fm_1e6", 1.1);
OSC_BENCH_RATIO("BM_TdevCalc/pm_1e6", "BM_TdevDirect/pm_1e6", 1.1);
OSC_BENCH_RATIO("BM_TdevCalc/fm_1e7", "BM_TdevDirect/fm_1e7", 1.1);
OSC_BENCH_RATIO("BM_TdevCalc/pm_1e7", "BM_TdevDirect/pm_1e7", 1.1);
OSC_BENCH_RATIO_PER("BM_MdevCalc/fm_1e7", "taus", "BM_Memcpy/1e7", 0);
OSC_BENCH_RATIO_PER("BM_MdevCalc/pm_1e7", "taus", "BM_Memcpy/1e7", 0);
OSC_BENCH_RATIO_PER("BM_TdevCalc/fm_1e7", "taus", "BM_Memcpy/1e7", 0);
OSC_BENCH_RATIO_PER("BM_TdevCalc/pm_1e7", "taus", "BM_Memcpy/1e7", 0);

BENCHMARK_CAPTURE(BM_MtieCalc, fm_1e6, WhiteFm, 1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MtieCalc, pm_1e6, WhitePm, 1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MtieCalc, fm_1e7, WhiteFm, 10000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MtieCalc, pm_1e7, WhitePm, 10000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MtieScanTo1025, fm_1e6, WhiteFm, 1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MtieScanTo1025, pm_1e6, WhitePm, 1000000)->Unit(benchmark::kMillisecond);
// Linear per window size: ten times the data, at most about 15 times the time.
OSC_BENCH_RATIO("BM_MtieCalc/fm_1e7", "BM_MtieCalc/fm_1e6", 15);
OSC_BENCH_RATIO("BM_MtieCalc/pm_1e7", "BM_MtieCalc/pm_1e6", 15);
// Every window size against the scan of the small ones alone.
OSC_BENCH_RATIO("BM_MtieCalc/fm_1e6", "BM_MtieScanTo1025/fm_1e6", 0.25);
OSC_BENCH_RATIO("BM_MtieCalc/pm_1e6", "BM_MtieScanTo1025/pm_1e6", 0.25);

// A few milliseconds each: the mean of several repetitions evens out the noise.
BENCHMARK_CAPTURE(BM_CounterUnwrap, jumps, true)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_CounterUnwrap, no_jumps, false)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
OSC_BENCH_RATIO("BM_CounterUnwrap/jumps/repeats:7", "BM_CounterUnwrap/no_jumps/repeats:7", 1.1);

// Every record length from 10^3 to 10^7 against the estimators as they were
// before the rewrite for large records: no slower at any of them.
#define OSC_BEFORE_BENCH(label, n)                                                      \
    BENCHMARK_CAPTURE(BM_AdevCalc, label, WhiteFm, n)->Unit(benchmark::kMillisecond);   \
    BENCHMARK_CAPTURE(BM_AdevBefore, label, WhiteFm, n)->Unit(benchmark::kMillisecond); \
    BENCHMARK_CAPTURE(BM_MdevCalc, label, WhiteFm, n)->Unit(benchmark::kMillisecond);   \
    BENCHMARK_CAPTURE(BM_MdevBefore, label, WhiteFm, n)->Unit(benchmark::kMillisecond); \
    BENCHMARK_CAPTURE(BM_TdevCalc, label, WhiteFm, n)->Unit(benchmark::kMillisecond);   \
    BENCHMARK_CAPTURE(BM_TdevBefore, label, WhiteFm, n)->Unit(benchmark::kMillisecond); \
    OSC_BENCH_RATIO("BM_AdevCalc/" #label, "BM_AdevBefore/" #label, 1.0);               \
    OSC_BENCH_RATIO("BM_MdevCalc/" #label, "BM_MdevBefore/" #label, 1.0);               \
    OSC_BENCH_RATIO("BM_TdevCalc/" #label, "BM_TdevBefore/" #label, 1.0)
OSC_BEFORE_BENCH(w_1e3, 1000);
OSC_BEFORE_BENCH(w_1e4, 10000);
OSC_BEFORE_BENCH(w_1e5, 100000);
OSC_BEFORE_BENCH(w_1e6, 1000000);
OSC_BEFORE_BENCH(w_1e7, 10000000);

// The same estimators in numpy: at least ten times faster. ADEV in numpy at
// 10^7 (about 700 factors, each several passes over 80 MB) takes minutes and
// is left out.
#define OSC_NUMPY_BENCH(name, kind, label, n)            \
    BENCHMARK_CAPTURE(BM_Numpy, name##_##label, kind, n) \
        ->Unit(benchmark::kMillisecond)                  \
        ->UseManualTime()                                \
        ->Iterations(1);                                 \
    OSC_BENCH_RATIO("BM_" #name "Calc/" #label, "BM_Numpy/" #name "_" #label "/iterations:1/manual_time", 0.1)
OSC_NUMPY_BENCH(Adev, "adev", w_1e3, 1000);
OSC_NUMPY_BENCH(Adev, "adev", w_1e4, 10000);
OSC_NUMPY_BENCH(Adev, "adev", w_1e5, 100000);
OSC_NUMPY_BENCH(Adev, "adev", w_1e6, 1000000);
OSC_NUMPY_BENCH(Mdev, "mdev", w_1e3, 1000);
OSC_NUMPY_BENCH(Mdev, "mdev", w_1e4, 10000);
OSC_NUMPY_BENCH(Mdev, "mdev", w_1e5, 100000);
OSC_NUMPY_BENCH(Mdev, "mdev", w_1e6, 1000000);
OSC_NUMPY_BENCH(Mdev, "mdev", w_1e7, 10000000);
OSC_NUMPY_BENCH(Tdev, "tdev", w_1e3, 1000);
OSC_NUMPY_BENCH(Tdev, "tdev", w_1e4, 10000);
OSC_NUMPY_BENCH(Tdev, "tdev", w_1e5, 100000);
OSC_NUMPY_BENCH(Tdev, "tdev", w_1e6, 1000000);
OSC_NUMPY_BENCH(Tdev, "tdev", w_1e7, 10000000);
