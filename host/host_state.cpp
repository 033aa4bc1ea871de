// The stand-in host's shared state and the accessors every host file uses: the state itself, the
// link record, the call log's appending and the tick counter. Depends on nothing else of the host,
// so the files that serve messages can all reach it without reaching each other.
#include <new>

#include "host/host_state.h"
#include "platform/thread_id.h"

HostState& Host()
{
    static HostState host;
    return host;
}

HostLinkHandle HostLinkRecordHandle() { return &Host().recordPointer; }

HostLinkRecord* HostRecord() { return Host().recordPointer; }

void HostLogCall(const HostCall& call)
{
    HostState& host = Host();
    if (host.config.bookkeepingThrows) throw std::bad_alloc();
    if (!host.config.logCalls) return;
    std::lock_guard<std::mutex> lock(host.logMutex);
    const size_t limit = host.config.callLogLimit;
    if (limit == 0) return;
    // Dropping the older half at once keeps the cost per call constant.
    if (host.log.size() >= limit)
        host.log.erase(host.log.begin(), host.log.end() - static_cast<ptrdiff_t>(limit / 2));
    host.log.push_back(call);
}

void HostLogFunction(HostCallRoad road, const char* function)
{
    HostCall call{};
    call.road = road;
    call.message = -1;
    call.function = function;
    call.threadId = PlatformCurrentThreadId();
    HostLogCall(call);
}

uint32_t HostCurrentTick()
{
    const HostState& host = Host();
    if (host.tickFrozen) return host.tick;
    using Ticks = std::chrono::duration<int64_t, std::ratio<1, 60>>;
    const auto elapsed =
        std::chrono::duration_cast<Ticks>(std::chrono::steady_clock::now() - host.clockStart);
    // A 32-bit counter, as the host's: it wraps after about 828 days.
    return static_cast<uint32_t>(static_cast<uint64_t>(elapsed.count()));
}
