// Thread ids from the kernel, as the original platform's GetCurrentThreadId gives them.
#include "platform/thread_id.h"

#include <sys/syscall.h>
#include <unistd.h>

static PlatformThreadIdSource threadIdSource = nullptr;

uint32_t PlatformCurrentThreadId()
{
    if (threadIdSource) return threadIdSource();
    // A thread keeps its kernel id for life: ask the kernel once per thread, not per call.
    thread_local const uint32_t id = static_cast<uint32_t>(syscall(SYS_gettid));
    return id;
}

void PlatformSetThreadIdSource(PlatformThreadIdSource source) { threadIdSource = source; }
