// Two questions, each answered with a table at the end from the fastest repetitions (run with
// --benchmark_repetitions=N; without repetitions the single times are compared):
// - the module's own overhead: its flow operations in the stand-in host against a bare OpenCV
//   loop over the same 640 × 480 × 17 stack, both on one thread;
// - the pair workers: pairs per second on a 640 × 480 × 33 stack with OpenCV's thread setting
//   at 1 and at every core.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>
#include <string>
#include <thread>
#include <vector>

#include "flow/flow_driver.h"
#include "host/host_operations.h"
#include "host/host_waves.h"
#include "host/module_loader.h"
#include "host/stand_in_host.h"
#include "numconv/numeric_types.h"

namespace {

constexpr int WIDTH = 640, HEIGHT = 480, FRAMES = 17, SCALING_FRAMES = 33;

// OpenCV's thread setting for one benchmark, restored when it ends.
struct ThreadSetting {
    explicit ThreadSetting(int threads) : saved(cv::getNumThreads()) { cv::setNumThreads(threads); }
    ~ThreadSetting() { cv::setNumThreads(saved); }
    int saved;
};

const std::vector<cv::Mat>& Frames()
{
    static std::vector<cv::Mat> frames = [] {
        cv::RNG rng(11);
        cv::Mat noise(HEIGHT + 64, WIDTH + 64, CV_32F);
        rng.fill(noise, cv::RNG::UNIFORM, 0, 255);
        cv::GaussianBlur(noise, noise, cv::Size(0, 0), 2.5);
        cv::normalize(noise, noise, 0, 255, cv::NORM_MINMAX);
        std::vector<cv::Mat> list;
        for (int k = 0; k < SCALING_FRAMES; ++k) {
            cv::Mat m = (cv::Mat_<double>(2, 3) << 1, 0, 0.7 * k - 32, 0, 1, -0.3 * k - 32);
            cv::Mat shifted, frame;
            cv::warpAffine(noise, shifted, m, cv::Size(WIDTH, HEIGHT));
            shifted.convertTo(frame, CV_8U);
            list.push_back(frame);
        }
        return list;
    }();
    return frames;
}

// Makes an unsigned 8-bit wave of the first `frames` frames with a physical scaling.
bool MakeStack(const char* name, int frames)
{
    const int64_t sizes[] = {WIDTH, HEIGHT, frames};
    WaveHandle stack = nullptr;
    if (HostMakeWave(&stack, name, TYPE_INT8 | TYPE_UNSIGNED, sizes, 3, true) != 0) return false;
    auto* data = static_cast<uint8_t*>(HostWaveData(stack));
    for (int k = 0; k < frames; ++k)
        std::memcpy(data + size_t(k) * WIDTH * HEIGHT, Frames()[size_t(k)].data, size_t(WIDTH) * HEIGHT);
    HostSetWaveScaling(stack, 0, 0.5, 0);
    HostSetWaveScaling(stack, 1, 0.5, 0);
    return true;
}

// Loads the module once and makes the stack waves "stack" (17 frames) and "stack33".
bool PrepareHost()
{
    static bool ready = [] {
        HostReset();
        int32_t zekMainReturn = 0;
        int64_t zekResult = 0;
        std::string error;
        if (HostLoadModule(DREVLIN_ZEK_PATH, &zekMainReturn, &zekResult, &error) != 0 || zekResult != 0) {
            std::fprintf(stderr, "cannot load module: %s\n", error.c_str());
            return false;
        }
        return MakeStack("stack", FRAMES) && MakeStack("stack33", SCALING_FRAMES);
    }();
    return ready;
}

// Runs the command per iteration with OpenCV's thread setting at state.range(0), counting pairs.
void ModuleRun(benchmark::State& state, const char* command, int frames)
{
    if (!PrepareHost()) return state.SkipWithError("module not loaded");
    ThreadSetting threads(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::string error;
        if (HostRunCommand(command, &error) != 0) return state.SkipWithError(error.c_str());
        HostClearCallLog();
    }
    state.SetItemsProcessed(state.iterations() * (frames - 1));
}

void BareFarneback(benchmark::State& state)
{
    const auto& frames = Frames();
    ThreadSetting threads(1);
    cv::Mat flow(HEIGHT, WIDTH, CV_32FC2);
    for (auto _ : state)
        for (size_t k = 0; k + 1 < FRAMES; ++k)
            cv::calcOpticalFlowFarneback(frames[k], frames[k + 1], flow, 0.5, 3, 15, 3, 5, 1.2, 0);
}

void BareDIS(benchmark::State& state, int preset)
{
    const auto& frames = Frames();
    ThreadSetting threads(1);
    for (auto _ : state) {
        cv::Ptr<cv::DISOpticalFlow> dis = cv::DISOpticalFlow::create(preset);
        for (size_t k = 0; k + 1 < FRAMES; ++k) {
            cv::Mat flow;  // each pair on its own, as the module computes it
            dis->calc(frames[k], frames[k + 1], flow);
        }
        dis->collectGarbage();
    }
}

// The module's own per-pair work besides OpenCV: one pass from the flow field into the outputs.
void StoreOnly(benchmark::State& state)
{
    cv::Mat flow(HEIGHT, WIDTH, CV_32FC2);
    cv::randu(flow, -3, 3);
    std::vector<float> x(size_t(WIDTH) * HEIGHT * (FRAMES - 1)), y(x.size());
    for (auto _ : state)
        for (int k = 0; k + 1 < FRAMES; ++k)
            StoreFlowComponents(flow.ptr<float>(), int64_t(WIDTH) * HEIGHT, 0.5, 0.5, false,
                                x.data() + size_t(k) * WIDTH * HEIGHT, y.data() + size_t(k) * WIDTH * HEIGHT);
    benchmark::DoNotOptimize(x.data());
    benchmark::DoNotOptimize(y.data());
}

struct Pair {
    const char* name;
    const char* module;
    const char* bare;
};

const Pair PAIRS[] = {
    {"Farneback", "Module/Farneback/threads:1", "Bare/Farneback"},
    {"DIS ultrafast", "Module/DIS0/threads:1", "Bare/DIS0"},
    {"DIS fast", "Module/DIS1/threads:1", "Bare/DIS1"},
    {"DIS medium", "Module/DIS2/threads:1", "Bare/DIS2"},
};

// The methods whose pairs per second are compared at one and at every core.
struct ScalingCase {
    const char* name;
    const char* benchmark;
    const char* command;
};

const ScalingCase SCALING_CASES[] = {
    {"Farneback", "Workers/Farneback", "DrevlinFarneback stack33"},
    {"DIS ultrafast", "Workers/DIS0", "DrevlinDIS /PRST=0 stack33"},
    {"DIS fast", "Workers/DIS1", "DrevlinDIS /PRST=1 stack33"},
};

// The fastest repetition: the least disturbed by other work on the machine.
double Fastest(const std::vector<double>& times) { return *std::min_element(times.begin(), times.end()); }

// Keeps each run's time per iteration, by name and argument, so the tables can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate ? run.aggregate_name == "min" : true) {
                std::string name = run.run_name.function_name;
                if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
                times[name] = run.GetAdjustedRealTime();
            }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

