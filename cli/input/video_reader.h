// The reader of video files (.avi, .mp4, .mov, .mkv): decoded frames become their luma.
#pragma once
#include <cstdint>
#include <string>

#include "cli/input/stack_reader.h"

struct StackSource;

// Takes one file named as a video by its extension.
extern const StackReader VIDEO_READER;

// Open the frames `range` of a video (all when not given). Its frames decode as 8-bit colour and become
// their luma (0.299 R + 0.587 G + 0.114 B), whatever `conversion` says, since no other conversion applies
// to 8-bit values; the frame rate gives the frame interval (times the range's step). Return as
// OpenTiffStack, or CLI_ERR_ARGUMENT for a range outside the video.
int32_t OpenVideoStack(const std::string& path, const FrameRange& range, int32_t conversion,
                       StackSource* source, std::string* message);
