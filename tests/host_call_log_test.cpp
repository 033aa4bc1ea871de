// The stand-in host's call log stays bounded however long a run goes on.
#include "bridge/bridge_memory.h"
#include "bridge_fixture.h"

namespace {

using HostCallLogBound = BridgeTest;

// Regression: the log grew by every call and was never cleared, so long runs exhausted memory.
TEST_F(HostCallLogBound, KeepsTheLatestCallsUpToItsLimit)
{
    const size_t limits[] = {0, 1, 64};
    for (size_t limit : limits) {
        SCOPED_TRACE(limit);
        HostConfig config;
        config.callLogLimit = limit;
        StartHost(config);
        for (int i = 0; i < 5000; ++i) {
            Ptr p = BridgeNewPtr(8);
            ASSERT_NE(p, nullptr);
            BridgeDisposePtr(p);
        }
        const std::vector<HostCall> calls = HostCallLog();
        EXPECT_LE(calls.size(), limit);
        EXPECT_GE(calls.size(), limit / 2);
        if (!calls.empty()) {
            EXPECT_EQ(calls.back().function, "DisposePtr");
        }
    }
    EXPECT_GT(HostConfig().callLogLimit, 0u);
    EXPECT_LT(HostConfig().callLogLimit, size_t{1} << 20);
}

}  // namespace
