// Image stacks read frame range by frame range through the reader of their format: a multi-page TIFF,
// frame files, a video or the sample stack.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "cli/input/frame_files_reader.h"
#include "cli/input/sample_reader.h"
#include "cli/input/stack_reader.h"
#include "cli/input/tiff_stack_reader.h"
#include "cli/input/video_reader.h"

// An open source: the reader chosen for its inputs and that reader's state, which only the reader reads.
struct StackSource {
    int32_t kind = 0;  // the reader's STACK_SOURCE_*, 0 when closed
    const StackReader* reader = nullptr;
    void* state = nullptr;
    StackInfo info;
    int32_t conversion = CONVERT_NONE;  // the mode frames are converted by (CONVERT_NONE for 8-bit readers)
    std::string path;                   // the file or folder, for messages and result names
    bool decodesInPlace = true;         // frames of one 8-bit channel decode straight into ReadFrames' memory
    int64_t rangeFirst = 0;  // --frames of a stack: frame k is stored frame rangeFirst + k * rangeStep
    int64_t rangeStep = 1;
};

// Open `request` with `reader`, whatever its probe says; then check the frame count and the conversion
// (and, for scale, find the stack's value range), and keep the range's frames unless the reader took
// them. Return 0, or a CLI_ERR_* code with a one-line message; on failure nothing stays open.
int32_t OpenStackWith(const StackReader& reader, const StackRequest& request, StackSource* source,
                      std::string* message);

// Open what the command line names with the first reader of the table whose probe takes it: nothing
// gives the default sample stack, one folder its frames, one video file its frames, one other file a
// TIFF stack (a lone PNG is a stack of one frame), several files a frame list. With `range`, only those
// frames are taken (the frame interval grows by its step; conversion scale still maps the whole stack's
// range); a range of the sample or one reaching past the last frame is refused with CLI_ERR_ARGUMENT.
// `allowShort` is passed on to OpenTiffStack; `planes` chooses one plane per time frame of a TIFF
// hyperstack (refused with CLI_ERR_OPTION for other inputs).
int32_t OpenStackSource(const std::vector<std::string>& inputs, int32_t conversion, StackSource* source,
                        std::string* message, const FrameRange& range = FrameRange(), bool allowShort = false,
                        const PlaneChoice& planes = PlaneChoice());

// Read frames [first, first + count) as 8-bit frames into `destination`, one after the other, each
// height rows of width bytes. Only these frames are read. Return 0, or a CLI_ERR_* code with a message.
int32_t ReadFrames(StackSource* source, int64_t first, int64_t count, uint8_t* destination,
                   std::string* message);

// Release what the source holds; closing a closed or never-opened source does nothing.
void CloseStackSource(StackSource* source);

// Where the frames come from, for the summary: the reader's words and the range taken, e.g.
// "cells.tif (TIFF stack; frames 2 to 10 every 2)"; "" for a closed source.
std::string DescribeStackInput(const StackSource& source);
