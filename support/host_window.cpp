// Thin wrappers over the host's window exports and the system's debugger break.
#include "support/host_window.h"

#include "bridge/host_exports.h"
#include "bridge/module_handles.h"
#include "platform/user_interface.h"

void* HostClientWindow() { return GetTavraClientHWND(); }

int64_t PassMessageToHost(void* window, uint32_t message, uint64_t wParam, int64_t lParam, int32_t extra)
{
    return HandleZEKWinMessage(OwnModuleHandle(), window, message, wParam, lParam, extra);
}

void BreakIntoDebugger() { PlatformDebugBreak(); }
