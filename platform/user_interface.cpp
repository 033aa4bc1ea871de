// Routes the user-interface calls to the installed implementation.
#include "platform/user_interface.h"

#include "platform/terminal_user_interface.h"

// Null until an implementation is installed. Only the pointer is kept, so the installed object
// must outlive its installation.
static const PlatformUserInterface* installedInterface = nullptr;

static const PlatformUserInterface& Current()
{
    // Resolved on every call, so PlatformCommDlgExtendedError reports the error of whichever
    // implementation is installed when it is asked.
    return installedInterface ? *installedInterface : PlatformTerminalUserInterface();
}

void PlatformSetUserInterface(const PlatformUserInterface* implementation)
{
    installedInterface = implementation;
}

// Each wrapper forwards its arguments unchanged; return values and error rules are those of the
// current implementation.
int32_t PlatformGetOpenFileName(PlatformOpenFileName* record) { return Current().getOpenFileName(record); }

int32_t PlatformGetSaveFileName(PlatformOpenFileName* record) { return Current().getSaveFileName(record); }

uint32_t PlatformCommDlgExtendedError() { return Current().extendedError(); }

void* PlatformGetParent(void* window) { return Current().getParent(window); }

int32_t PlatformGetWindowRect(void* window, PlatformRect* rect)
{
    return Current().getWindowRect(window, rect);
}

int32_t PlatformGetWindowPlacement(void* window, PlatformWindowPlacement* placement)
{
    return Current().getWindowPlacement(window, placement);
}

int32_t PlatformSetWindowPlacement(void* window, const PlatformWindowPlacement* placement)
{
    return Current().setWindowPlacement(window, placement);
}

void PlatformDebugBreak() { Current().debugBreak(); }
