// File access on buffered streams. Paths are checked and converted to UTF-16 as the host's
// platform requires, then handed to the system byte for byte, so any legal name works.
#include "support/file_access.h"

#include <cstring>

#include "bridge/error_codes.h"
#include "bridge/host_exports.h"
#include "bridge/path_limits.h"
#include "platform/native_files.h"
#include "support/path_utilities.h"
#include "support/wide_path.h"

// What one read brought: the bytes that came and the stream's indicators after it.
struct ReadOutcome {
    uint64_t count;
    bool failed;  // the stream's error indicator
    bool atEnd;   // the stream's end-of-file indicator
};

static bool PathTooLong(const char* path) { return strnlen(path, PATH_BUFFER_BYTES) > PATH_MAX_BYTES; }

// Runs the UTF-16 conversion the system's wide functions would need; 0 or 1583.
static int32_t CheckWidePath(const char* path)
{
    char16_t wide[WIDE_PATH_BUFFER_BYTES / 2];
    return Utf8PathToWide(path, WIDE_PATH_BUFFER_BYTES, wide);
}

int32_t ZEKFileOpen(const char* path, int32_t forWrite, FileRef* fileOut)
{
    if (PathTooLong(path)) return ERR_PATH_TOO_LONG;
    int32_t error = CheckWidePath(path);
    if (error != 0) return error;
    *fileOut = PlatformOpenStream(path, forWrite);
    return *fileOut ? 0 : ERR_FILE_OPEN;
}

int32_t ZEKFileCreate(const char* path, int32_t replace)
{
    // The existence test's own errors are passed on rather than taken for an existing file.
    int32_t existing = ZEKIsExistingFile(path);
    if (existing != 0 && existing != 1) return existing;
    if (existing == 1) {
        if (replace == 0) return ERR_FILE_EXISTS;
        int32_t error = ZEKFileDelete(path);
        if (error != 0) return error;
    }
    int32_t error = CheckWidePath(path);
    if (error != 0) return error;
    if (PlatformCreateNewFile(path) != 0) return QVGetLastError();
    return 0;
}

int32_t ZEKFileDelete(const char* path)
{
    int32_t error = CheckWidePath(path);
    if (error != 0) return error;
    if (PlatformDeleteFile(path) != 0) return QVGetLastError();
    return 0;
}

int32_t ZEKFileClose(FileRef file)
{
    if (!file) return ERR_FILE_CLOSE;
    return std::fclose(file) == 0 ? 0 : ERR_FILE_CLOSE;
}

int32_t ZEKFileAtEnd(FileRef file) { return file && std::feof(file) != 0 ? 1 : 0; }

int32_t ZEKFileTell(FileRef file, int32_t* positionOut)
{
    int64_t position = file ? PlatformStreamTell(file) : -1;
    if (position < 0 || position > INT32_MAX) return ERR_FILE_POSITION;
    *positionOut = static_cast<int32_t>(position);
    return 0;
}

int32_t ZEKFileTell64(FileRef file, int64_t* positionOut)
{
    int64_t position = file ? PlatformStreamTell(file) : -1;
    if (position < 0) return ERR_FILE_POSITION;
    *positionOut = position;
    return 0;
}

int32_t ZEKFileLength(FileRef file, int32_t* lengthOut)
{
    int32_t start = 0;
    if (ZEKFileTell(file, &start) != 0) return ERR_FILE_POSITION;
    if (PlatformStreamSeek(file, 0, SEEK_END) != 0) return ERR_FILE_POSITION;
    int32_t result = ZEKFileTell(file, lengthOut);
    if (result != 0) *lengthOut = -1;
    if (PlatformStreamSeek(file, start, SEEK_SET) != 0) return ERR_FILE_POSITION;
    return result;
}

int32_t ZEKFileLength64(FileRef file, int64_t* lengthOut)
{
    int64_t length = file ? PlatformStreamFileLength(file) : -1;
    if (length < 0) return ERR_FILE_POSITION;
    *lengthOut = length;
    return 0;
}

int32_t ZEKFileSeek(FileRef file, int32_t offset, int32_t mode)
{
    int32_t origin = 0;
    switch (mode) {
        case FILE_SEEK_FROM_START: origin = SEEK_SET; break;
        case FILE_SEEK_FROM_CURRENT: origin = SEEK_CUR; break;
        case FILE_SEEK_FROM_END: origin = SEEK_END; break;
        default: return ERR_FILE_POSITION;
    }
    if (!file || PlatformStreamSeek(file, offset, origin) != 0) return ERR_FILE_POSITION;
    return 0;
}

