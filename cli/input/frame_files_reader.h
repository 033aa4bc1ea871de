// The reader of frames kept one per file: a folder of PNG and TIFF frames, or a list of such files.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "cli/input/stack_reader.h"

struct StackSource;

// Takes what no reader before it in the table took: several files, a folder, or a lone PNG (a file that
// is neither PNG nor TIFF is refused by its header).
extern const StackReader FRAME_FILES_READER;

// Open the PNG and TIFF frames of a folder, in ListFrameFolder's order. Return as OpenTiffStack.
int32_t OpenFrameFolder(const std::string& folder, int32_t conversion, StackSource* source,
                        std::string* message);

// Open an explicit list of single-frame PNG or TIFF files, in the given order. Return as OpenTiffStack.
int32_t OpenFrameList(const std::vector<std::string>& paths, int32_t conversion, StackSource* source,
                      std::string* message);
