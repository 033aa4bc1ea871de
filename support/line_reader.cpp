// The line reader: one read of about a line's length, then a seek back over what came after the
// terminator, so a file of similar lines costs about one read and one seek per line.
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

// The bytes of this read that lie past the terminator at bytes[at] (CR LF counts as one). A CR
// that ends the read decides by the next byte of the file: 1 to give it back unless it is LF.
static uint32_t SurplusAfterTerminator(FileRef file, const char* bytes, uint32_t at, uint32_t count)
{
    uint32_t after = count - at - 1;
    if (bytes[at] == '\n') return after;
    if (after > 0) return bytes[at + 1] == '\n' ? after - 1 : after;
    char next = 0;
    uint32_t got = 0;
    ZEKFileReadSome(file, 1, &next, &got);
    return got == 1 && next != '\n' ? 1 : 0;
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
        uint32_t surplus = SurplusAfterTerminator(file, chunk, at, got);
        if (surplus > 0) PlatformStreamSeek(file, -static_cast<int64_t>(surplus), SEEK_CUR);
        lineChunkSize.store(ChunkAfterLine(total), std::memory_order_relaxed);
        break;
    }
    buffer[total] = 0;
    if (lengthOut) *lengthOut = total;
    return result;
}
