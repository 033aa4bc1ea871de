// Loading a 1,000,000-row, 4-column CSV file with LoadDelimited (DelimLoad-64.zek in the
// stand-in host) against the plainest reader: getline, split at commas, from_chars into vectors.
// The goal: LoadDelimited takes at most twice the plain reader's time.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/host_operations.h"
#include "host/module_loader.h"
#include "host/stand_in_host.h"

namespace {

// Every benchmark iteration loads or parses all of these rows, and the item counts below are
// iterations times this number.
constexpr int64_t ROWS = 1000000;
constexpr int COLUMNS = 4;

// The benchmark file, written once: a header and rows of numbers of mixed lengths.
const std::string& DataFile()
{
    // The lambda runs only on the first call, so both benchmarks share one file that is written
    // outside any timed loop; the path is kept until the program ends.
    static const std::string path = [] {
        std::string folder = std::filesystem::temp_directory_path().string() + "/delimload_bench_XXXXXX";
        // mkdtemp fills in the six X characters in place, which is why folder.data() is passed; if
        // the folder cannot be made, the run aborts.
        if (mkdtemp(folder.data()) == nullptr) std::abort();
        std::string file = folder + "/rows.csv";
        std::ofstream out(file, std::ios::binary);
        out << "time,volts,amps,count\n";
        char line[128];
        for (int64_t i = 0; i < ROWS; ++i) {
            // The row for i = 1000 begins "1.000000,", with a sine in [-12.5, 12.5] and a count
            // from 0 to 976 after it; n excludes the terminating null.
            const int n =
                std::snprintf(line, sizeof line, "%.6f,%.9g,%.4e,%lld\n", static_cast<double>(i) * 0.001,
                              std::sin(static_cast<double>(i)) * 12.5, static_cast<double>(i) * 3.25e-7,
                              static_cast<long long>(i % 977));
            out.write(line, n);
        }
        return file;
    }();
    return path;
}

void PlainGetlineFromChars(benchmark::State& state)
{
    const std::string& path = DataFile();
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary);
        std::vector<std::vector<double>> columns(COLUMNS);
        std::string line;
        // The header is read and dropped here, so only numeric rows reach from_chars.
        std::getline(in, line);  // the header
        while (std::getline(in, line)) {
            const char* at = line.data();
            const char* end = line.data() + line.size();
            for (int c = 0; c < COLUMNS; ++c) {
                double value = 0;
                // If parsing fails, from_chars leaves value at 0 and r.ptr at the start, so a 0 is
                // stored for that column.
                const std::from_chars_result r = std::from_chars(at, end, value);
                columns[static_cast<size_t>(c)].push_back(value);
                // This steps over the comma after the number; at the end of the line, at stays at
                // end.
                at = r.ptr < end ? r.ptr + 1 : end;
            }
        }
        // This keeps the parsed columns from being discarded as unused.
        benchmark::DoNotOptimize(columns.data());
    }
    // Items are rows, so both benchmarks report rows per second on the same scale.
    state.SetItemsProcessed(state.iterations() * ROWS);
}

void LoadDelimitedIntoTheHost(benchmark::State& state)
{
    // The path is quoted so that a temporary folder with spaces stays one argument.
    const std::string command = "LoadDelimited/O/Q \"" + DataFile() + "\"";
    HostConfig config;
    config.logCalls = false;
    HostReset(config);
    int32_t zekMainReturn = 0;
    int64_t zekResult = 0;
    std::string error;
    // A failed load or a nonzero zekResult skips the benchmark instead of timing commands without
    // the module.
    if (HostLoadModule(DELIMLOAD_ZEK_PATH, &zekMainReturn, &zekResult, &error) != 0 || zekResult != 0) {
        state.SkipWithError(("cannot load DelimLoad-64.zek: " + error).c_str());
        return;
    }
    for (auto _ : state) {
        if (HostRunCommand(command, &error) != 0) {
            state.SkipWithError(("LoadDelimited failed: " + error).c_str());
            // A break, not a return, still lets the item count and the final HostReset run.
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * ROWS);
    HostReset();
}

BENCHMARK(PlainGetlineFromChars)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(LoadDelimitedIntoTheHost)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
