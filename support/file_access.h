// The toolkit's file services: open, create, delete and close files, read and write bytes,
// query and set positions and lengths, and test whether a path names a file or a folder.
// Every routine returns a host error code, 0 for success.
#pragma once
#include <cstdint>
#include <cstdio>

// An open file: a buffered stream of untranslated bytes, owned by the caller until ZEKFileClose.
using FileRef = std::FILE*;

// Seeking modes of ZEKFileSeek.
enum : int32_t { FILE_SEEK_FROM_START = -1, FILE_SEEK_FROM_CURRENT = 0, FILE_SEEK_FROM_END = 1 };

// Opens a file for reading, or for writing when forWrite is non-zero (made or emptied).
// Returns 0; 248 for a path over 2000 bytes; 1583; 606 with a null *fileOut.
int32_t ZEKFileOpen(const char* path, int32_t forWrite, FileRef* fileOut);
// Makes a new empty, closed file; an existing one is deleted first when replace is non-zero.
// Returns 0; 609 when a file exists and replace is 0; 1583; the host code of the system error.
int32_t ZEKFileCreate(const char* path, int32_t replace);
// Returns 0; 1583; the host code of the system error.
int32_t ZEKFileDelete(const char* path);
// Returns 0 or 607.
int32_t ZEKFileClose(FileRef file);
// Returns 1 when the stream's end-of-file indicator is set, else 0.
int32_t ZEKFileAtEnd(FileRef file);

// Positions and lengths: 0 or 605. The 32-bit routines refuse values of 2^31 or more with 605.
int32_t ZEKFileTell(FileRef file, int32_t* positionOut);
int32_t ZEKFileTell64(FileRef file, int64_t* positionOut);
int32_t ZEKFileLength(FileRef file, int32_t* lengthOut);
int32_t ZEKFileLength64(FileRef file, int64_t* lengthOut);
int32_t ZEKFileSeek(FileRef file, int32_t offset, int32_t mode);
int32_t ZEKFileSeekTo64(FileRef file, int64_t position);

// Reads up to count bytes. Returns 0 (a short read included); 603; 610 when nothing came at the end.
int32_t ZEKFileReadSome(FileRef file, uint32_t count, void* buffer, uint32_t* countRead);
// Reads exactly count bytes. Returns 0; 603; 610 when the file ended first.
int32_t ZEKFileReadExact(FileRef file, uint32_t count, void* buffer, uint32_t* countRead);
int32_t ZEKFileReadExact64(FileRef file, uint64_t count, void* buffer, uint64_t* countRead);
// Writes count bytes. Returns 0 or 604.
int32_t ZEKFileWrite(FileRef file, uint32_t count, const void* buffer, uint32_t* countWritten);
int32_t ZEKFileWrite64(FileRef file, uint64_t count, const void* buffer, uint64_t* countWritten);

// Existence tests: 1 or 0, or an error (248, 1583, the native-form conversion's) on the same channel.
int32_t ZEKIsExistingFile(const char* path);
int32_t ZEKIsExistingFolder(const char* path);

// Copies the path into the 2001-byte output (which may be the path's own buffer) and converts
// it to the native form. Returns 0; 248 for a path over 2000 bytes; the conversion's error.
int32_t PrepareNativePath(const char* path, char* nativeOut);
