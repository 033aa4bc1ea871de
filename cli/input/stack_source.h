// Image stacks read frame range by frame range: a multi-page TIFF, frame files, or the sample stack.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <tiffio.h>

#include "cli/input/frame_conversion.h"
#include "cli/input/sample_kind.h"
#include "cli/input/sample_stack.h"
#include "cli/input/stack_calibration.h"
#include "cli/input/tiff_frames.h"
#include "cli/input/video_frames.h"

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
};

// An open source. Fields are the reader's own; callers use `info` and the functions below.
struct StackSource {
    int32_t kind = 0;
    StackInfo info;
    int32_t conversion = CONVERT_NONE;
    std::string path;                     // the TIFF file or the folder, for messages
    std::vector<std::string> framePaths;  // STACK_SOURCE_FILES: one file per frame
    std::vector<int32_t> frameFormats;    // STACK_SOURCE_FILES: FRAME_FILE_* of each file
    TIFF* tiff = nullptr;                 // STACK_SOURCE_TIFF: open for the source's life
    TiffPageLayout layout;                // layout shared by every page
    std::vector<uint64_t> pageOffsets;    // STACK_SOURCE_TIFF: file offset of every page's directory
    bool contiguous = false;              // one directory, frames back to back (ImageJ stacks beyond 4 GB)
    uint64_t contiguousOffset = 0;
    SampleStackSettings sample;  // STACK_SOURCE_SAMPLE
    VideoFrames video;           // STACK_SOURCE_VIDEO
    int64_t rangeFirst = 0;      // --frames of a stack: frame k is stored frame rangeFirst + k * rangeStep
    int64_t rangeStep = 1;
};

// Open a multi-page TIFF. `conversion` is a CONVERT_* mode; without one, only 8-bit grayscale is taken.
// A file that holds fewer frames than its ImageJ description announces, or whose chain of pages ends
// inside a page's directory, is refused with CLI_ERR_READ unless `allowShort`; then the frames it holds
// are the stack and info.missingFrames counts the others.
// Return 0, or a CLI_ERR_* code with a one-line message naming the file; on failure nothing stays open.
int32_t OpenTiffStack(const std::string& path, int32_t conversion, StackSource* source, std::string* message,
                      bool allowShort = false);

// Open the PNG and TIFF frames of a folder, in ListFrameFolder's order. Return as OpenTiffStack.
int32_t OpenFrameFolder(const std::string& folder, int32_t conversion, StackSource* source,
                        std::string* message);

// Open an explicit list of single-frame PNG or TIFF files, in the given order. Return as OpenTiffStack.
int32_t OpenFrameList(const std::vector<std::string>& paths, int32_t conversion, StackSource* source,
                      std::string* message);

// Open the frames `range` of a video (all when not given). Its frames decode as 8-bit colour and become
// their luma (0.299 R + 0.587 G + 0.114 B), whatever `conversion` says, since no other conversion applies
// to 8-bit values; the frame rate gives the frame interval (times the range's step). Return as
// OpenTiffStack, or CLI_ERR_ARGUMENT for a range outside the video.
int32_t OpenVideoStack(const std::string& path, const FrameRange& range, int32_t conversion,
                       StackSource* source, std::string* message);

// Open the built-in sample stack. Return 0, or CLI_ERR_ARGUMENT for bad settings.
int32_t OpenSampleStack(const SampleStackSettings& settings, StackSource* source, std::string* message);

// Open what the command line names: nothing gives the default sample stack, one folder its frames,
// one video file its frames, one other file a TIFF stack (a lone PNG is a stack of one frame), several
// files a frame list. With `range`, only those frames are taken (the frame interval grows by its step;
// conversion scale still maps the whole stack's range); a range of the sample or one reaching past the
// last frame is refused with CLI_ERR_ARGUMENT. `allowShort` is passed on to OpenTiffStack.
int32_t OpenStackSource(const std::vector<std::string>& inputs, int32_t conversion, StackSource* source,
                        std::string* message, const FrameRange& range = FrameRange(),
                        bool allowShort = false);

// Read frames [first, first + count) as 8-bit frames into `destination`, one after the other, each
// height rows of width bytes. Only these frames are read. Return 0, or a CLI_ERR_* code with a message.
int32_t ReadFrames(StackSource* source, int64_t first, int64_t count, uint8_t* destination,
                   std::string* message);

// Release what the source holds; closing a closed or never-opened source does nothing.
void CloseStackSource(StackSource* source);
