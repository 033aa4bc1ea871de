// The one limit every frame size read from a file header is held to before anything is allocated.
#pragma once
#include <cstdint>
#include <string>

// The module's own frame limits: larger frames could never be computed, so they are refused on reading.
constexpr uint64_t CLI_MAX_FRAME_SIDE = uint64_t{1} << 24;
constexpr uint64_t CLI_MAX_FRAME_PIXELS = uint64_t{1} << 28;
// A decoded frame or tile must stay addressable by OpenCV's and libtiff's int offsets.
constexpr uint64_t CLI_MAX_DECODED_BYTES = 0x7FFFFFFFu;
// Tiles larger than their page (rounded up to TIFF's tile step of 16) are accepted up to this size.
constexpr uint64_t CLI_MAX_SPARE_TILE_BYTES = uint64_t{64} << 20;

// Return 0 if a frame of width x height pixels of bytesPerPixel decoded bytes is within the limits,
// else CLI_ERR_UNSUPPORTED with a message saying so (sizes of 0 give CLI_ERR_READ).
int32_t CheckFrameSize(uint64_t width, uint64_t height, uint64_t bytesPerPixel, std::string* message);

// Return 0 if tiles of tileWidth x tileHeight pixels are sound for a page of width x height, else
// CLI_ERR_READ with a message: no side 0, no decoded tile past CLI_MAX_DECODED_BYTES, and none larger
// than the page (rounded up to 16) unless it stays within CLI_MAX_SPARE_TILE_BYTES.
int32_t CheckTileSize(uint64_t tileWidth, uint64_t tileHeight, uint64_t width, uint64_t height,
                      uint64_t bytesPerPixel, std::string* message);

// Words for a frame size in messages, e.g. "320 x 240 pixels".
std::string DescribeFrameSize(uint32_t width, uint32_t height);
