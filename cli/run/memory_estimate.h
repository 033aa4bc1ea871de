// How much memory a run will take at its peak, and whether the machine (or the user) allows it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "cli/run/flow_commands.h"

// What the program takes whatever the stack: code, libraries, OpenCV's and TBB's pools, the module
// in the stand-in host. Measured as the peak of runs on frames of 32 x 32 pixels (85 MiB).
constexpr int64_t MEMORY_BASE_BYTES = int64_t{84} << 20;
// Working memory of one invocation per pixel of a frame, measured with OpenCV 4.6 on frames of 1024
// and 2048 pixels square (bench/memory-estimate): Farnebäck's pyramids and polynomial images, and
// DIS's pyramids and patch images, which grow with its preset.
constexpr int64_t MEMORY_FARNEBACK_BYTES_PER_PIXEL = 72;
constexpr int64_t MEMORY_DIS_ULTRAFAST_BYTES_PER_PIXEL = 8;
constexpr int64_t MEMORY_DIS_FAST_BYTES_PER_PIXEL = 18;
constexpr int64_t MEMORY_DIS_MEDIUM_BYTES_PER_PIXEL = 57;
// A frame decoded as stored before it becomes 8 bits: up to four 16-bit channels and a float luma.
constexpr int64_t MEMORY_CONVERSION_BYTES_PER_PIXEL = 12;

struct MemoryPlan {
    int64_t width = 0;
    int64_t height = 0;
    int64_t chunkFrames = 0;
    bool converts = false;        // frames are decoded as stored, then converted
    bool keepsWholePair = false;  // one pair's field is kept whole for its picture
    int64_t parallelPairs = 1;    // pairs the module computes side by side, each with its working memory:
                                  // the threads OpenCV was given, at most the chunk's pairs
    bool derivesFields = false;   // one float layer is kept for the derived field being computed
};

// The run's peak memory in bytes: the fixed base, the chunk wave, one command's two float outputs, the
// largest working memory of the commands' methods for every pair computed at once, and the frame being
// converted. bench/memory-estimate holds it to within 25% of measured peaks.
// Saturates at INT64_MAX instead of overflowing.
int64_t EstimatePeakMemory(const MemoryPlan& plan, const std::vector<FlowCommand>& commands);

// The memory this process may use: what the system calls available, lowered to a control group's
// limit. Return -1 when neither can be read.
int64_t AvailableMemory();

// Read a size such as "1500000000", "512M", "2G" or "1.5GiB" (K, M, G, T: powers of 1024).
// Return false if `text` is not one or is not positive.
bool ReadMemorySize(const std::string& text, int64_t* bytes);

// "5.3 GiB", "640 MiB": a size for people.
std::string FormatMemorySize(int64_t bytes);

// Refuse a run whose estimate exceeds `maxMemory` (when positive) or what is available. Return 0, or
// EXITCODE_MEMORY with a one-line message giving both figures and what to change.
int32_t CheckMemoryBudget(const MemoryPlan& plan, const std::vector<FlowCommand>& commands, int64_t maxMemory,
                          std::string* message);
