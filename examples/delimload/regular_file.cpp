// A regular file opened as a stream: the descriptor is opened without waiting, inspected, set back
// to blocking reads and only then given a stream. Inspecting the descriptor rather than the path
// leaves no moment in which the path could be swapped for a FIFO.
#include "examples/delimload/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "bridge/error_codes.h"
#include "bridge/path_limits.h"
#include "examples/delimload/delimload_errors.h"
#include "support/wide_path.h"

namespace {

// 0 when the open descriptor is a regular file set to blocking reads, else DelimLoad's or a file code.
int32_t PrepareDescriptor(int descriptor)
{
    struct stat status {};
    if (fstat(descriptor, &status) != 0) return ERR_FILE_OPEN;
    if (!S_ISREG(status.st_mode)) return DELIM_ERR_NOT_REGULAR_FILE;
    const int flags = fcntl(descriptor, F_GETFL);
    if (flags < 0 || fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) return ERR_FILE_OPEN;
    return 0;
}

}  // namespace

int32_t OpenRegularFile(const char* path, FileRef* file)
{
    *file = nullptr;
    if (strnlen(path, PATH_BUFFER_BYTES) > PATH_MAX_BYTES) return ERR_PATH_TOO_LONG;
    char16_t wide[WIDE_PATH_BUFFER_BYTES / 2];
    if (int32_t err = Utf8PathToWide(path, WIDE_PATH_BUFFER_BYTES, wide)) return err;
    const int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return ERR_FILE_OPEN;
    if (int32_t err = PrepareDescriptor(descriptor)) {
        close(descriptor);
        return err;
    }
    *file = fdopen(descriptor, "rb");
    if (*file) return 0;
    close(descriptor);
    return ERR_FILE_OPEN;
}
