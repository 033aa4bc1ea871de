// System errors in the host's terms: the table behind QVGetLastError and WindowsErrorToTavraError.
#include "host/host_system_errors.h"

#include <cerrno>

#include "bridge/host_exports.h"
#include "host/host_guard.h"
#include "host/host_state.h"

// One row of the lookup: an errno value and the host code it becomes.
struct SystemErrorEntry {
    int32_t systemError;
    int32_t hostError;
};

// Searched front to back. Several errno values share a host code (EACCES and EPERM, or ENOSPC,
// EDQUOT and EFBIG), so a host code cannot be turned back into one errno.
static constexpr SystemErrorEntry systemErrors[] = {
    {ENOENT, HOST_ERR_FILE_NOT_FOUND},
    {ENOTDIR, HOST_ERR_NOT_A_FOLDER},
    {EACCES, HOST_ERR_ACCESS_DENIED},
    {EPERM, HOST_ERR_ACCESS_DENIED},
    {EEXIST, HOST_ERR_FILE_EXISTS},
    {EISDIR, HOST_ERR_IS_A_FOLDER},
    {ENAMETOOLONG, HOST_ERR_NAME_TOO_LONG},
    {ENOSPC, HOST_ERR_DISK_FULL},
    {EDQUOT, HOST_ERR_DISK_FULL},
    {EFBIG, HOST_ERR_DISK_FULL},
    {EBUSY, HOST_ERR_FILE_BUSY},
    {ETXTBSY, HOST_ERR_FILE_BUSY},
    {EMFILE, HOST_ERR_TOO_MANY_OPEN_FILES},
    {ENFILE, HOST_ERR_TOO_MANY_OPEN_FILES},
    {EROFS, HOST_ERR_READ_ONLY_VOLUME},
    {EIO, HOST_ERR_DEVICE_ERROR},
    {ENOTEMPTY, HOST_ERR_FOLDER_NOT_EMPTY},
    {ENOMEM, HOST_ERR_MEMORY_FULL},
};

int32_t HostErrorFromSystemError(int32_t systemError)
{
    // Zero means no error and returns 0 without a search.
    if (systemError == 0) return 0;
    for (const SystemErrorEntry& entry : systemErrors)
        if (entry.systemError == systemError) return entry.hostError;
    // Any errno the table lacks, EINVAL for example, gives the catch-all HOST_ERR_SYSTEM.
    return HOST_ERR_SYSTEM;
}

// Takes the errno value from its caller and maps it with the same table that QVGetLastError uses.
extern "C" int32_t WindowsErrorToTavraError(int32_t systemError) noexcept
{
    return HostGuardCode([systemError] {
        // The call is logged first, then the code is looked up.
        HostLogFunction(HOST_ROAD_EXPORT, "WindowsErrorToTavraError");
        return HostErrorFromSystemError(systemError);
    });
}

// The last failed system call's error is the thread's errno, read before logging can change it.
extern "C" int32_t QVGetLastError(void) noexcept
{
    int32_t systemError = errno;
    return HostGuardCode([systemError] {
        HostLogFunction(HOST_ROAD_EXPORT, "QVGetLastError");
        return HostErrorFromSystemError(systemError);
    });
}
