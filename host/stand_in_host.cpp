// The host's state, reset and call log.
#include <algorithm>
#include <new>

#include "host/host_data_folders.h"
#include "host/host_general_services.h"
#include "host/host_state.h"
#include "host/module_loader.h"
#include "platform/thread_id.h"

HostState& Host()
{
    static HostState host;
    return host;
}

void HostReset(const HostConfig& config)
{
    HostUnloadModule();
    HostState& host = Host();
    HostReleaseMemory();
    HostResetWaves();
    HostResetFolders();
    HostResetOperations();
    HostResetGeneralServices();
    HostResetPaths();
    host.config = config;
    host.storage = HostRecordStorage{};
    host.storage.record.callback = &TavraCallbackEntry;
    host.recordPointer = &host.storage.record;
    host.clockStart = std::chrono::steady_clock::now();
    host.tickFrozen = false;
    host.tick = 0;
    host.mainThreadId = PlatformCurrentThreadId();
    host.callbackBlockAccepted = false;
    host.failMessageCalls = 0;
    host.notices.clear();
    host.observer = nullptr;
    host.standardFileFolder.clear();
    HostClearCallLog();
}

HostConfig& HostSettings() { return Host().config; }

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

std::vector<HostCall> HostCallLog()
{
    HostState& host = Host();
    std::lock_guard<std::mutex> lock(host.logMutex);
    return host.log;
}

void HostClearCallLog()
{
    HostState& host = Host();
    std::lock_guard<std::mutex> lock(host.logMutex);
    host.log.clear();
}

std::vector<HostCall> HostCallsWithMessage(int32_t message)
{
    std::vector<HostCall> calls = HostCallLog();
    std::erase_if(calls, [&](const HostCall& c) {
        return c.message != message || (c.road != HOST_ROAD_RECORD && c.road != HOST_ROAD_BLOCK);
    });
    return calls;
}

std::vector<HostCall> HostCallsOfFunction(const std::string& function)
{
    std::vector<HostCall> calls = HostCallLog();
    std::erase_if(calls, [&](const HostCall& c) { return c.function != function; });
    return calls;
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

void HostSetTick(uint32_t tick)
{
    Host().tick = tick;
    Host().tickFrozen = true;
}

void HostAdvanceTick(uint32_t ticks) { HostSetTick(HostCurrentTick() + ticks); }

std::vector<std::string> HostNotices() { return Host().notices; }

std::string HostStandardFileFolder() { return Host().standardFileFolder; }

void HostSetStandardFileFolder(const std::string& folder) { Host().standardFileFolder = folder; }

uint32_t HostMainThreadId() { return Host().mainThreadId; }

void HostSetCallObserver(HostCallObserver observer) { Host().observer = observer; }
