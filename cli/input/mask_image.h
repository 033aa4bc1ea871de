// The mask of --mask: a single-frame image (PNG or TIFF, any depth, grey or colour) of the frames'
// size whose zero pixels lie outside the region to measure and whose non-zero pixels inside it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Read the mask at `path` for frames of width x height into `inside`: width * height bytes, row by row,
// 1 where any channel of the pixel is non-zero, else 0. Return 0, or CLI_ERR_NOT_FOUND or CLI_ERR_READ for a
// file that cannot be read as an image or holds several pages, CLI_ERR_OPTION for one of another size, or one
// with no pixel inside; with a one-line message.
int32_t ReadMaskImage(const std::string& path, int32_t width, int32_t height, std::vector<uint8_t>* inside,
                      std::string* message);
