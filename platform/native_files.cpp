// POSIX file services behind the toolkit's file routines.
#include "platform/native_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

static_assert(sizeof(off_t) == 8, "stream positions must be 64-bit");

std::FILE* PlatformOpenStream(const char* path, int32_t forWrite)
{
    std::FILE* stream = std::fopen(path, forWrite != 0 ? "wb" : "rb");
    if (!stream) return nullptr;
    struct stat info {};
    if (fstat(fileno(stream), &info) == 0 && S_ISDIR(info.st_mode)) {
        (void)std::fclose(stream);  // nothing was written; the folder is refused either way
        errno = EISDIR;
        return nullptr;
    }
    return stream;
}

int32_t PlatformCreateNewFile(const char* path)
{
    int descriptor = open(path, O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0666);
    if (descriptor < 0) return errno;
    close(descriptor);
    return 0;
}

int32_t PlatformDeleteFile(const char* path) { return unlink(path) == 0 ? 0 : errno; }

uint32_t PlatformGetFileAttributes(const char* path)
{
    struct stat info {};
    // A link whose target is gone is still something at that path, as the system's attribute
    // query reports it: the link itself, a file that can be deleted or replaced.
    if (stat(path, &info) != 0 && lstat(path, &info) != 0) return PLATFORM_INVALID_FILE_ATTRIBUTES;
    return S_ISDIR(info.st_mode) ? PLATFORM_FILE_ATTRIBUTE_DIRECTORY : PLATFORM_FILE_ATTRIBUTE_NORMAL;
}

int64_t PlatformStreamTell(std::FILE* stream) { return ftello(stream); }

int32_t PlatformStreamSeek(std::FILE* stream, int64_t offset, int32_t origin)
{
    return fseeko(stream, offset, origin) == 0 ? 0 : -1;
}

int32_t PlatformStreamStepBack(std::FILE* stream, const char* bytes, uint32_t count)
{
#if defined(__GLIBC__)
    // glibc's read pointer and flags are public for its getc macros; ungetc checks and steps the same way.
    if (stream->_IO_read_ptr &&
        stream->_IO_read_ptr - stream->_IO_read_base >= static_cast<ptrdiff_t>(count) &&
        std::memcmp(stream->_IO_read_ptr - count, bytes, count) == 0) {
        stream->_IO_read_ptr -= count;
        stream->_flags &= ~_IO_EOF_SEEN;
        return 1;
    }
#endif
    return 0;
}

int64_t PlatformStreamFileLength(std::FILE* stream)
{
    struct stat info {};
    if (fstat(fileno(stream), &info) != 0) return -1;
    return info.st_size;
}
