// Fuzz target: a multi-page TIFF opened as a stack and its first frames read, converted to 8 bits
// where the frames need it.
#include <vector>

#include "cli/input/stack_source.h"
#include "fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = FuzzFile(data, size);
    // Clip keeps the open to the page headers; scale would read every frame first.
    StackSource source;
    std::string message;
    if (OpenTiffStack(path, CONVERT_CLIP, &source, &message) != 0) return 0;
    const StackInfo& info = source.info;
    // Frames of up to 2^20 pixels are decoded; the size checks above are what larger ones exercise.
    if (info.width > 0 && info.height > 0 && static_cast<int64_t>(info.width) * info.height <= (1 << 20)) {
        const int64_t count = info.frameCount < 3 ? info.frameCount : 3;
        std::vector<uint8_t> frames(static_cast<size_t>(info.width) * static_cast<size_t>(info.height) *
                                    static_cast<size_t>(count));
        ReadFrames(&source, 0, count, frames.data(), &message);
    }
    CloseStackSource(&source);
    return 0;
}
