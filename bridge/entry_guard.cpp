// The notice that reports an exception caught at an entry point.
#include "bridge/entry_guard.h"

#include <cstdio>

#include "bridge/host_services.h"

void PostExceptionNotice(const char* what) noexcept
{
    char text[1024];
    std::snprintf(text, sizeof text, "%s: %s\r", extensionNoticeName, what ? what : "");
    try {
        PostNotice(text);
    } catch (...) {}
}
