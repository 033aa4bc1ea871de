// Frame and tile sizes from file headers, checked with overflow-checked arithmetic.
#include "cli/input/frame_limits.h"

#include "cli/cli_errors.h"

namespace {

// a × b × c, or UINT64_MAX when it does not fit.
uint64_t CheckedProduct(uint64_t a, uint64_t b, uint64_t c)
{
    uint64_t ab = 0;
    uint64_t abc = 0;
    // Saturating at UINT64_MAX makes any product that overflows fail every limit it is compared
    // with; e.g. 2^32 x 2^32 x 1 gives UINT64_MAX.
    if (__builtin_mul_overflow(a, b, &ab) || __builtin_mul_overflow(ab, c, &abc)) return UINT64_MAX;
    return abc;
}

// E.g. 100 becomes 112 and 112 stays 112. Values within 15 of the top saturate instead of
// wrapping.
uint64_t RoundUpTo16(uint64_t value) { return value > UINT64_MAX - 15 ? UINT64_MAX : (value + 15) / 16 * 16; }

}  // namespace

int32_t CheckFrameSize(uint64_t width, uint64_t height, uint64_t bytesPerPixel, std::string* message)
{
    // Zero sides are checked first and count as a read error; the limits below give
    // CLI_ERR_UNSUPPORTED instead.
    if (width == 0 || height == 0) {
        *message = "a frame has no width or height";
        return CLI_ERR_READ;
    }
    const uint64_t pixels = CheckedProduct(width, height, 1);
    // E.g. 20000 x 20000 is 400000000 pixels, past 2^28 = 268435456, so it is refused though each
    // side is within 2^24.
    if (width > CLI_MAX_FRAME_SIDE || height > CLI_MAX_FRAME_SIDE || pixels > CLI_MAX_FRAME_PIXELS ||
        CheckedProduct(pixels, bytesPerPixel, 1) > CLI_MAX_DECODED_BYTES) {
        *message = "frames of " + std::to_string(width) + " x " + std::to_string(height) +
                   " pixels are too large (at most " + std::to_string(CLI_MAX_FRAME_PIXELS) + " pixels, " +
                   std::to_string(CLI_MAX_FRAME_SIDE) + " a side, " + std::to_string(CLI_MAX_DECODED_BYTES) +
                   " bytes decoded)";
        return CLI_ERR_UNSUPPORTED;
    }
    return CLI_OK;
}

int32_t CheckTileSize(uint64_t tileWidth, uint64_t tileHeight, uint64_t width, uint64_t height,
                      uint64_t bytesPerPixel, std::string* message)
{
    const uint64_t bytes = CheckedProduct(tileWidth, tileHeight, bytesPerPixel);
    // E.g. a 100 x 100 page rounds to 112 x 112. Tiles of 128 x 128 at 4 bytes lie outside it, but
    // at 65536 bytes they stay within the spare allowance and pass.
    const bool withinPage = tileWidth <= RoundUpTo16(width) && tileHeight <= RoundUpTo16(height);
    if (tileWidth == 0 || tileHeight == 0 || bytes > CLI_MAX_DECODED_BYTES ||
        (!withinPage && bytes > CLI_MAX_SPARE_TILE_BYTES)) {
        *message = "tiles of " + std::to_string(tileWidth) + " x " + std::to_string(tileHeight) +
                   " pixels do not fit a page of " + std::to_string(width) + " x " + std::to_string(height);
        return CLI_ERR_READ;
    }
    return CLI_OK;
}

std::string DescribeFrameSize(uint32_t width, uint32_t height)
{
    return std::to_string(width) + " x " + std::to_string(height) + " pixels";
}
