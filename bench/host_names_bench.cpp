// Speed of the host's naming services as a numbered-name search uses them: one attempt is a
// look-up in the folder (message 159) and a conflict test (message 150) of a fresh candidate,
// through the module's dispatch and the stand-in host, with the call log kept or not. A search
// may make a million attempts, so an attempt should cost well under a microsecond.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "bridge/bridge_state.h"
#include "bridge/host_catalogue.h"
#include "bridge/zek_init.h"
#include "host/host_data_folders.h"
#include "host/host_waves.h"
#include "host/stand_in_host.h"
#include "numconv/numeric_types.h"
#include "waves/data_folders.h"

namespace {

void StartHost(bool logCalls)
{
    HostConfig config;
    config.logCalls = logCalls;
    ResetBridgeState();
    HostReset(config);
    ZEKInit(HostLinkRecordHandle());
    // A folder of a thousand waves, so the look-ups search a populated map.
    const int64_t sizes[] = {1};
    for (int32_t i = 0; i < 1000; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "data%d", i);
        WaveHandle wave = nullptr;
        HostMakeWave(&wave, name, TYPE_FLOAT32, sizes, 1, false);
    }
}

void BM_NumberedNameAttempt(benchmark::State& state)
{
    StartHost(state.range(0) != 0);
    int32_t counter = 0;
    char candidate[256];
    for (auto _ : state) {
        std::snprintf(candidate, sizeof candidate, "data%d", counter++);
        int32_t kind = 0;
        int32_t found = LookUpFolderObject(nullptr, candidate, &kind, nullptr);
        int64_t conflict = TestObjectNameConflict(nullptr, 1, candidate);
        benchmark::DoNotOptimize(found);
        benchmark::DoNotOptimize(conflict);
        if (counter % 100000 == 0) HostClearCallLog();  // bounds the log the way a test would
    }
    state.SetItemsProcessed(state.iterations());
    HostReset();
    ResetBridgeState();
}
BENCHMARK(BM_NumberedNameAttempt)->Arg(1)->Arg(0)->ArgName("log");

void BM_GenerateUniqueName(benchmark::State& state)
{
    StartHost(false);
    char result[256];
    for (auto _ : state) {
        int32_t counter = 0;  // the first 1000 numbers are taken: each call walks past them
        benchmark::DoNotOptimize(GenerateUniqueName(1, "data", result, &counter));
    }
    HostReset();
    ResetBridgeState();
}
BENCHMARK(BM_GenerateUniqueName);

}  // namespace

BENCHMARK_MAIN();
