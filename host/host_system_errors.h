// The host's codes for system errors: one table from errno values to the host's error space.
#pragma once
#include <cstdint>

enum : int32_t {
    HOST_ERR_FILE_NOT_FOUND = 9101,       // ENOENT
    HOST_ERR_NOT_A_FOLDER = 9102,         // ENOTDIR: a part of the path is not a folder
    HOST_ERR_ACCESS_DENIED = 9103,        // EACCES, EPERM
    HOST_ERR_FILE_EXISTS = 9104,          // EEXIST
    HOST_ERR_IS_A_FOLDER = 9105,          // EISDIR
    HOST_ERR_NAME_TOO_LONG = 9106,        // ENAMETOOLONG
    HOST_ERR_DISK_FULL = 9107,            // ENOSPC, EDQUOT, EFBIG
    HOST_ERR_FILE_BUSY = 9108,            // EBUSY, ETXTBSY
    HOST_ERR_TOO_MANY_OPEN_FILES = 9109,  // EMFILE, ENFILE
    HOST_ERR_READ_ONLY_VOLUME = 9110,     // EROFS
    HOST_ERR_DEVICE_ERROR = 9111,         // EIO
    HOST_ERR_FOLDER_NOT_EMPTY = 9112,     // ENOTEMPTY
    HOST_ERR_SYSTEM = 9199,               // any other system error
};

// The host code for a system error number; 0 for 0.
int32_t HostErrorFromSystemError(int32_t systemError);
