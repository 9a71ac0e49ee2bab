#include "BenchRatio.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

namespace oscbench {

std::vector<RatioSpec>& ratioSpecs()
{
    static std::vector<RatioSpec> specs;
    return specs;
}

namespace {

// Prints to the console as usual and remembers the time per iteration and
// the user counters of every run, so that the ratios can be printed at the end.
class RecordingReporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> seconds;
    std::map<std::string, std::map<std::string, double>> counters;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations == 0)
                continue;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "mean")
                continue;
            std::string name = run.benchmark_name();
            if (run.run_type == Run::RT_Aggregate) {
                const std::string suffix = "_mean";
                if (name.size() > suffix.size() &&
                    name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                    name.erase(name.size() - suffix.size());
            }
            seconds[name] = run.GetAdjustedRealTime();
            for (const auto& counter : run.counters)
                counters[name][counter.first] = counter.second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace
} // namespace oscbench

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    oscbench::RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    int missed = 0;
    for (const auto& spec : oscbench::ratioSpecs()) {
        std::string subject = spec.subject;
        double units = 1;
        if (!spec.per.empty()) {
            subject += " per " + spec.per;
            units = reporter.counters[spec.subject][spec.per]; // 0 when not counted
        }
        // The subject's and the baseline's measure: their time, or a counter.
        double subjectValue = 0;
        double baselineValue = 0;
        if (!spec.counter.empty()) {
            subject += " " + spec.counter;
            subjectValue = reporter.counters[spec.subject][spec.counter];
            baselineValue = reporter.counters[spec.baseline][spec.counter];
        } else {
            auto s = reporter.seconds.find(spec.subject);
            auto b = reporter.seconds.find(spec.baseline);
            subjectValue = s == reporter.seconds.end() ? 0 : s->second;
            baselineValue = b == reporter.seconds.end() ? 0 : b->second;
        }
        if (subjectValue <= 0 || baselineValue <= 0 || units <= 0) {
            std::printf("ratio %s / %s: not measured\n", subject.c_str(), spec.baseline.c_str());
            continue;
        }
        const double ratio = subjectValue / units / baselineValue;
        const bool ok = spec.maxRatio <= 0 || ratio <= spec.maxRatio;
        if (!ok)
            ++missed;
        if (spec.maxRatio > 0)
            std::printf("ratio %s / %s = %.3f (target <= %.2f) %s\n", subject.c_str(), spec.baseline.c_str(), ratio,
                        spec.maxRatio, ok ? "ok" : "MISSED");
        else
            std::printf("ratio %s / %s = %.3f\n", subject.c_str(), spec.baseline.c_str(), ratio);
    }
    // Missed targets are reported, not fatal: timings vary between machines.
    if (missed)
        std::printf("%d ratio target(s) missed\n", missed);
    return 0;
}
