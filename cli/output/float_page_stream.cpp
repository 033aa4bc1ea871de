// A file of float pages of one size written back to back after a format's own head, page by page.
#include "cli/output/float_page_stream.h"

#include "cli/cli_errors.h"

// Resets the stream so no count or offset from an earlier use remains, then records the page
// geometry; dataOffset stays zero until the format writer sets it after its head, and the result
// and message come from CreateOutputFile.
int32_t OpenFloatPageStream(const std::string& path, uint32_t width, uint32_t height, int64_t pageCount,
                            FloatPageStream* stream, std::string* message)
{
    *stream = FloatPageStream();
    stream->width = width;
    stream->height = height;
    stream->pageCount = pageCount;
    return CreateOutputFile(path, &stream->file, message);
}

int32_t AppendFloatPages(FloatPageStream* stream, const float* pages, int64_t count, const char* announcedAs,
                         std::string* message)
{
    // Rejects a negative count and any count beyond the pages still announced: with pageCount 10
    // and 8 written, a count of 3 fails and the message reports 11 pages against 10.
    if (count < 0 || count > stream->pageCount - stream->pagesWritten) {
        *message = stream->file.finalPath + ": " + std::to_string(stream->pagesWritten + count) +
                   " pages for " + announcedAs + " announced with " + std::to_string(stream->pageCount);
        return CLI_ERR_ARGUMENT;
    }
    // Page i starts at dataOffset + i × width × height × 4 bytes, computed in 64 bits; 512 × 512
    // pages after a 4096-byte head put page 2 at 4096 + 2 × 1048576.
    const size_t pageValues = static_cast<size_t>(stream->width) * stream->height;
    const uint64_t offset =
        stream->dataOffset + static_cast<uint64_t>(stream->pagesWritten) * pageValues * 4u;
    const int32_t result = WriteLittleEndianFloats(&stream->file, offset, pages,
                                                   static_cast<size_t>(count) * pageValues, message);
    // The counter moves only on a successful write, so a failed append leaves the next page's
    // offset where it was.
    if (result == CLI_OK) {
        stream->pagesWritten += count;
    }
    return result;
}

int32_t CloseFloatPageStream(FloatPageStream* stream, std::string* message)
{
    // A short file is never committed: it is discarded and the stream reset here, so the caller
    // needs no separate abort.
    if (stream->pagesWritten != stream->pageCount) {
        *message = stream->file.finalPath + ": only " + std::to_string(stream->pagesWritten) + " of " +
                   std::to_string(stream->pageCount) + " pages were written; the file is not kept";
        AbortFloatPageStream(stream);
        return CLI_ERR_ARGUMENT;
    }
    // The stream returns to its empty state whether the commit succeeds or fails.
    const int32_t result = CommitOutputFile(&stream->file, message);
    *stream = FloatPageStream();
    return result;
}

void AbortFloatPageStream(FloatPageStream* stream)
{
    DiscardOutputFile(&stream->file);
    *stream = FloatPageStream();
}
