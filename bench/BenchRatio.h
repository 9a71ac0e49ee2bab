#pragma once
// Ratio reporting for benchmarks: every benchmark in bench/ measures the code
// under test against a baseline in the same run, and the target is stated as
// a ratio. Link against `benchratio` (which provides main) and declare pairs:
//
//   OSC_BENCH_RATIO("BM_Format/1000000", "BM_SnprintfBaseline/1000000", 3.0);
//
// After the run, each pair prints
//   ratio BM_Format/1000000 / BM_SnprintfBaseline/1000000 = 1.84 (target <= 3.00) ok
// using the mean real time per iteration. Names are the full benchmark names
// as Google Benchmark prints them. A "<=" target of 0 only prints the ratio.
//
// A subject that does several units of work per iteration (and counts them in
// a user counter, state.counters["taus"] = count) can be set against a
// baseline that does one, per unit:
//
//   OSC_BENCH_RATIO_PER("BM_AdevCalc/fm_1e7", "taus", "BM_Memcpy/1e7", 0.5);
//
// prints the subject's time divided by its counter's value over the baseline's.
//
// A quantity other than time that both count in the same user counter (peak
// memory, say) is compared by that counter's values:
//
//   OSC_BENCH_COUNTER_RATIO("BM_StartUp/program", "BM_StartUp/baseline", "peakKiB", 1.3);

#include <string>
#include <vector>

namespace oscbench {

struct RatioSpec {
    std::string subject;
    std::string baseline;
    double maxRatio;     // the subject may take at most this many times the baseline
    std::string per;     // a user counter of the subject that divides its time; empty for none
    std::string counter; // a user counter of both compared in place of the time; empty for none
};

std::vector<RatioSpec>& ratioSpecs();

struct RatioRegistrar {
    RatioRegistrar(const char* subject, const char* baseline, double maxRatio, const char* per = "",
                   const char* counter = "")
    {
        ratioSpecs().push_back({subject, baseline, maxRatio, per, counter});
    }
};

} // namespace oscbench

#define OSC_BENCH_CONCAT2(a, b) a##b
#define OSC_BENCH_CONCAT(a, b) OSC_BENCH_CONCAT2(a, b)
#define OSC_BENCH_RATIO(subject, baseline, maxRatio) \
    static ::oscbench::RatioRegistrar OSC_BENCH_CONCAT(oscRatio_, __COUNTER__)(subject, baseline, maxRatio)
#define OSC_BENCH_RATIO_PER(subject, per, baseline, maxRatio) \
    static ::oscbench::RatioRegistrar OSC_BENCH_CONCAT(oscRatio_, __COUNTER__)(subject, baseline, maxRatio, per)
#define OSC_BENCH_COUNTER_RATIO(subject, baseline, counter, maxRatio) \
    static ::oscbench::RatioRegistrar OSC_BENCH_CONCAT(oscRatio_, __COUNTER__)(subject, baseline, maxRatio, "", counter)
