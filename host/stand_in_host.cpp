// The host's reset and what tests read of its state: the call log, the clock, the notices.
#include <algorithm>
#include <mutex>

#include "host/host_data_folders.h"
#include "host/host_general_services.h"
#include "host/host_state.h"
#include "host/module_loader.h"
#include "platform/thread_id.h"

void HostReset(const HostConfig& config)
{
    // The module is unloaded before memory, waves, folders, operations and the other services are
    // reset.
    HostUnloadModule();
    HostState& host = Host();
    HostReleaseMemory();
    HostResetWaves();
    HostResetFolders();
    HostResetOperations();
    HostResetGeneralServices();
    HostResetPaths();
    host.config = config;
    // Replacing the storage discards the old record. The callback and the record pointer are then
    // set on the new one.
    host.storage = HostRecordStorage{};
    host.storage.record.callback = &TavraCallbackEntry;
    host.recordPointer = &host.storage.record;
    host.clockStart = std::chrono::steady_clock::now();
    host.tickFrozen = false;
    host.tick = 0;
    // Whichever thread calls the reset becomes the main thread.
    host.mainThreadId = PlatformCurrentThreadId();
    host.callbackBlockAccepted = false;
    host.failMessageCalls = 0;
    host.notices.clear();
    host.observer = nullptr;
    host.standardFileFolder.clear();
    HostClearCallLog();
}

HostConfig& HostSettings() { return Host().config; }

std::vector<HostCall> HostCallLog()
{
    HostState& host = Host();
    // The log is copied under its mutex, so the caller gets a snapshot while other threads keep
    // logging.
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
        // Only entries that came by the record or block road survive. Table functions and exports
        // log -1, so asking for -1 never returns them.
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

void HostSetTick(uint32_t tick)
{
    Host().tick = tick;
    // From here on, the tick moves only through these two functions until the next HostReset.
    Host().tickFrozen = true;
}

// Advancing also freezes the clock. A running clock stops at its present tick plus ticks, wrapping
// in 32 bits.
void HostAdvanceTick(uint32_t ticks) { HostSetTick(HostCurrentTick() + ticks); }

std::vector<std::string> HostNotices()
{
    // Notices are copied under the recursive service mutex.
    std::lock_guard<std::recursive_mutex> lock(Host().serviceMutex);
    return Host().notices;
}

std::string HostStandardFileFolder() { return Host().standardFileFolder; }

void HostSetStandardFileFolder(const std::string& folder) { Host().standardFileFolder = folder; }

uint32_t HostMainThreadId() { return Host().mainThreadId; }

void HostSetCallObserver(HostCallObserver observer) { Host().observer = observer; }
