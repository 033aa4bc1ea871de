// The executable's exports besides memory: ticks, module handles, texts, windows, clipboard.
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "bridge/host_exports.h"
#include "bridge/path_limits.h"
#include "host/host_general_services.h"
#include "host/host_guard.h"
#include "host/host_state.h"
#include "host/module_loader.h"
#include "platform/resources.h"
#include "platform/thread_id.h"

// Every export runs its body through a guard (host/host_guard.h): a failure inside the host
// gives the answer of a failing call, null or an error code, and never an exception.

extern "C" uint32_t TickCount(void) noexcept { return HostCurrentTick(); }

extern "C" void* GetTavraModule(void) noexcept
{
    // The guard gives null on failure. A configured module comes first, then the flag; otherwise
    // dlopen(nullptr) yields the main program's handle. That handle is cached in a function-local
    // static on the first call that reaches it and is reused from then on.
    return HostGuardValue<void*>(nullptr, [] {
        HostLogFunction(HOST_ROAD_EXPORT, "GetTavraModule");
        const HostConfig& config = Host().config;
        if (config.executableModule) return config.executableModule;
        if (!config.useExecutableModule) return static_cast<void*>(nullptr);
        static void* self = dlopen(nullptr, RTLD_NOW);
        return self;
    });
}

extern "C" void* GetZEKModule(HostLinkHandle linkRecord) noexcept
{
    return HostGuardValue<void*>(nullptr, [linkRecord] {
        HostLogFunction(HOST_ROAD_EXPORT, "GetZEKModule");
        // Only the link record handle this host hands out maps to the loaded module; any other
        // handle gives null.
        return linkRecord == HostLinkRecordHandle() ? HostLoadedModuleHandle() : nullptr;
    });
}

// Copies the index-th text (from 1) of the module's 'STR#' list number `listNumber` into the
// 256-byte buffer; an empty text when there is none.
static char* CopyIndString(void* module, char* buffer, int32_t listNumber, int32_t index)
{
    HostLogFunction(HOST_ROAD_EXPORT, "GetWinIndString");
    if (!buffer) return buffer;
    // The text is emptied first, so every early return below leaves an empty text in a non-null
    // buffer.
    buffer[0] = 0;
    std::string path = HostModulePath();
    // The list number has to fit in 16 bits because the resource id passed on is a uint16_t.
    if (!module || module != HostLoadedModuleHandle() || path.empty() || listNumber < 0 ||
        listNumber > 0xFFFF)
        return buffer;
    uint8_t* data = nullptr;
    uint32_t size = 0;
    if (PlatformLoadResource(path.c_str(), "STR#", 0, static_cast<uint16_t>(listNumber),
                             PLATFORM_LANGUAGE_ANY, &data, &size) != 0)
        return buffer;
    uint32_t at = 0;
    // The resource is read as consecutive zero-terminated texts. The scan stops at an unterminated
    // tail or at an empty text. For example, with the bytes "ab\0cde\0" and index 2, the first
    // text has length 2 and `at` becomes 3; the second text, "cde", is copied.
    for (int32_t i = 1; at < size; ++i) {
        const void* end = std::memchr(data + at, 0, size - at);
        if (!end) break;
        uint32_t length = static_cast<uint32_t>(static_cast<const uint8_t*>(end) - (data + at));
        if (length == 0) break;
        if (i == index) {
            // snprintf is bounded to 256 bytes, so longer texts are cut to 255 characters plus a
            // terminator.
            std::snprintf(buffer, 256, "%s", reinterpret_cast<const char*>(data + at));
            break;
        }
        at += length + 1;
    }
    // Every path that got past a successful load reaches this line, so the resource is freed
    // exactly once.
    PlatformFreeResource(data);
    return buffer;
}

extern "C" char* GetWinIndString(void* module, char* buffer, int32_t listNumber, int32_t index) noexcept
{
    char* result =
        HostGuardValue<char*>(nullptr, [&] { return CopyIndString(module, buffer, listNumber, index); });
    // The guard gives null when CopyIndString fails. The buffer is emptied then, and it is
    // returned either way.
    if (!result && buffer) buffer[0] = 0;  // a failure leaves an empty text
    return buffer;
}

extern "C" void* GetTavraClientHWND(void) noexcept
{
    return HostGuardValue<void*>(nullptr, [] {
        HostLogFunction(HOST_ROAD_EXPORT, "GetTavraClientHWND");
        return Host().config.clientWindow;
    });
}

// Logs its six arguments as words and answers the message number (0 when the log fails).
extern "C" int64_t HandleZEKWinMessage(void* module, void* window, uint32_t message, uint64_t wParam,
                                       int64_t lParam, int32_t extra) noexcept
{
    return HostGuardValue<int64_t>(0, [&] {
        HostCall call{};
        call.road = HOST_ROAD_EXPORT;
        // The message field is set to -1 because this record comes from an export rather than from
        // a message code. The function name identifies it instead.
        call.message = -1;
        call.function = "HandleZEKWinMessage";
        call.threadId = PlatformCurrentThreadId();
        call.argCount = 6;
        const uint64_t words[] = {WordFromAddress(module),       WordFromAddress(window),
                                  WordFromUInt(message),         wParam,
                                  static_cast<uint64_t>(lParam), WordFromInt(extra)};
        std::copy(std::begin(words), std::end(words), call.args);
        HostLogCall(call);
        return int64_t{message};
    });
}

extern "C" int32_t GetStandardFileWinPath(char* buffer) noexcept
{
    return HostGuardCode([buffer] {
        HostLogFunction(HOST_ROAD_EXPORT, "GetStandardFileWinPath");
        if (!buffer) return int32_t(HOST_ERR_BAD_ARGUMENTS);
        const std::string& folder = Host().standardFileFolder;
        // At most PATH_MAX_BYTES bytes are copied, plus a terminator, so the caller's buffer needs
        // PATH_MAX_BYTES + 1 bytes.
        size_t length = std::min(folder.size(), size_t{PATH_MAX_BYTES});
        std::memcpy(buffer, folder.data(), length);
        buffer[length] = 0;
        return int32_t(0);
    });
}

extern "C" int32_t SetStandardFileWinPath(const char* path) noexcept
{
    return HostGuardCode([path] {
        HostLogFunction(HOST_ROAD_EXPORT, "SetStandardFileWinPath");
        // Paths longer than PATH_MAX_BYTES are refused, so any stored path fits when
        // GetStandardFileWinPath reads it back.
        if (!path || std::strlen(path) > PATH_MAX_BYTES) return int32_t(HOST_ERR_BAD_ARGUMENTS);
        Host().standardFileFolder = path;
        return int32_t(0);
    });
}

// Puts `length` bytes on the clipboard under the four-character type.
extern "C" int32_t SetScrapData(void*, int32_t length, uint32_t type, const void* data) noexcept
{
    return HostGuardCode([length, type, data] {
        HostLogFunction(HOST_ROAD_EXPORT, "SetScrapData");
        // Null data is allowed only with length 0. In that case an empty entry is stored, which
        // still replaces any earlier data of that type. The first parameter is not read.
        if (length < 0 || (!data && length > 0)) return int32_t(HOST_ERR_BAD_ARGUMENTS);
        HostSetClipboardData(
            type, std::string(static_cast<const char*>(data ? data : ""), static_cast<size_t>(length)));
        return int32_t(0);
    });
}
