// Arrow pictures of flow fields: the displacement drawn as arrows on a grid over the grey first frame
// of each pair, one pair or a labelled montage, with the arrows' scale written beside them, as PNG.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

struct ArrowPicturePair {
    const float* x = nullptr;  // width * height displacement values, width fastest
    const float* y = nullptr;
    const uint8_t* frame = nullptr;  // the pair's first frame, width * height grey pixels
    int64_t pairIndex = 0;
};

constexpr int32_t ARROW_STEP_DEFAULT = 24;
constexpr int32_t ARROW_STEP_MIN = 4;
constexpr int32_t ARROW_STEP_MAX = 100;  // the legend has room for a scale bar this long
// The longest arrow drawn spans this many grid steps.
constexpr double ARROW_LONGEST_STEPS = 2.0;

struct ArrowPictureOptions {
    int32_t step = ARROW_STEP_DEFAULT;  // grid spacing in picture pixels: one arrow per step x step cell
    double pixelsPerUnitX = 1.0;        // picture pixels per displacement unit along x (1 / step0; signed)
    double pixelsPerUnitY = 1.0;
    std::string unit;        // unit of the values (UTF-8), "" for pixels
    int32_t pairDigits = 1;  // pair numbers in labels are zero-padded to this many digits
    int64_t frameFirst = 0;  // the stack's frame numbers in labels: frameFirst + pair * frameStep
    int64_t frameStep = 1;
    // The displacement drawn ARROW_LONGEST_STEPS steps long, in the values' unit: --picture-max, or
    // the largest displacement of the pairs shown, so that pictures of two runs compare. 0 or less:
    // the longest arrow drawn.
    double fullLength = 0.0;
    double largest = -1.0;  // the largest displacement of the pairs shown, as the summary has it; < 0: none
};

// Compose the picture: each pair's frame with its arrows under a label, and a legend with the scale.
// Each arrow shows the mean displacement of its cell, from the cell's centre, in screen directions;
// cells whose values are all NaN (left out by a mask) have none.
// *unitsPerStep receives the displacement that an arrow one grid step long stands for (0 without motion).
// Return 0, or CLI_ERR_ARGUMENT / CLI_ERR_INTERNAL with a message.
int32_t RenderArrowPicture(const std::vector<ArrowPicturePair>& pairs, int32_t width, int32_t height,
                           const ArrowPictureOptions& options, cv::Mat* picture, double* unitsPerStep,
                           std::string* message);

// RenderArrowPicture, then encode it as PNG to `path` (complete or not at all). Return 0, or a CLI_ERR_*
// code.
int32_t WriteArrowPicture(const std::string& path, const std::vector<ArrowPicturePair>& pairs, int32_t width,
                          int32_t height, const ArrowPictureOptions& options, std::string* message);
