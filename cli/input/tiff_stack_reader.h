// The reader of multi-page TIFF stacks: one frame per full-size page, or ImageJ's frames back to back.
#pragma once
#include <cstdint>
#include <string>

#include "cli/input/stack_reader.h"

struct StackSource;

// Takes one file, not a folder, whose header says TIFF.
extern const StackReader TIFF_STACK_READER;

// Open a multi-page TIFF. `conversion` is a CONVERT_* mode; without one, only 8-bit grayscale is taken.
// A file that holds fewer frames than its ImageJ description announces, or whose chain of pages ends
// inside a page's directory, is refused with CLI_ERR_READ unless `allowShort`; then the frames it holds
// are the stack and info.missingFrames counts the others.
// Return 0, or a CLI_ERR_* code with a one-line message naming the file; on failure nothing stays open.
int32_t OpenTiffStack(const std::string& path, int32_t conversion, StackSource* source, std::string* message,
                      bool allowShort = false);
