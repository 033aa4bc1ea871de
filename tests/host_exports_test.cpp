// The stand-in host's exports: its running tick counter, and no exception ever leaving it.
#include <chrono>
#include <climits>
#include <cstring>
#include <functional>
#include <thread>

#include "bridge/abort_poll.h"
#include "bridge/bridge_memory.h"
#include "bridge/host_dispatch.h"
#include "bridge/host_exports.h"
#include "tests/bridge_fixture.h"

namespace {

// Uses BridgeTest's fixture unchanged; each test starts its own host.
class HostExports : public BridgeTest {};

void Sleep(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

// A key-state source that sets only the top bit for the cancel key and returns zero for every
// other key.
int16_t BreakHeld(int32_t vk) { return vk == PLATFORM_VK_CANCEL ? int16_t(0x8000) : int16_t(0); }

TEST_F(HostExports, TicksRunAtSixtyASecondUntilATestFreezesThem)
{
    StartHost(HostConfig());
    const uint32_t start = TickCount();
    EXPECT_LT(start, 600u);  // counted from the host's start, a moment ago
    Sleep(120);              // 7.2 ticks
    // Asks for at least 6 of the expected 7.2 ticks, leaving room for where the tick boundaries
    // fall.
    EXPECT_GE(TickCount() - start, 6u);

    // From here the clock stays at 100 until set or advanced, as the sleep below shows.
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
    // -1 reports the abort signalled by the held cancel key.
    EXPECT_EQ(PollUserAbort(0), -1);
    EXPECT_EQ(PollUserAbort(0), 0);  // within 6 ticks of the last look
    Sleep(120);
    // Another 120 ms is more than 6 ticks, so the keys are looked at again.
    EXPECT_EQ(PollUserAbort(0), -1);
}

// What a call answered; an exception out of the host is a failure of its own.
int64_t Outcome(const std::function<int64_t()>& call)
{
    try {
        return call();
    } catch (...) {
        ADD_FAILURE() << "an exception left the host";
        return INT64_MIN;
    }
}

// Lets pointer results be compared with int64 answers, with null giving 0.
int64_t Address(const void* address) { return static_cast<int64_t>(reinterpret_cast<uintptr_t>(address)); }

TEST_F(HostExports, AFailureInTheHostsBookkeepingIsAnAnswerNotAnException)
{
    constexpr int64_t FULL = HOST_ERR_MEMORY_FULL;
    struct Road {
        const char* name;
        int32_t versionWord;  // 8.00 takes blocks and the memory table; 6.10 neither
    };
    for (const Road& road : {Road{"block and table", 8000}, Road{"record and exports", 6100}}) {
        SCOPED_TRACE(road.name);
        HostConfig config;
        config.versionWord = road.versionWord;
        StartHost(config);
        // Made before the flag is set, so the size and copy cases act on real objects.
        Handle h = BridgeNewHandle(8);
        Ptr p = BridgeNewPtr(8);
        ASSERT_TRUE(h && p);
        // From now on the host's bookkeeping throws inside each call, and every case expects the
        // throw to become an answer.
        HostSettings().bookkeepingThrows = true;
        char text[256];
        struct Case {
            const char* call;
            std::function<int64_t()> run;
            int64_t answer;
        };
        // Allocations answer null, size queries answer 0, and the resizing and copying calls
        // answer HOST_ERR_MEMORY_FULL. The void disposals return 0 through the comma operator.
        // GetWinIndString is handed "stale" to show it empties the buffer while still returning
        // its address.
        const Case cases[] = {
            {"service message", [] { return InvokeHost0(48); }, FULL},
            {"NewHandle", [] { return Address(BridgeNewHandle(8)); }, 0},
            {"NewPtr", [] { return Address(BridgeNewPtr(8)); }, 0},
            {"GetHandleSize", [&] { return BridgeGetHandleSize(h); }, 0},
            {"GetPtrSize", [&] { return BridgeGetPtrSize(p); }, 0},
            {"SetHandleSize", [&] { return BridgeSetHandleSize(h, 16); }, FULL},
            {"SetPtrSize", [&] { return BridgeSetPtrSize(p, 4); }, FULL},
            {"HandToHand",
             [&] {
                 Handle copy = h;
                 return BridgeHandToHand(&copy);
             },
             FULL},
            {"HandAndHand", [&] { return BridgeHandAndHand(h, h); }, FULL},
            {"PtrToHand",
             [&] {
                 Handle copy = nullptr;
                 return BridgePtrToHand(p, &copy, 4);
             },
             FULL},
            {"PtrAndHand", [&] { return BridgePtrAndHand(p, h, 4); }, FULL},
            {"DisposeHandle", [&] { return BridgeDisposeHandle(h), 0; }, 0},
            {"DisposePtr", [&] { return BridgeDisposePtr(p), 0; }, 0},
            {"MemError", [] { return MemError(); }, FULL},
            {"GetTavraModule", [] { return Address(GetTavraModule()); }, 0},
            {"GetZEKModule", [] { return Address(GetZEKModule(HostLinkRecordHandle())); }, 0},
            {"GetWinIndString",
             [&] { return std::strcpy(text, "stale"), Address(GetWinIndString(nullptr, text, 1100, 1)); },
             Address(text)},
            {"GetTavraClientHWND", [] { return Address(GetTavraClientHWND()); }, 0},
            {"HandleZEKWinMessage", [] { return HandleZEKWinMessage(nullptr, nullptr, 1, 2, 3, 4); }, 0},
            {"GetStandardFileWinPath", [&] { return GetStandardFileWinPath(text); }, FULL},
            {"SetStandardFileWinPath", [] { return SetStandardFileWinPath("/tmp"); }, FULL},
            {"WindowsErrorToTavraError", [] { return WindowsErrorToTavraError(5); }, FULL},
            {"QVGetLastError", [] { return QVGetLastError(); }, FULL},
            {"SetScrapData", [] { return SetScrapData(nullptr, 1, 0x54455854, "x"); }, FULL},
        };
        for (const Case& c : cases) EXPECT_EQ(Outcome(c.run), c.answer) << c.call;
        EXPECT_STREQ(text, "") << "GetWinIndString leaves an empty text";
        // Cleared before the next road starts its host.
        HostSettings().bookkeepingThrows = false;
    }
}

}  // namespace
