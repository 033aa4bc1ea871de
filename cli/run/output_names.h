// Names of result files: the input's name, the method and the settings that differ from the defaults,
// and one zero-padded pair numbering for file names, picture labels and the summary.
#pragma once
#include <cstdint>
#include <string>

struct FlowCommand;
struct FrameRange;
struct StackSource;

// The input's part of the result names: the TIFF's, video's or first frame's name without its
// extension, the folder's name, or "sample"; with the extension kept ("cells.avi") when another input
// of that name lies beside it (a file "cells.mp4"), since the two would otherwise write the
// same names; then "_f<first>-<last>" ("s<step>" added for a step over 1) for --frames, and the
// conversion ("_scale", "_clip", "_shift") when the frames were converted, e.g. "cells_f2-20s3_scale".
std::string ResultStem(const StackSource& source, const FrameRange& frames, int32_t conversion);

// The name of an input file or folder as ResultStem begins it (without the sample's "sample"):
// cells for cells.tif and for the OME-TIFF cells.ome.tif, cells.avi beside a cells.mp4.
std::string InputPathName(const std::string& input);

// The part of the file names that tells the command's results apart, e.g. "DIS-preset1",
// "Farneback-W21-G" or "Farneback-px": the method, then each setting that differs from its default
// (a DIS preset always), then "px" when values stay in pixels.
std::string CommandFileLabel(const FlowCommand& command);

// Pair `index` of `pairCount` with as many digits as the last pair's number, e.g. "03" of 12 pairs.
std::string PairNumberText(int64_t index, int64_t pairCount);

// The number of digits PairNumberText gives for a stack of `pairCount` pairs.
int32_t PairNumberDigits(int64_t pairCount);
