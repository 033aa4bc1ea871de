// The stand-in host's internal state and its table of services, shared by the host's files.
// The state and its accessors (Host, the call log, the tick) live in host/host_state.cpp, which
// needs no other host file; the files that serve messages reach one another only downward.
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "bridge/host_exports.h"
#include "host/stand_in_host.h"

// A request as the callback entry received it, whichever the mechanism.
struct HostRequest {
    int32_t message;
    int32_t argCount;
    const uint64_t* args;
};

using HostServiceProc = int64_t (*)(const HostRequest& request);

// Argument word i as an address of a T.
template <typename T>
T* HostArgAddress(const HostRequest& request, int32_t i)
{
    return reinterpret_cast<T*>(static_cast<uintptr_t>(request.args[i]));
}

// Argument word i as a 32-bit integer: its low half.
inline int32_t HostArgInt(const HostRequest& request, int32_t i)
{
    return static_cast<int32_t>(static_cast<uint32_t>(request.args[i] & 0xFFFFFFFFu));
}

struct HostServiceEntry {
    int32_t message;
    int32_t argCount;  // the number of argument words the service takes
    HostServiceProc proc;
};

enum : int32_t { HOST_EXTRA_ITEM_SLOTS = 8 };

// Link record storage: the record plus room for slots beyond the eighth, which are the host's.
// Slot i lies at byte 60 + 8·i, so the further slots follow the record's last byte directly.
#pragma pack(push, 2)
struct HostRecordStorage {
    HostLinkRecord record;
    int64_t extraItems[HOST_EXTRA_ITEM_SLOTS];
};
#pragma pack(pop)
static_assert(offsetof(HostRecordStorage, extraItems) == 124);
static_assert(sizeof(HostRecordStorage) == 124 + 8 * HOST_EXTRA_ITEM_SLOTS);

struct HostState {
    HostConfig config;
    HostRecordStorage storage{};
    HostLinkRecord* recordPointer = nullptr;           // the master pointer the link handle points to
    std::chrono::steady_clock::time_point clockStart;  // tick 0 of the running clock
    bool tickFrozen = false;                           // a test set the tick: it stays there
    uint32_t tick = 0;                                 // the frozen tick
    uint32_t mainThreadId = 0;
    bool callbackBlockAccepted = false;
    int32_t failMessageCalls = 0;  // calls so far of the message the configuration refuses
    std::vector<std::string> notices;
    HostCallObserver observer = nullptr;
    std::string standardFileFolder;  // where the next file dialog opens
    std::mutex logMutex;
    std::vector<HostCall> log;
    // Held by the callback entry while it serves a request, so services from several threads run
    // one at a time. Recursive: a service that runs an operation is called back on its thread.
    std::recursive_mutex serviceMutex;
};

HostState& Host();

// The tick counter: 60 ticks a second since the host started, unless a test froze it.
uint32_t HostCurrentTick();

// Appends a call to the log (thread-safe).
void HostLogCall(const HostCall& call);
// Logs a table function or an export by name.
void HostLogFunction(HostCallRoad road, const char* function);

// Service groups; each host file that serves messages contributes one.
std::span<const HostServiceEntry> HostCoreServices();
std::span<const HostServiceEntry> HostWaveServices();
std::span<const HostServiceEntry> HostOperationServices();
std::span<const HostServiceEntry> HostWaveElementServices();
std::span<const HostServiceEntry> HostFolderServices();
std::span<const HostServiceEntry> HostVariableServices();
std::span<const HostServiceEntry> HostNameServices();
std::span<const HostServiceEntry> HostGeneralServices();
std::span<const HostServiceEntry> HostDestinationServices();
std::span<const HostServiceEntry> HostPathServices();
// Services the host only logs and answers as a test set; consulted after every other group.
std::span<const HostServiceEntry> HostPlainServices();
std::span<const HostServiceEntry> HostFileDialogServices();

// Fills the memory table at `table` with the entries the configuration asks for.
void HostFillMemoryTable(uint64_t* table);
// Frees every handle and pointer still allocated (called by HostReset).
void HostReleaseMemory();
// Forgets all waves and operations (called by HostReset).
void HostResetWaves();
void HostResetOperations();
void HostResetServiceAnswers();
// True, with the answer, when a test set one for the message (it then replaces the service).
bool HostAnswerSetByTest(int32_t message, int64_t* answer);
// Restores the host's first symbolic paths (called by HostReset).
void HostResetPaths();

// The allocator without logging, for the host's own use (wave blocks are handles too).
Handle HostNewHandle(int64_t size);
// Gives the handle a new zeroed block of `size` bytes and frees the old one, copying nothing.
int32_t HostReplaceHandleBlock(Handle h, int64_t size);
void HostDisposeHandle(Handle h);
int64_t HostHandleSize(Handle h);