// The time of a benchmark by name, or 0 when it did not run.
double TimeOf(const RatioReporter& reporter, const std::string& name)
{
    auto it = reporter.times.find(name);
    return it == reporter.times.end() ? 0 : it->second;
}

}  // namespace

int main(int argc, char** argv)
{
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    benchmark::RegisterBenchmark("Module/Farneback", ModuleRun, "DrevlinFarneback stack", FRAMES)
        ->ArgName("threads")
        ->Arg(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->ComputeStatistics("min", Fastest);
    benchmark::RegisterBenchmark("Bare/Farneback", BareFarneback)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->ComputeStatistics("min", Fastest);
    for (int preset = 0; preset < 3; ++preset) {
        static const char* commands[] = {"DrevlinDIS /PRST=0 stack", "DrevlinDIS /PRST=1 stack",
                                         "DrevlinDIS /PRST=2 stack"};
        benchmark::RegisterBenchmark(("Module/DIS" + std::to_string(preset)).c_str(), ModuleRun,
                                     commands[preset], FRAMES)
            ->ArgName("threads")
            ->Arg(1)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->ComputeStatistics("min", Fastest);
        benchmark::RegisterBenchmark(("Bare/DIS" + std::to_string(preset)).c_str(), BareDIS, preset)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->ComputeStatistics("min", Fastest);
    }
    benchmark::RegisterBenchmark("Store/AllPairs", StoreOnly)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->ComputeStatistics("min", Fastest);
    for (const ScalingCase& c : SCALING_CASES)
        benchmark::RegisterBenchmark(c.benchmark, ModuleRun, c.command, SCALING_FRAMES)
            ->ArgName("threads")
            ->Arg(1)
            ->Arg(cores)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->ComputeStatistics("min", Fastest);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nOverhead, one thread, %d x %d x %d\n%-14s %12s %12s %8s\n", WIDTH, HEIGHT, FRAMES,
                "method", "module ms", "bare ms", "ratio");
    for (const Pair& p : PAIRS) {
        const double module = TimeOf(reporter, p.module), bare = TimeOf(reporter, p.bare);
        if (module > 0 && bare > 0)
            std::printf("%-14s %12.2f %12.2f %8.3f\n", p.name, module, bare, module / bare);
    }
    std::printf("\nPairs per second, %d x %d x %d, %d cores\n%-14s %12s %12s %8s\n", WIDTH, HEIGHT,
                SCALING_FRAMES, cores, "method", "1 thread", "all cores", "ratio");
    for (const ScalingCase& c : SCALING_CASES) {
        const double one = TimeOf(reporter, std::string(c.benchmark) + "/threads:1");
        const double all = TimeOf(reporter, std::string(c.benchmark) + "/threads:" + std::to_string(cores));
        if (one > 0 && all > 0)
            std::printf("%-14s %12.1f %12.1f %8.3f\n", c.name, (SCALING_FRAMES - 1) * 1000 / one,
                        (SCALING_FRAMES - 1) * 1000 / all, one / all);
    }
    benchmark::Shutdown();
    return 0;
}
