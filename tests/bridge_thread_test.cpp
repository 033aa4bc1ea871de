// The main-thread rule, its throttled warning, the abort poll and SpinProcess.
#include <atomic>
#include <string>
#include <thread>

#include "bridge/abort_poll.h"
#include "bridge/host_dispatch.h"
#include "bridge/host_services.h"
#include "bridge/link_record_access.h"
#include "bridge/main_thread.h"
#include "bridge/message_codes.h"
#include "bridge/variable_services.h"
#include "host/host_data_folders.h"
#include "host/host_variables.h"
#include "tests/bridge_fixture.h"

namespace {

template <typename Fn>
auto OnOtherThread(Fn fn)
{
    decltype(fn()) result{};
    std::thread([&] { result = fn(); }).join();
    return result;
}

class BridgeThread : public BridgeTest {};

TEST_F(BridgeThread, WarningIsThrottledTo3600Ticks)
{
    StartHost(HostConfig());
    EXPECT_EQ(VerifyOnMainThread("Anything"), 1);

    HostSetTick(3599);  // the stamp starts at 0: nothing shows below 3600
    EXPECT_EQ(OnOtherThread([] { return VerifyOnMainThread("WaveList"); }), 0);
    EXPECT_TRUE(CapturedAlerts().empty());

    HostSetTick(4000);
    OnOtherThread([] { return VerifyOnMainThread("WaveList"); });
    HostSetTick(4100);
    OnOtherThread([] { return VerifyOnMainThread("PathList"); });  // shared throttle
    ASSERT_EQ(CapturedAlerts().size(), 1u);
    EXPECT_EQ(CapturedAlerts()[0].title, "Emergency");
    EXPECT_EQ(CapturedAlerts()[0].text, "BUG: WaveList is not threadsafe.\r");

    HostSetTick(7599);
    OnOtherThread([] { return VerifyOnMainThread("WaveList"); });
    EXPECT_EQ(CapturedAlerts().size(), 1u);
    HostSetTick(7600);
    OnOtherThread([] { return VerifyOnMainThread("DoUpdate"); });
    ASSERT_EQ(CapturedAlerts().size(), 2u);
    EXPECT_EQ(CapturedAlerts()[1].text, "BUG: DoUpdate is not threadsafe.\r");
}

TEST_F(BridgeThread, LongRoutineNamesAreCutTo255Characters)
{
    StartHost(HostConfig());
    HostSetTick(5000);
    static const std::string longName(400, 'n');
    OnOtherThread([] { return VerifyOnMainThread(longName.c_str()); });
    ASSERT_EQ(CapturedAlerts().size(), 1u);
    EXPECT_EQ(CapturedAlerts()[0].text.size(), 255u);
}

TEST_F(BridgeThread, RegisterOperationOffTheMainThreadNeverReachesTheHost)
{
    StartHost(HostConfig());
    HostClearCallLog();
    int64_t code = OnOtherThread([] { return RegisterOperation("Op wave:w", "", "", 24, &hostVersion, 0); });
    EXPECT_EQ(code, 978);
    EXPECT_TRUE(HostCallsWithMessage(187).empty());
}

TEST_F(BridgeThread, RecordAccessorsWarnButCarryOn)
{
    HostConfig old;
    old.versionWord = 6100;
    StartHost(old);
    HostSetTick(4000);
    HostClearCallLog();
    OnOtherThread([] { return InvokeHost0(48); });
    EXPECT_EQ(HostCallsWithMessage(48).size(), 1u);  // the call is still made
    ASSERT_EQ(CapturedAlerts().size(), 1u);
    EXPECT_EQ(CapturedAlerts()[0].text, "BUG: SetZEKResult is not threadsafe.\r");
}

TEST_F(BridgeThread, SpinProcessOffTheMainThreadDependsOnVersion620)
{
    struct Case {
        int32_t word;
        int64_t result;
        size_t calls;
    };
    for (const Case& c : {Case{6100, -1, 0}, Case{6200, 0, 1}, Case{8000, 0, 1}}) {
        HostConfig config;
        config.versionWord = c.word;
        StartHost(config);
        HostClearCallLog();
        EXPECT_EQ(OnOtherThread([] { return SpinProcess(); }), c.result) << c.word;
        EXPECT_EQ(HostCallsWithMessage(48).size(), c.calls) << c.word;
        HostClearCallLog();
        EXPECT_EQ(SpinProcess(), 0);  // on the main thread it always calls
        EXPECT_EQ(HostCallsWithMessage(48).size(), 1u);
    }
}

// Key state for the abort poll: which keys are held.
bool breakHeld = false, altHeld = false, breakPressedSince = false;

int16_t Keys(int32_t vk)
{
    if (vk == PLATFORM_VK_CANCEL) return int16_t((breakHeld ? 0x8000 : 0) | (breakPressedSince ? 1 : 0));
    if (vk == PLATFORM_VK_MENU) return int16_t(altHeld ? 0x8000 : 0);
    return 0;
}

TEST_F(BridgeThread, AbortPollLooksAtTheKeysAtMostEverySixTicks)
{
    StartHost(HostConfig());
    PlatformSetKeyStateSource(Keys);
    struct Step {
        uint32_t tick;
        uint32_t deadline;
        bool breakKey, alt, pressedSince;
        int32_t expect;
    };
    const Step steps[] = {
        {5, 0, true, false, false, 0},     // below 0 + 6: not evaluated
        {6, 0, true, false, false, -1},    // Break held
        {10, 0, true, false, false, 0},    // within 5 ticks of the last look
        {12, 0, true, true, false, 0},     // Break with Alt is no abort
        {18, 0, false, false, true, -1},   // pressed since the last query
        {24, 20, true, false, false, 1},   // deadline passed wins
        {30, 30, false, false, false, 0},  // not past the deadline yet
        {36, 0, false, false, false, 0},   // no deadline never gives 1
    };
    for (const Step& s : steps) {
        HostSetTick(s.tick);
        breakHeld = s.breakKey;
        altHeld = s.alt;
        breakPressedSince = s.pressedSince;
        EXPECT_EQ(PollUserAbort(s.deadline), s.expect) << "tick " << s.tick;
    }
    EXPECT_EQ(lastAbortPollTick, 36u);
}

// Services any thread may call reach the host from two threads at once: it serves them one at a
// time. Without that, the notice list, the folder's variables and the count behind the host's
// failure seam were changed by both threads together (the notices crashed with a double free).
TEST_F(BridgeThread, ServicesFromTwoThreadsAreServedOneAtATime)
{
    constexpr int32_t VARIABLES = 64;
    constexpr int32_t CALLS = 1600 * VARIABLES;  // so the last write of V_a0 is CALLS - VARIABLES
    HostConfig config;
    config.logCalls = false;  // the log has a lock of its own, which would keep the threads apart
    config.failMessage = MSG_POST_NOTICE;
    config.failMessageCall = CALLS;  // exactly one of the 2·CALLS notices is refused
    StartHost(config);
    std::atomic<int32_t> refused{0};
    std::atomic<int32_t> failedWrites{0};
    std::atomic<int32_t> ready{0};
    auto work = [&](char thread) {
        // Both threads start together, so their calls overlap from the first.
        for (++ready; ready.load() < 2;) std::this_thread::yield();
        for (int32_t i = 0; i < CALLS; ++i) {
            if (PostNotice("notice\r") != 0) ++refused;
            const std::string name = std::string("V_") + thread + std::to_string(i % VARIABLES);
            const double value = i;
            if (SetRealVariable(name.c_str(), &value, 0) != 0) ++failedWrites;
        }
    };
    std::thread first(work, 'a');
    std::thread second(work, 'b');
    first.join();
    second.join();
    EXPECT_EQ(refused.load(), 1);
    EXPECT_EQ(HostNotices().size(), size_t{2 * CALLS - 1});
    EXPECT_EQ(failedWrites.load(), 0);
    for (const char* name : {"V_a0", "V_b0", "V_a63", "V_b63"}) {
        double real = -1;
        ASSERT_EQ(HostReadNumericVariable(HostCurrentFolder(), name, &real, nullptr), 0) << name;
        EXPECT_EQ(real, name[3] == '0' ? CALLS - VARIABLES : CALLS - 1) << name;
    }
}

}  // namespace
