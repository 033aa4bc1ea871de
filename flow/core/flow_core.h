// The flow core's entry for any front end: a block of 8-bit frames in, X and Y out. It depends on
// OpenCV and the C++ library alone, so the module, the command line and the Python package share it.
#pragma once
#include <cstdint>

#include "flow/core/flow_errors.h"
#include "flow/core/flow_messages.h"
#include "flow/core/flow_settings.h"
#include "flow/core/flow_workers.h"

// The frames: pixel (column c, row r) of frame k is the byte at data + k × frameStride + r × rowStride + c.
struct FlowFrameBlock {
    const uint8_t* data;
    int64_t width;        // columns: dimension 0, x
    int64_t height;       // rows: dimension 1, y
    int64_t count;        // frames; count − 1 pairs
    int64_t rowStride;    // at least width
    int64_t frameStride;  // at least 1 (frames may overlap: they are only read)
};

// How the components are scaled: by each dimension's step (x by step0, y by step1), or not at all.
struct FlowScaling {
    bool pixels;
    double step0;
    double step1;
};

// Computes the flow from every frame to the next: pair k into layer k of x and y (width × height
// floats each, rows back to back, layers back to back). `threads` pairs run side by side, the
// calling thread among them; 0 takes OpenCV's thread setting (every core unless changed). Results
// do not depend on `threads`. `poll` may be null; see FlowPoll. No exception leaves it.
// Return 0; FLOW_ERR_TOO_FEW_FRAMES; a settings or frame-size code of ValidateFlowSettings
// (FlowErrorText has its text); FLOW_ERR_SETTINGS for a null pointer, a negative thread count or
// strides that do not hold a row; FLOW_ERR_OPENCV with *failure naming the pair and OpenCV's
// text; or the poll's answer when it stopped the pairs.
int32_t ComputeFlow(const FlowFrameBlock& frames, const FlowSettings& settings, const FlowScaling& scaling,
                    int32_t threads, const FlowPoll* poll, float* x, float* y,
                    FlowWorkFailure* failure) noexcept;
