// Path routines: forwarders to the host's path services and the routines built on them, which
// look at paths in the host's form, where ':' separates the parts.
#include "support/path_utilities.h"

#include <cstring>

#include "bridge/error_codes.h"
#include "bridge/host_catalogue.h"
#include "bridge/host_dispatch.h"
#include "bridge/path_limits.h"
#include "support/file_access.h"

#define DREVLIN_PATH_WORDS(...) __VA_ARGS__
#define DREVLIN_DEFINE_PATH_FORWARDER(ret, name, message, count, params, words) \
    ret name params { return static_cast<ret>(InvokeHost##count(message, DREVLIN_PATH_WORDS words)); }
DREVLIN_PATH_FORWARDERS(DREVLIN_DEFINE_PATH_FORWARDER)
#undef DREVLIN_DEFINE_PATH_FORWARDER
#undef DREVLIN_PATH_WORDS

// Copies a path into a 2001-byte work buffer; 248, copying nothing, when it is over 2000 bytes.
static int32_t CopyPath(const char* path, char* work)
{
    size_t length = strnlen(path, PATH_BUFFER_BYTES);
    if (length > PATH_MAX_BYTES) return ERR_PATH_TOO_LONG;
    std::memcpy(work, path, length + 1);
    return 0;
}

// Copies a path into a work buffer and converts the copy to the host's form.
static int32_t CopyInHostForm(const char* path, char* work)
{
    int32_t error = CopyPath(path, work);
    return error != 0 ? error : ZEKPathToHostForm(work);
}

// The last ':' of the text, found by the host, or null.
static const char* LastColon(const char* text) { return FindLastCharInText(text, ':'); }

int32_t ZEKIsAbsolutePath(const char* path)
{
    char work[PATH_BUFFER_BYTES];
    int32_t error = CopyInHostForm(path, work);
    if (error != 0) return error;
    if (work[0] == ':') return 0;
    const char* colon = LastColon(work);
    return colon && colon[1] != 0 ? 1 : 0;
}

int32_t ZEKFileNameOfPath(const char* path, char* nameOut)
{
    nameOut[0] = 0;
    char work[PATH_BUFFER_BYTES];
    int32_t error = CopyInHostForm(path, work);
    if (error != 0) return error;
    const char* colon = LastColon(work);
    const char* name = colon ? colon + 1 : path;
    size_t length = strnlen(name, FILE_NAME_BUFFER_BYTES);
    if (length > FILE_NAME_MAX_CHARS) return ERR_DOES_NOT_FIT;
    std::memcpy(nameOut, name, length + 1);
    return 0;
}

// Full path or not, for a resolved path: 0 when full, 606 when not; a conversion error is passed on
// rather than taken for a full path.
static int32_t RequireFullPath(const char* path)
{
    int32_t full = ZEKIsAbsolutePath(path);
    if (full == 1) return 0;
    return full == 0 ? ERR_FILE_OPEN : full;
}

int32_t ZEKResolveFilePath(const char* symbolicPathName, const char* fileNameOrPath, char* fullPathOut)
{
    char work[PATH_BUFFER_BYTES];
    int32_t error = PrepareNativePath(fileNameOrPath, work);
    if (error != 0) return error;
    bool noSymbolicPath = !symbolicPathName || symbolicPathName[0] == 0;
    int32_t full = noSymbolicPath ? 0 : ZEKIsAbsolutePath(work);
    if (full != 0 && full != 1) return full;
    if (noSymbolicPath || full == 1) {
        std::memcpy(fullPathOut, work, std::strlen(work) + 1);
    } else {
        char folder[PATH_BUFFER_BYTES];
        error = static_cast<int32_t>(GetPathInfo2(symbolicPathName, folder));
        if (error == 0) error = ZEKJoinPaths(folder, work, fullPathOut);
        if (error != 0) return error;
    }
    return RequireFullPath(fullPathOut);
}

int32_t ZEKEscapeUncVolume(char* path)
{
    if (path[0] != '\\' || path[1] != '\\') return 0;
    size_t length = strnlen(path, PATH_BUFFER_BYTES);
    if (length > PATH_MAX_BYTES - 3) return -1;
    const char* serverEnd = std::strchr(path + 2, '\\');
    size_t serverLength = serverEnd ? static_cast<size_t>(serverEnd - (path + 2)) : length - 2;
    char escaped[PATH_BUFFER_BYTES];
    size_t out = 0;
    std::memcpy(escaped, "\\\\\\\\", 4);
    out += 4;
    std::memcpy(escaped + out, path + 2, serverLength);
    out += serverLength;
    if (serverEnd) {
        std::memcpy(escaped + out, "\\\\", 2);
        out += 2;
        size_t restLength = length - 2 - serverLength - 1;
        std::memcpy(escaped + out, serverEnd + 1, restLength);
        out += restLength;
    }
    escaped[out] = 0;
    std::memcpy(path, escaped, out + 1);
    return 3;
}
