// Speed of a numbered-name search that runs its full length: the host refuses every
// candidate, so CreateValidDataObjectName makes 1,000,001 attempts (a look-up and a conflict
// test each) before it gives up. The whole search should take well under a second.
#include <benchmark/benchmark.h>

#include "bridge/bridge_state.h"
#include "bridge/zek_init.h"
#include "host/host_general_services.h"
#include "host/host_names.h"
#include "host/stand_in_host.h"
#include "support/object_names.h"

namespace {

void BM_ExhaustedNumberedSearch(benchmark::State& state)
{
    HostConfig config;
    config.logCalls = false;
    ResetBridgeState();
    HostReset(config);
    ZEKInit(HostLinkRecordHandle());
    HostSetServiceAnswer(150, HOST_ERR_NAME_TAKEN);
    for (auto _ : state) {
        char result[256];
        int32_t counter = 0;
        int32_t changed = 0;
        int32_t overwrite = 0;
        benchmark::DoNotOptimize(CreateValidDataObjectName(nullptr, "data", result, &counter, 1, 0, 1, 0, 0,
                                                           &changed, &overwrite));
    }
    HostReset();
    ResetBridgeState();
}
BENCHMARK(BM_ExhaustedNumberedSearch)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
