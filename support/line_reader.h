// Text lines from a FileRef, ended by LF, CR, or CR LF, read in chunks about one line long.
#pragma once
#include <atomic>
#include <cstdint>

#include "support/file_access.h"

enum : uint32_t { LINE_CHUNK_INITIAL = 80 };

// How many bytes ZEKFileReadLine reads at once: the last line's length plus 10, shared by every
// file and thread; a race on it changes only the read sizes.
extern std::atomic<uint32_t> lineChunkSize;

// Reads one line into the buffer of bufferSize bytes (at least 1), zero-terminated and without
// its terminator, and reports its length when lengthOut is given. Returns 0; 60 when the line
// does not fit (the rest follows on the next call); 603; 610 at the end of the file. Never
// writes past buffer[bufferSize - 1]; a size of 0 gives 60 and writes nothing.
int32_t ZEKFileReadLine(FileRef file, char* buffer, uint32_t bufferSize, uint32_t* lengthOut);
