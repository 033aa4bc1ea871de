// ZEKInit: the bridge's start-up sequence.
#include "bridge/zek_init.h"

#include "bridge/bridge_memory.h"
#include "bridge/bridge_state.h"
#include "bridge/host_dispatch.h"
#include "bridge/host_version.h"
#include "bridge/main_thread.h"
#include "bridge/message_codes.h"
#include "platform/thread_id.h"

void ZEKInit(HostLinkHandle handle)
{
    // This must come first: every later host call and accessor reads the record through this
    // handle.
    linkRecordHandle = handle;
    // The thread is recorded only on the first call, so a later ZEKInit from another thread is
    // still checked against the original thread.
    if (mainThreadId == 0) mainThreadId = PlatformCurrentThreadId();
    VerifyOnMainThread("ZEKInit");
    hostVersion = QueryHostVersion();
    // The block form is offered only to hosts of 620 or later and is used only when the host
    // answers 0. Otherwise calls keep going through the record.
    if (hostVersion >= 620 &&
        static_cast<int32_t>(InvokeHost1(MSG_ACCEPT_CALLBACK_BLOCK, WordFromInt(1))) == 0)
        useCallbackBlock = 1;
    // This runs after the mechanism is settled, so the request travels by whichever form was
    // chosen.
    RequestHostMemoryFunctions();
}
