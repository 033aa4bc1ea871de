// Pictures of flow fields: the colour-wheel coding (hue = direction, saturation = length, white = no
// motion) with a legend, for one pair or a labelled montage of pairs, written as PNG.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

// Directions follow the image: x to the right is dimension 0 positive, y down is dimension 1 positive.
// Vectors longer than the full-colour length keep their hue at 75 % brightness; non-finite ones (pixels
// left out by a mask) take the picture's background colour.
struct FlowPictureOptions {
    double maxMagnitude = 0.0;  // the length shown at full colour; 0 or less: the longest finite vector shown
    std::string unit;           // unit of the values (UTF-8), "" for pixels
    int32_t maxTileSide = 0;    // shrink each pair's picture so its longer side fits; 0 keeps full size
    int32_t pairDigits = 1;     // pair numbers in labels are zero-padded to this many digits
    int64_t frameFirst = 0;     // the stack's frame number of frame 0 of the results (--frames)
    int64_t frameStep = 1;      // and the step between the frames taken
};

// Text for OpenCV's Hershey fonts, which know ASCII only: the micro sign (and Greek mu) becomes "u",
// other non-ASCII characters "?"; "µm/s" is written "um/s".
std::string AsciiText(const std::string& text);

// The label over one pair's tile in the stack's own frame numbers, e.g. "pair 03 (frames 03-04)", or
// "pair 0 (frames 2-5)" for the first pair of frames 2, 5, 8 ...
std::string PairLabel(int64_t pairIndex, int32_t pairDigits, int64_t frameFirst = 0, int64_t frameStep = 1);

struct FlowPicturePair {
    const float* x = nullptr;  // width * height values, width fastest
    const float* y = nullptr;
    int64_t pairIndex = 0;  // the pair's layer index, frames pairIndex to pairIndex + 1 (from 0)
};

// The colour (blue, green, red) of a displacement (u, v) already divided by the full-colour length.
cv::Vec3b FlowColour(double u, double v);

// Colour one pair's field with full colour at `maxMagnitude` (> 0) into a BGR picture of width x height.
void RenderFlowColours(const float* x, const float* y, int32_t width, int32_t height, double maxMagnitude,
                       cv::Mat* colours);

// Compose the picture: the pairs on a grid, each under a label with its index, and the legend at the right.
// *usedMaxMagnitude receives the full-colour length. Return 0, or CLI_ERR_ARGUMENT / CLI_ERR_INTERNAL.
int32_t RenderFlowPicture(const std::vector<FlowPicturePair>& pairs, int32_t width, int32_t height,
                          const FlowPictureOptions& options, cv::Mat* picture, double* usedMaxMagnitude,
                          std::string* message);

// Encodes the picture as PNG and writes it to `path` as an output file of the run. Returns CLI_OK or
// an error code with *message set.
int32_t WritePngPicture(const std::string& path, const cv::Mat& picture, std::string* message);

// RenderFlowPicture, then encode it as PNG to `path` (complete or not at all). Return 0, or a CLI_ERR_* code.
int32_t WriteFlowPicture(const std::string& path, const std::vector<FlowPicturePair>& pairs, int32_t width,
                         int32_t height, const FlowPictureOptions& options, double* usedMaxMagnitude,
                         std::string* message);