int32_t ZEKFileSeekTo64(FileRef file, int64_t position)
{
    if (!file || PlatformStreamSeek(file, position, SEEK_SET) != 0) return ERR_FILE_POSITION;
    return 0;
}

// Reads up to count bytes after clearing the stream's indicators; a count of 0 or a null
// stream touches nothing (the latter counts as a read error). A FileRef is never used by two
// threads at once, so the stream's lock is skipped: the line reader reads once per line.
static ReadOutcome ReadBytes(FileRef file, uint64_t count, void* buffer)
{
    if (!file) return {0, true, false};
    if (count == 0) return {0, false, false};
    clearerr_unlocked(file);
    size_t got = fread_unlocked(buffer, 1, count, file);
    return {got, ferror_unlocked(file) != 0, feof_unlocked(file) != 0};
}

// A short read is not an error; nothing at the end is.
static int32_t SomeResult(const ReadOutcome& read)
{
    if (read.failed) return ERR_FILE_READ;
    return read.count == 0 && read.atEnd ? ERR_FILE_END : 0;
}

// Every byte asked for must come.
static int32_t ExactResult(const ReadOutcome& read, uint64_t count)
{
    if (read.failed) return ERR_FILE_READ;
    if (read.count == count) return 0;
    return read.atEnd ? ERR_FILE_END : ERR_FILE_READ;
}

int32_t ZEKFileReadSome(FileRef file, uint32_t count, void* buffer, uint32_t* countRead)
{
    ReadOutcome read = ReadBytes(file, count, buffer);
    if (countRead) *countRead = static_cast<uint32_t>(read.count);
    return SomeResult(read);
}

int32_t ZEKFileReadExact(FileRef file, uint32_t count, void* buffer, uint32_t* countRead)
{
    ReadOutcome read = ReadBytes(file, count, buffer);
    if (countRead) *countRead = static_cast<uint32_t>(read.count);
    return ExactResult(read, count);
}

int32_t ZEKFileReadExact64(FileRef file, uint64_t count, void* buffer, uint64_t* countRead)
{
    ReadOutcome read = ReadBytes(file, count, buffer);
    if (countRead) *countRead = read.count;
    return ExactResult(read, count);
}

// Writes count bytes; a count of 0 touches nothing. Returns the number written.
static uint64_t WriteBytes(FileRef file, uint64_t count, const void* buffer)
{
    if (!file || count == 0) return 0;
    return std::fwrite(buffer, 1, count, file);
}

int32_t ZEKFileWrite(FileRef file, uint32_t count, const void* buffer, uint32_t* countWritten)
{
    uint64_t written = WriteBytes(file, count, buffer);
    if (countWritten) *countWritten = static_cast<uint32_t>(written);
    return written == count ? 0 : ERR_FILE_WRITE;
}

int32_t ZEKFileWrite64(FileRef file, uint64_t count, const void* buffer, uint64_t* countWritten)
{
    uint64_t written = WriteBytes(file, count, buffer);
    if (countWritten) *countWritten = written;
    return written == count ? 0 : ERR_FILE_WRITE;
}

// The attributes of what the path names, after the native-form and UTF-16 conversions.
static int32_t PathAttributes(const char* path, uint32_t* attributes)
{
    char native[PATH_BUFFER_BYTES];
    int32_t error = PrepareNativePath(path, native);
    if (error != 0) return error;
    error = CheckWidePath(native);
    if (error != 0) return error;
    *attributes = PlatformGetFileAttributes(native);
    return 0;
}

int32_t ZEKIsExistingFile(const char* path)
{
    uint32_t attributes = 0;
    int32_t error = PathAttributes(path, &attributes);
    if (error != 0) return error;
    if (attributes == PLATFORM_INVALID_FILE_ATTRIBUTES) return 0;
    return (attributes & PLATFORM_FILE_ATTRIBUTE_DIRECTORY) == 0 ? 1 : 0;
}

int32_t ZEKIsExistingFolder(const char* path)
{
    uint32_t attributes = 0;
    int32_t error = PathAttributes(path, &attributes);
    if (error != 0) return error;
    if (attributes == PLATFORM_INVALID_FILE_ATTRIBUTES) return 0;
    return (attributes & PLATFORM_FILE_ATTRIBUTE_DIRECTORY) != 0 ? 1 : 0;
}

int32_t PrepareNativePath(const char* path, char* nativeOut)
{
    if (PathTooLong(path)) return ERR_PATH_TOO_LONG;
    if (nativeOut != path) std::memmove(nativeOut, path, std::strlen(path) + 1);
    return ZEKPathToNative(nativeOut);
}
