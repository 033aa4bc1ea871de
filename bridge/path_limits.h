// Lengths of the paths and names that pass between the module and the host.
#pragma once
#include <cstdint>

enum : int32_t {
    PATH_MAX_BYTES = 2000,          // longest path, terminating zero not counted
    PATH_BUFFER_BYTES = 2001,       // a path buffer: the longest path and its zero
    WIDE_PATH_BUFFER_BYTES = 4002,  // a UTF-16 copy of a path buffer: 2001 code units
    FILE_NAME_MAX_CHARS = 255,      // longest file name
    FILE_NAME_BUFFER_BYTES = 256,   // a file-name buffer
};
