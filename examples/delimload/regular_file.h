// Opening the file to load: only a regular file is opened, and nothing else can make the load wait.
#pragma once
#include <cstdint>

#include "support/file_access.h"

// Opens the file at path for reading, with the checks ZEKFileOpen makes (248 for a path longer
// than 2000 bytes, 1583 for one the system's wide form cannot hold, 606 when it does not open).
// The file is opened without waiting and looked at before it is read, so a FIFO with no writer
// or a device is refused at once instead of blocking. Returns 0 with *file open, or one of those
// codes or DELIM_ERR_NOT_REGULAR_FILE with *file null. The caller closes it with ZEKFileClose.
int32_t OpenRegularFile(const char* path, FileRef* file);
