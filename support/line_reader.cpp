// The line reader: one read of about a line's length, then a step back over what came after the
// terminator, so a file of similar lines costs about one read and one step back per line.
#include "support/line_reader.h"

#include <algorithm>
#include <cstring>

#include "bridge/error_codes.h"
#include "platform/native_files.h"

std::atomic<uint32_t> lineChunkSize{LINE_CHUNK_INITIAL};

// The chunk size after a line of `length` bytes: its length plus 10, kept within 32 bits.
static uint32_t ChunkAfterLine(uint32_t length)
{
    return length > UINT32_MAX - 10 ? UINT32_MAX : length + 10;
}

// The first CR or LF among `count` bytes, or null.
static const char* FindTerminator(const char* bytes, uint32_t count)
{
    const auto* lineFeed = static_cast<const char*>(std::memchr(bytes, '\n', count));
    size_t before = lineFeed ? static_cast<size_t>(lineFeed - bytes) : count;
    const auto* carriageReturn = static_cast<const char*>(std::memchr(bytes, '\r', before));
    return carriageReturn ? carriageReturn : lineFeed;
}

// Moves the stream back over the last `count` bytes it gave, which are `bytes`: a step back
// within its buffer where it can, as a seek costs a system call every line; else a seek.
static void GiveBack(FileRef file, const char* bytes, uint32_t count)
{
    if (count == 0 || PlatformStreamStepBack(file, bytes, count) != 0) return;
    PlatformStreamSeek(file, -static_cast<int64_t>(count), SEEK_CUR);
}

// Gives back what this read of `count` bytes brought past the terminator at bytes[at] (CR LF
// counts as one terminator). A CR that ends the read decides by the next byte of the file, which
// is given back unless it is LF.
static void GiveBackSurplus(FileRef file, const char* bytes, uint32_t at, uint32_t count)
{
    uint32_t next = at + 1;
    if (bytes[at] == '\r') {
        if (next == count) {
            char following = 0;
            uint32_t got = 0;
            ZEKFileReadSome(file, 1, &following, &got);
            if (got == 1 && following != '\n') GiveBack(file, &following, 1);
            return;
        }
        if (bytes[next] == '\n') ++next;
    }
    GiveBack(file, bytes + next, count - next);
}

int32_t ZEKFileReadLine(FileRef file, char* buffer, uint32_t bufferSize, uint32_t* lengthOut)
{
    if (bufferSize == 0) {
        if (lengthOut) *lengthOut = 0;
        return ERR_LINE_TOO_LONG;
    }
    uint32_t total = 0;
    int32_t result = 0;
    for (;;) {
        uint32_t room = bufferSize - total - 1;
        if (room == 0) {
            result = ERR_LINE_TOO_LONG;
            break;
        }
        uint32_t want = std::min(room, std::max(lineChunkSize.load(std::memory_order_relaxed), 1u));
        char* chunk = buffer + total;
        uint32_t got = 0;
        int32_t error = ZEKFileReadSome(file, want, chunk, &got);
        // A stream that gives nothing without an end or an error must not hold the loop here.
        if (error == 0 && got == 0) error = ERR_FILE_READ;
        if (error != 0) {
            // A last line without terminator still counts as a line.
            bool lastLine = total > 0 && ZEKFileAtEnd(file) != 0;
            result = lastLine ? 0 : error;
            if (lastLine) lineChunkSize.store(ChunkAfterLine(total), std::memory_order_relaxed);
            break;
        }
        const char* terminator = FindTerminator(chunk, got);
        if (!terminator) {
            total += got;
            continue;
        }
        auto at = static_cast<uint32_t>(terminator - chunk);
        total += at;
        GiveBackSurplus(file, chunk, at, got);
        lineChunkSize.store(ChunkAfterLine(total), std::memory_order_relaxed);
        break;
    }
    buffer[total] = 0;
    if (lengthOut) *lengthOut = total;
    return result;
}
