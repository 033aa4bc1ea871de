// Speed of ZEKFileReadLine over a 100 MB file of 80-byte lines (79 characters and LF), in
// megabytes per second (counter "MBps"), beside a plain getline loop over the same file. The
// file is written once into the temporary folder and removed at exit; both loops read it from
// the page cache. Read the "max" aggregates, e.g.
//   file_read_line_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bridge/error_codes.h"
#include "support/file_access.h"
#include "support/line_reader.h"

namespace {

constexpr int64_t FILE_BYTES = 100 * 1000 * 1000;
constexpr int64_t LINE_BYTES = 80;

// The benchmark file: made on first use, removed when the program ends.
struct LineFile {
    std::string path;

    LineFile()
    {
        const char* tmp = std::getenv("TMPDIR");
        path =
            std::string(tmp && tmp[0] ? tmp : "/tmp") + "/drevlin_lines_" + std::to_string(getpid()) + ".txt";
        std::string line;
        std::vector<char> block;
        block.reserve(size_t(LINE_BYTES) * 1000);
        FILE* out = std::fopen(path.c_str(), "wb");
        for (int64_t written = 0, number = 0; out && written < FILE_BYTES; written += LINE_BYTES, ++number) {
            line = "line " + std::to_string(number) + " ";
            line.resize(size_t(LINE_BYTES - 1), char('a' + number % 26));
            line += '\n';
            block.insert(block.end(), line.begin(), line.end());
            if (block.size() >= block.capacity()) {
                std::fwrite(block.data(), 1, block.size(), out);
                block.clear();
            }
        }
        if (out) {
            std::fwrite(block.data(), 1, block.size(), out);
            std::fclose(out);
        }
    }

    ~LineFile() { std::filesystem::remove(path); }
};

const LineFile& File()
{
    static LineFile file;
    return file;
}

void BM_ZEKFileReadLine(benchmark::State& state)
{
    const std::string& path = File().path;
    char buffer[1024];
    int64_t bytes = 0;
    for (auto _ : state) {
        FileRef file = nullptr;
        if (ZEKFileOpen(path.c_str(), 0, &file) != 0) {
            state.SkipWithError("cannot open the line file");
            return;
        }
        uint32_t length = 0;
        while (ZEKFileReadLine(file, buffer, sizeof buffer, &length) == 0) bytes += length + 1;
        benchmark::DoNotOptimize(buffer);
        ZEKFileClose(file);
    }
    state.counters["MBps"] = benchmark::Counter(double(bytes) / 1e6, benchmark::Counter::kIsRate);
}

void BM_Getline(benchmark::State& state)
{
    const std::string& path = File().path;
    char* line = nullptr;
    size_t capacity = 0;
    int64_t bytes = 0;
    for (auto _ : state) {
        FILE* file = std::fopen(path.c_str(), "rb");
        if (!file) {
            state.SkipWithError("cannot open the line file");
            return;
        }
        for (ssize_t length; (length = getline(&line, &capacity, file)) >= 0;) bytes += length;
        benchmark::DoNotOptimize(line);
        std::fclose(file);
    }
    std::free(line);
    state.counters["MBps"] = benchmark::Counter(double(bytes) / 1e6, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_ZEKFileReadLine)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Getline)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
