// The host's callback entry: decodes either mechanism, logs the request and runs the service.
#include <cstring>
#include <mutex>

#include "bridge/link_record.h"
#include "host/host_guard.h"
#include "host/host_state.h"
#include "platform/thread_id.h"

enum : int32_t { HOST_MESSAGE_LIMIT = 1024 };

// The service of each message code, built once from the groups; the first group that serves
// a code wins, so the plain group, last, only fills what no other serves.
static const HostServiceEntry* FindService(int32_t message)
{
    static const auto* services = [] {
        static const HostServiceEntry* table[HOST_MESSAGE_LIMIT] = {};
        for (auto group :
             {HostCoreServices(), HostWaveServices(), HostWaveElementServices(), HostOperationServices(),
              HostFolderServices(), HostVariableServices(), HostNameServices(), HostGeneralServices(),
              HostDestinationServices(), HostPathServices(), HostFileDialogServices(), HostPlainServices()})
            for (const HostServiceEntry& entry : group)
                if (entry.message >= 0 && entry.message < HOST_MESSAGE_LIMIT && !table[entry.message])
                    table[entry.message] = &entry;
        return table;
    }();
    return message >= 0 && message < HOST_MESSAGE_LIMIT ? services[message] : nullptr;
}

static int64_t RunService(const HostRequest& request)
{
    const HostServiceEntry* service = FindService(request.message);
    if (!service) return HOST_ERR_UNSERVED_MESSAGE;
    if (request.argCount != service->argCount) return HOST_ERR_BAD_ARGUMENTS;
    // A test may have the host refuse one call of a message, as a real host refuses for its reasons.
    const HostConfig& config = Host().config;
    if (request.message == config.failMessage && ++Host().failMessageCalls == config.failMessageCall)
        return config.failMessageError;
    int64_t answer = 0;
    if (HostAnswerSetByTest(request.message, &answer)) return answer;
    return service->proc(request);
}

// Serves a call made through the link record and returns the result to store there.
static int64_t ServeRecordCall()
{
    HostLinkRecord* record = HostRecord();
    HostCall call{};
    call.threadId = PlatformCurrentThreadId();
    call.road = HOST_ROAD_RECORD;
    call.message = record->message;
    call.argCount = record->itemCount;
    for (int32_t i = 0; i < record->itemCount && i < CALLBACK_BLOCK_MAX_ARGS; ++i)
        call.args[i] = static_cast<uint64_t>(record->items[i]);
    HostLogCall(call);
    if (HostCallObserver observer = Host().observer) observer(call);
    int32_t count = record->itemCount < 0 ? 0 : record->itemCount;
    HostRequest request{record->message, count > CALLBACK_BLOCK_MAX_ARGS ? CALLBACK_BLOCK_MAX_ARGS : count,
                        call.args};
    return RunService(request);
}

// Serves a call made with a HostCallbackBlock and returns the result to store in it.
static int64_t ServeBlockCall(const HostCallbackBlock* block)
{
    HostCall call{};
    call.threadId = PlatformCurrentThreadId();
    call.road = HOST_ROAD_BLOCK;
    std::memcpy(call.blockBytes, block, sizeof call.blockBytes);
    call.message = block->message;
    call.argCount = block->argCount;
    bool wellFormed = block->version == CALLBACK_BLOCK_VERSION && Host().callbackBlockAccepted &&
                      block->argCount >= 0 && block->argCount <= CALLBACK_BLOCK_MAX_ARGS &&
                      (block->argCount == 0 || block->args != nullptr);
    if (wellFormed)
        for (int32_t i = 0; i < block->argCount; ++i) call.args[i] = block->args[i];
    HostLogCall(call);
    if (HostCallObserver observer = Host().observer) observer(call);
    return wellFormed ? RunService({block->message, block->argCount, call.args})
                      : int64_t(HOST_ERR_BAD_ARGUMENTS);
}

// The host serves one request at a time, whichever thread sends it: its folders, variables,
// notices and failure seams are plain data.
extern "C" int64_t TavraCallbackEntry(void* recordHandleOrBlock) noexcept
{
    if (recordHandleOrBlock == HostLinkRecordHandle()) {
        const int64_t result = HostGuardCode([] {
            std::lock_guard<std::recursive_mutex> lock(Host().serviceMutex);
            return ServeRecordCall();
        });
        HostRecord()->result = result;
    } else {
        auto* block = static_cast<HostCallbackBlock*>(recordHandleOrBlock);
        block->result = HostGuardCode([block] {
            std::lock_guard<std::recursive_mutex> lock(Host().serviceMutex);
            return ServeBlockCall(block);
        });
    }
    return 0;
}
