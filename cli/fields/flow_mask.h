// Leaving pixels out of a flow field: outside a mask, or where the pair's first frame is darker than a
// threshold, X and Y become NaN, so every field derived from them, the statistics and the pictures
// leave them out too.
#pragma once
#include <cstdint>

struct FlowMask {
    const uint8_t* inside = nullptr;  // width * height bytes, non-zero inside; null: every pixel
    double minIntensity = -1.0;       // pixels of the first frame below this are left out; < 0: none
};

// True when the mask leaves anything out at all.
bool FlowMaskActive(const FlowMask& mask);

// Set x[i] and y[i] to NaN for the `count` pixels the mask leaves out; `frame` is the pair's first
// frame (8 bits, needed only with a threshold). Return the number of pixels left out.
int64_t MaskFlowLayer(const FlowMask& mask, const uint8_t* frame, int64_t count, float* x, float* y);
