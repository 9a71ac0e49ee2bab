#include "BenchRatio.h"
#include "core/kcl/Kcl_Compiler.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// Reading a device database document in the literal form against python's
// json.loads of the same text, timed in the same run. The document is JSON
// and a Kcl literal at once: 10^4 entries of about ten keys (strings,
// integers, decimals, booleans, small lists and maps), about 5 MB.

namespace {

const std::string& document()
{
    static const std::string text = [] {
        static const char* const kUnits[] = {"Hz", "s", "V", "dBc", "ppm", ""};
        static const char* const kGroups[] = {"Frequency", "Phase", "Holdover", "Interfaces", "Alarms"};
        std::string out = "{\"version\": 3, \"entries\": [\n";
        unsigned seed = 12345;
        auto next = [&seed] {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 8) & 0xffffff;
        };
        char buffer[1024];
        for (int i = 0; i < 10000; ++i) {
            const unsigned r = next();
            std::snprintf(buffer, sizeof buffer,
                          "  {\"name\": \"dev.group%d.parameter%d\", \"unit\": \"%s\", \"default\": %u, "
                          "\"min\": %d, \"max\": %u.%03u, \"step\": %u.5e-%u, \"readOnly\": %s, "
                          "\"format\": \"%%.%uf\", \"choices\": [\"auto\", \"manual\", \"external %u\"], "
                          "\"tags\": {\"platform\": \"arm\", \"ver\": \">%u.%u\", \"factory\": %s}, "
                          "\"group\": \"%s\", \"description\": \"Parameter %d of group %d: the value the "
                          "device applies after the next restart; written by the \\\"%s\\\" page and kept "
                          "across firmware updates.\\tSee the manual, section %u.%u.\"}%s\n",
                          i % 97, i, kUnits[r % 6], r % 100000, -int(r % 5000), r, r % 1000, r % 10, 1 + r % 12,
                          (r & 1) ? "true" : "false", r % 9, r % 4, 1 + r % 3, r % 10, (r & 2) ? "true" : "false",
                          kGroups[r % 5], i, i % 97, kGroups[(r >> 4) % 5], r % 20, r % 7, i + 1 < 10000 ? "," : "");
            out += buffer;
        }
        out += "]}\n";
        return out;
    }();
    return text;
}

void BM_KclParseLiteral(benchmark::State& state)
{
    const std::string& text = document();
    kest::Kcl_Compiler compiler;
    for (auto _ : state) {
        kest::Value value = compiler.parseLiteral(text.data(), int(text.size()));
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["MB"] = benchmark::Counter(double(text.size()) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_KclParseLiteral)->Unit(benchmark::kMillisecond)->UseRealTime();

// python3 reads the document from a file and reports the best of five
// json.loads calls on the decoded text; only that call is timed.
void BM_PythonJsonLoads(benchmark::State& state)
{
    const std::string& text = document();
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("osc_bench_kcl_literal_" + std::to_string(::getpid()) + ".json");
    std::ofstream(path, std::ios::binary) << text;
    const std::string command = "python3 -c \"import json, sys, time\n"
                                "text = open(sys.argv[1], 'rb').read().decode('utf-8')\n"
                                "best = None\n"
                                "for _ in range(5):\n"
                                "    t = time.perf_counter(); json.loads(text); t = time.perf_counter() - t\n"
                                "    best = t if best is None or t < best else best\n"
                                "print(repr(best))\" '" +
                                path.string() + "'";
    for (auto _ : state) {
        std::FILE* pipe = ::popen(command.c_str(), "r");
        double seconds = 0;
        if (pipe == nullptr || std::fscanf(pipe, "%lf", &seconds) != 1 || ::pclose(pipe) != 0 || seconds <= 0) {
            state.SkipWithError("python3 did not run");
            break;
        }
        state.SetIterationTime(seconds);
    }
    std::filesystem::remove(path);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["MB"] = benchmark::Counter(double(text.size()) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PythonJsonLoads)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace

// Target: parseLiteral at least as fast as json.loads.
OSC_BENCH_RATIO("BM_KclParseLiteral/real_time", "BM_PythonJsonLoads/iterations:3/manual_time", 1.0);
