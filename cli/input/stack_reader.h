// A frame reader: one input format as a record of functions over a state of its own, the row a stack
// source chooses from its table of readers.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "cli/input/frame_conversion.h"
#include "cli/input/hyperstack_planes.h"
#include "cli/input/stack_calibration.h"
#include "cli/input/video_frames.h"

// Which reader a stack source holds; 0 when it is closed.
enum : int32_t {
    STACK_SOURCE_TIFF = 1,
    STACK_SOURCE_FILES = 2,
    STACK_SOURCE_SAMPLE = 3,
    STACK_SOURCE_VIDEO = 4
};

struct StackInfo {
    int32_t width = 0;          // size0: pixels per row (dimension 0, x)
    int32_t height = 0;         // size1: rows per frame (dimension 1, y)
    int64_t frameCount = 0;     // size2
    int64_t missingFrames = 0;  // frames announced but not held (accepted with allowShort); -1: unknown
    int32_t sampleKind = 0;     // STACK_SAMPLE_* of the stored frames, before conversion
    StackCalibration calibration;
    bool hasValueRange = false;  // set when conversion scale needed the stack's range
    double valueMinimum = 0.0;   // the range that maps onto 0..255 (of the luma, for colour frames)
    double valueMaximum = 0.0;
    bool hasClipping = false;  // set when conversion clip or shift counted what it clips of the stack
    ClipCount clipping;
};

// What the command line asks to open.
struct StackRequest {
    std::vector<std::string> inputs;  // files, or one folder; none: the built-in sample
    int32_t conversion = CONVERT_NONE;
    FrameRange range;         // --frames
    bool allowShort = false;  // accept a stack holding fewer frames than its file announces
    PlaneChoice planes;       // --channel, --slice, --time-axis: one plane per time frame of a hyperstack
    const void* settings =
        nullptr;  // the reader's own settings (the sample's SampleStackSettings); null: defaults
};

// What a reader's open hands to the stack source.
struct StackOpening {
    void* state = nullptr;  // the reader's own, passed back to its other functions and released by its close
    StackInfo info;
    std::string path;            // the file or folder, named in messages and in the result files' names
    std::string label;           // names the stack in messages about its frames as a whole; "" for `path`
    bool decodesInPlace = true;  // frames may decode straight into the caller's memory (one 8-bit channel)
};

struct StackReader {
    int32_t kind;  // STACK_SOURCE_*
    // True: the conversion mode applies to the frames (checked on opening; scale finds the stack's range).
    // False: the frames are 8-bit and become their luma as they are.
    bool takesConversion;
    // True: open takes --frames itself; false: the stack source keeps the range's frames of the whole stack.
    bool takesRange;
    // True if the reader takes `request`'s inputs; the stack source asks its rows in order.
    bool (*probe)(const StackRequest& request);
    // Open the inputs: fill *opening. Return 0, or a CLI_ERR_* code with a one-line message naming the
    // input; on failure the reader has released everything and opening->state is null.
    int32_t (*open)(const StackRequest& request, StackOpening* opening, std::string* message);
    // Decode stored frame `index` as stored (8U, 16U or 32F; 1, 3 or 4 channels) into `frame`, which may
    // arrive wrapping the caller's memory; *bgrOrder tells the channel order. Return 0, or CLI_ERR_*.
    int32_t (*readFrame)(void* state, int64_t index, cv::Mat* frame, bool* bgrOrder, std::string* message);
    // Where the frames come from, for the summary, e.g. "cells.tif (TIFF stack)"; `rangeText` is what the
    // stack source took of them ("; frames 2 to 10 every 2" or "").
    std::string (*describe)(const void* state, const std::string& rangeText);
    // Release the state.
    void (*close)(void* state);
    // True: open chooses the planes of request.planes among the stack's channels and slices; false:
    // the stack source refuses --channel, --slice and --time-axis for these inputs.
    bool takesPlanes = false;
};
