// The stand-in host's exports: its running tick counter.
#include <chrono>
#include <thread>

#include "bridge/abort_poll.h"
#include "bridge/host_exports.h"
#include "tests/bridge_fixture.h"

namespace {

class HostExports : public BridgeTest {};

void Sleep(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

int16_t BreakHeld(int32_t vk) { return vk == PLATFORM_VK_CANCEL ? int16_t(0x8000) : int16_t(0); }

TEST_F(HostExports, TicksRunAtSixtyASecondUntilATestFreezesThem)
{
    StartHost(HostConfig());
    const uint32_t start = TickCount();
    EXPECT_LT(start, 600u);  // counted from the host's start, a moment ago
    Sleep(120);              // 7.2 ticks
    EXPECT_GE(TickCount() - start, 6u);

    HostSetTick(100);
    Sleep(50);
    EXPECT_EQ(TickCount(), 100u);
    HostAdvanceTick(5);
    EXPECT_EQ(TickCount(), 105u);

    StartHost(HostConfig());  // a new host runs its clock again
    EXPECT_LT(TickCount(), 600u);
}

TEST_F(HostExports, AbortPollIsThrottledByTheRunningClock)
{
    StartHost(HostConfig());
    PlatformSetKeyStateSource(BreakHeld);
    Sleep(120);  // past tick 6: the first poll looks at the keys
    EXPECT_EQ(PollUserAbort(0), -1);
    EXPECT_EQ(PollUserAbort(0), 0);  // within 6 ticks of the last look
    Sleep(120);
    EXPECT_EQ(PollUserAbort(0), -1);
}

}  // namespace
