// Fuzz target: a PNG frame file: its header probed, then decoded as a two-frame list of itself.
#include <vector>

#include "cli/input/frame_files.h"
#include "cli/input/stack_source.h"
#include "fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = FuzzFile(data, size);
    uint32_t width = 0;
    uint32_t height = 0;
    int32_t sampleKind = 0;
    std::string message;
    if (ProbePngFrame(path, &width, &height, &sampleKind, &message) != 0) return 0;
    // Decoding is left to headers of up to 2^20 pixels; the probe's checks are what larger ones exercise.
    if (static_cast<uint64_t>(width) * height > (1u << 20)) return 0;
    StackSource source;
    if (OpenFrameList({path, path}, CONVERT_CLIP, &source, &message) == 0) {
        std::vector<uint8_t> frames(static_cast<size_t>(source.info.width) *
                                    static_cast<size_t>(source.info.height) * 2u);
        ReadFrames(&source, 0, 2, frames.data(), &message);
    }
    CloseStackSource(&source);
    return 0;
}
