// The system's file services on POSIX: opening streams, creating, deleting and inspecting files,
// and 64-bit stream positions. Paths are handed to the system byte for byte.
#pragma once
#include <cstdint>
#include <cstdio>

enum : uint32_t {
    PLATFORM_FILE_ATTRIBUTE_DIRECTORY = 0x10,
    PLATFORM_FILE_ATTRIBUTE_NORMAL = 0x80,
    PLATFORM_INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu,
};

// Opens a file for untranslated bytes: "wb" (create or empty) when forWrite is non-zero, else "rb".
// A folder is not opened. Returns the stream, or null with errno set.
std::FILE* PlatformOpenStream(const char* path, int32_t forWrite);

// Makes a new empty file and closes it at once; fails when anything exists at the path.
// Returns 0, or the system error, which also stays in errno for the host's last-error query.
int32_t PlatformCreateNewFile(const char* path);

// Deletes a file (not a folder). Returns 0, or the system error, left in errno as above.
int32_t PlatformDeleteFile(const char* path);

// The attributes of what the path names: PLATFORM_FILE_ATTRIBUTE_DIRECTORY for a folder,
// PLATFORM_FILE_ATTRIBUTE_NORMAL for anything else, PLATFORM_INVALID_FILE_ATTRIBUTES when nothing is there.
uint32_t PlatformGetFileAttributes(const char* path);

// The stream's position as a 64-bit byte offset, or -1.
int64_t PlatformStreamTell(std::FILE* stream);

// Moves the stream by a 64-bit offset from SEEK_SET, SEEK_CUR or SEEK_END. Returns 0 or -1.
int32_t PlatformStreamSeek(std::FILE* stream, int64_t offset, int32_t origin);

// Steps a read stream back over its last `count` bytes, which must be `bytes`, when they are still
// in its buffer: no system call, the effect of ungetc byte by byte. Returns 1 when it did, else 0
// (the caller then seeks).
int32_t PlatformStreamStepBack(std::FILE* stream, const char* bytes, uint32_t count);

// The length of the file behind the stream as the system knows it (unflushed bytes not counted), or -1.
int64_t PlatformStreamFileLength(std::FILE* stream);
