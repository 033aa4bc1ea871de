// Reading the pages of TIFF files through libtiff: page layout, pixels and calibration.
#include "cli/input/tiff_frames.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "cli/cli_errors.h"
#include "cli/input/frame_limits.h"
#include "cli/input/sample_kind.h"

namespace {

// Holds libtiff's last error text for this thread only. CaptureTiffError fills it, and
// ClearTiffError empties it before each open and page read, so WithTiffReason only ever appends
// the reason for the current operation.
thread_local std::string lastTiffError;

// Keep libtiff's error text for our messages instead of letting it print to the terminal.
int CaptureTiffError(TIFF*, void*, const char* module, const char* format, va_list arguments)
{
    char text[512];
    // vsnprintf cuts a longer libtiff message to 511 characters plus the terminator, so the buffer
    // cannot overflow.
    std::vsnprintf(text, sizeof text, format, arguments);
    lastTiffError = text;
    // Line breaks become spaces so that every message built from this text stays on one line.
    for (char& c : lastTiffError) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    (void)module;
    // A nonzero return tells libtiff the message was handled here, so it is not printed as well.
    return 1;
}

// Warnings (unknown private tags of microscope software, mostly) are not worth a word.
int IgnoreTiffWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Appends the captured reason in parentheses only when one exists, e.g. "a page has no colour map
// (libtiff: …)". Otherwise the text is returned unchanged.
std::string WithTiffReason(const std::string& text)
{
    if (lastTiffError.empty()) {
        return text;
    }
    return text + " (libtiff: " + lastTiffError + ")";
}

// Map the page's sample layout to a sample kind, or explain why it is not one.
int32_t ClassifyPage(uint16_t photometric, uint16_t bits, uint16_t format, uint16_t samples, uint16_t planar,
                     TiffPageLayout* layout, std::string* message)
{
    const bool gray = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
    // This text is used only in error messages. With bits 12 and format INT it reads "12-bit
    // signed integer". Any format other than IEEEFP or INT is described as unsigned integer.
    const std::string numbers = std::to_string(bits) + "-bit " +
                                (format == SAMPLEFORMAT_IEEEFP ? "float"
                                 : format == SAMPLEFORMAT_INT  ? "signed integer"
                                                               : "unsigned integer");
    // Only single-sample 8-bit unsigned palettes are accepted. cvType is the decoded three-channel
    // type, not the stored one-byte index type.
    if (photometric == PHOTOMETRIC_PALETTE && samples == 1 && bits == 8 && format == SAMPLEFORMAT_UINT) {
        // The indices mean nothing as brightness: the colour map makes them colour frames.
        layout->palette = true;
        layout->sampleKind = STACK_SAMPLE_COLOUR8;
        layout->cvType = CV_8UC3;
        return CLI_OK;
    }
    if (photometric == PHOTOMETRIC_PALETTE) {
        *message = "palette frames of " + numbers + " indices are not supported (8-bit indices are)";
        return CLI_ERR_UNSUPPORTED;
    }
    // A grayscale page with one sample has three accepted forms. Anything else, such as 16-bit
    // signed or 32-bit unsigned, is refused with the list of accepted kinds.
    if (gray && samples == 1) {
        if (bits == 8 && format == SAMPLEFORMAT_UINT) {
            layout->sampleKind = STACK_SAMPLE_GRAY8;
            layout->cvType = CV_8UC1;
            return CLI_OK;
        }
        if (bits == 16 && format == SAMPLEFORMAT_UINT) {
            layout->sampleKind = STACK_SAMPLE_GRAY16;
            layout->cvType = CV_16UC1;
            return CLI_OK;
        }
        if (bits == 32 && format == SAMPLEFORMAT_IEEEFP) {
            layout->sampleKind = STACK_SAMPLE_FLOAT32;
            layout->cvType = CV_32FC1;
            return CLI_OK;
        }
        *message = "frames of " + numbers +
                   " samples are not supported (8-bit, 16-bit or 32-bit float grayscale, "
                   "8-bit or 16-bit colour)";
        return CLI_ERR_UNSUPPORTED;
    }
    // RGB with 3 or 4 samples keeps every sample as a channel, e.g. 16 bits and 4 samples give
    // CV_16UC4. The planar flag is set before the format check but only matters when CLI_OK is
    // returned.
    if (photometric == PHOTOMETRIC_RGB && (samples == 3 || samples == 4)) {
        // Colour stored plane by plane (tifffile's default for arrays of 3 or 4 planes) is merged on reading.
        layout->planar = planar == PLANARCONFIG_SEPARATE;
        if (format == SAMPLEFORMAT_UINT && (bits == 8 || bits == 16)) {
            layout->sampleKind = bits == 8 ? STACK_SAMPLE_COLOUR8 : STACK_SAMPLE_COLOUR16;
            layout->cvType = CV_MAKETYPE(bits == 8 ? CV_8U : CV_16U, samples);
            return CLI_OK;
        }
        *message = "colour frames of " + numbers + " samples are not supported";
        return CLI_ERR_UNSUPPORTED;
    }
    *message = "frames with photometric interpretation " + std::to_string(photometric) + " and " +
               std::to_string(samples) + " samples per pixel are not supported";
    return CLI_ERR_UNSUPPORTED;
}

// Read the strips of sample plane `plane` (0 unless the page is stored plane by plane) into `frame`.
int32_t ReadStrips(TIFF* tiff, const TiffPageLayout& layout, cv::Mat* frame, std::string* message,
                   uint32_t plane = 0)
{
    uint32_t rowsPerStrip = layout.height;
    // A missing tag comes back defaulted rather than leaving the initial value. Zero, or anything
    // above the height, is treated as one strip covering the whole page.
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    if (rowsPerStrip == 0 || rowsPerStrip > layout.height) {
        rowsPerStrip = layout.height;
    }
    // Row bytes come from the destination Mat, so a single-channel plane Mat reads one sample
    // plane's rows.
    const size_t rowBytes = frame->step[0];
    const uint32_t stripCount = TIFFNumberOfStrips(tiff);
    // Ceiling division: height 100 with 16 rows per strip gives 99/16+1 = 7 strips per plane. Row
    // 32 of plane 2 is then strip 2*7+2 = 16.
    const uint32_t stripsPerPlane = (layout.height - 1) / rowsPerStrip + 1;
    for (uint32_t row = 0; row < layout.height; row += rowsPerStrip) {
        const uint32_t strip = plane * stripsPerPlane + row / rowsPerStrip;
        // The last strip may be short: at row 96, min(16, 100-96) = 4 rows.
        const uint32_t rows = std::min(rowsPerStrip, layout.height - row);
        const auto wanted = static_cast<tmsize_t>(rows * rowBytes);
        // The strip index is checked against the strip table first. Each strip decodes straight
        // into the frame's rows and must yield exactly the expected byte count, or reading fails.
        if (strip >= stripCount ||
            TIFFReadEncodedStrip(tiff, strip, frame->ptr<uint8_t>(static_cast<int>(row)), wanted) != wanted) {
            *message = WithTiffReason("pixel data of strip " + std::to_string(strip) + " cannot be read");
            return CLI_ERR_READ;
        }
    }
    return CLI_OK;
}

// Read the tiles of sample plane `plane` (0 unless the page is stored plane by plane) into `frame`.
int32_t ReadTiles(TIFF* tiff, const TiffPageLayout& layout, cv::Mat* frame, std::string* message,
                  uint32_t plane = 0)
{
    uint32_t tileWidth = 0;
    uint32_t tileHeight = 0;
    // Tags that are absent leave the sizes at 0, which the check below refuses.
    TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileHeight);
    const tmsize_t tileBytes = TIFFTileSize(tiff);
    const size_t pixelBytes = frame->elemSize();
    // The tile buffer must hold at least a full tile of destination pixels, because every row copy
    // below reads tileWidth*pixelBytes-strided rows out of it.
    if (tileWidth == 0 || tileHeight == 0 || tileBytes <= 0 ||
        static_cast<uint64_t>(tileBytes) < static_cast<uint64_t>(tileWidth) * tileHeight * pixelBytes) {
        *message = WithTiffReason("the tile layout is not readable");
        return CLI_ERR_READ;
    }
    // One buffer is reused for every tile of the page.
    std::vector<uint8_t> tile(static_cast<size_t>(tileBytes));
    for (uint32_t y = 0; y < layout.height; y += tileHeight) {
        for (uint32_t x = 0; x < layout.width; x += tileWidth) {
            // Maps a pixel position and sample plane to libtiff's tile index, which is then
            // checked against the tile count.
            const uint32_t index = TIFFComputeTile(tiff, x, y, 0, static_cast<uint16_t>(plane));
            if (index >= TIFFNumberOfTiles(tiff)) {
                *message = "tile " + std::to_string(index) + " lies beyond the page's tiles";
                return CLI_ERR_READ;
            }
            if (TIFFReadEncodedTile(tiff, index, tile.data(), tileBytes) < 0) {
                *message = WithTiffReason("pixel data of tile " + std::to_string(index) + " cannot be read");
                return CLI_ERR_READ;
            }
            const uint32_t rows = std::min(tileHeight, layout.height - y);
            // Edge tiles are clipped: with width 100 and tile width 64, the tile at x=64 copies 36
            // pixels per row. Source rows are still strided by the full tile width.
            const size_t copyBytes = std::min(tileWidth, layout.width - x) * pixelBytes;
            for (uint32_t r = 0; r < rows; ++r) {
                std::memcpy(frame->ptr<uint8_t>(static_cast<int>(y + r)) + x * pixelBytes,
                            tile.data() + static_cast<size_t>(r) * tileWidth * pixelBytes, copyBytes);
            }
        }
    }
    return CLI_OK;
}

// Decode a page stored plane by plane: each sample plane on its own, then merged into pixels.
int32_t ReadPlanarPage(TIFF* tiff, const TiffPageLayout& layout, cv::Mat* frame, std::string* message)
{
    // One single-channel Mat per sample, of the frame's depth; e.g. CV_16UC3 gives three CV_16UC1
    // planes.
    std::vector<cv::Mat> planes(layout.samplesPerPixel);
    for (uint32_t s = 0; s < layout.samplesPerPixel; ++s) {
        planes[s].create(static_cast<int>(layout.height), static_cast<int>(layout.width),
                         CV_MAKETYPE(CV_MAT_DEPTH(layout.cvType), 1));
        // Each plane is read with its own plane index, so strips or tiles are taken from that
        // plane's range. The first failure returns at once.
        const int32_t result = layout.tiled ? ReadTiles(tiff, layout, &planes[s], message, s)
                                            : ReadStrips(tiff, layout, &planes[s], message, s);
        if (result != CLI_OK) return result;
    }
    // Interleaves the planes into the frame, which merge allocates with one channel per plane.
    cv::merge(planes, *frame);
    return CLI_OK;
}

// Decode a page of 8-bit palette indices into RGB through the page's colour map. Maps whose entries
// all lie below 256 were written with 8-bit values (a common slip of writers) and are taken as such.
int32_t ReadPalettePage(TIFF* tiff, const TiffPageLayout& layout, cv::Mat* frame, std::string* message)
{
    uint16_t* red = nullptr;
    uint16_t* green = nullptr;
    uint16_t* blue = nullptr;
    // libtiff returns pointers to its own three colour arrays, not freed here. ClassifyPage
    // accepts only 8-bit indices, so each array is read as 256 entries.
    if (!TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue) || red == nullptr || green == nullptr ||
        blue == nullptr) {
        *message = WithTiffReason("a palette page has no colour map");
        return CLI_ERR_READ;
    }
    cv::Mat indices(static_cast<int>(layout.height), static_cast<int>(layout.width), CV_8UC1);
    const int32_t result = layout.tiled ? ReadTiles(tiff, layout, &indices, message)
                                        : ReadStrips(tiff, layout, &indices, message);
    if (result != CLI_OK) return result;
    bool wide = false;
    // Any entry above 255 marks the map as 16-bit. Then each value is shifted down 8 bits (65535 →
    // 255, 0x8000 → 128); otherwise values are used as they stand.
    for (int i = 0; i < 256; ++i) wide = wide || red[i] > 255 || green[i] > 255 || blue[i] > 255;
    const int shift = wide ? 8 : 0;
    // A 256-entry table built once. Every uint8 index falls inside it, so the per-pixel lookup
    // needs no range check.
    cv::Vec3b colours[256];
    for (int i = 0; i < 256; ++i) {
        colours[i] = cv::Vec3b(static_cast<uint8_t>(red[i] >> shift), static_cast<uint8_t>(green[i] >> shift),
                               static_cast<uint8_t>(blue[i] >> shift));
    }
    // Channels are stored red, green, blue, matching the RGB order of layout.cvType.
    frame->create(indices.rows, indices.cols, CV_8UC3);
    for (int r = 0; r < indices.rows; ++r) {
        const uint8_t* in = indices.ptr<uint8_t>(r);
        cv::Vec3b* out = frame->ptr<cv::Vec3b>(r);
        for (int c = 0; c < indices.cols; ++c) out[c] = colours[in[c]];
    }
    return CLI_OK;
}

// Pixel steps from resolution tags: an ImageJ unit wins, else the ResolutionUnit decides.
void ApplyResolution(TIFF* tiff, const ImageJDescription& description, StackCalibration* calibration)
{
    float xResolution = 0.0f;
    float yResolution = 0.0f;
    uint16_t resolutionUnit = RESUNIT_INCH;
    // Both resolution tags must be present, finite and positive; otherwise the calibration is left
    // untouched.
    if (!TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &xResolution) ||
        !TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &yResolution)) {
        return;
    }
    if (!(std::isfinite(xResolution) && xResolution > 0.0f && std::isfinite(yResolution) &&
          yResolution > 0.0f)) {
        return;
    }
    TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &resolutionUnit);
    std::string unit = description.unit;
    // With no ImageJ unit, a centimetre resolution gives "cm", and an inch resolution gives "inch"
    // unless both values are exactly 72. Any other case leaves the page in pixels. Example: 300
    // dpi gives stepX 1/300 inch; an ImageJ unit with xResolution 2.5 gives a step of 0.4 of that
    // unit.
    if (unit.empty() && resolutionUnit == RESUNIT_CENTIMETER) {
        unit = "cm";
    } else if (unit.empty() && resolutionUnit == RESUNIT_INCH &&
               !(xResolution == 72.0f && yResolution == 72.0f)) {
        unit = "inch";
    }
    if (unit.empty()) {
        return;
    }
    calibration->unit = unit;
    calibration->stepX = 1.0 / static_cast<double>(xResolution);
    calibration->stepY = 1.0 / static_cast<double>(yResolution);
}

}  // namespace

// The reference stays valid for the thread's life, but its text changes with each later libtiff
// call on this thread.
const std::string& LastTiffError() { return lastTiffError; }

void ClearTiffError() { lastTiffError.clear(); }

int32_t OpenTiffForReading(const std::string& path, TIFF** tiff, std::string* message)
{
    *tiff = nullptr;
    struct stat status {};
    // stat runs first so that a missing file gives CLI_ERR_NOT_FOUND, distinct from a file libtiff
    // cannot read. errno is read straight after the failing call.
    if (stat(path.c_str(), &status) != 0) {
        *message =
            path + ": " + (errno == ENOENT ? std::string("no such file") : std::string(std::strerror(errno)));
        return CLI_ERR_NOT_FOUND;
    }
    // Directories, devices and pipes are refused before libtiff sees them.
    if (!S_ISREG(status.st_mode)) {
        *message = path + ": not a regular file";
        return CLI_ERR_READ;
    }
    // Clearing here keeps an earlier error from being attached to this file's message.
    ClearTiffError();
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options == nullptr) {
        *message = path + ": out of memory";
        return CLI_ERR_INTERNAL;
    }
    // Handlers set on the options apply to the handle opened with them. The options are freed
    // right after the open, whether or not it succeeds.
    TIFFOpenOptionsSetErrorHandlerExtR(options, CaptureTiffError, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, IgnoreTiffWarning, nullptr);
    // "m" keeps libtiff from mapping the whole file into memory, so reading stays frame by frame.
    *tiff = TIFFOpenExt(path.c_str(), "rm", options);
    TIFFOpenOptionsFree(options);
    if (*tiff == nullptr) {
        *message = WithTiffReason(path + ": not a readable TIFF file");
        return CLI_ERR_READ;
    }
    return CLI_OK;
}

int32_t ProbeTiffPage(TIFF* tiff, TiffPageLayout* layout, std::string* message)
{
    *layout = TiffPageLayout();
    uint16_t samples = 1;
    // Defaults apply when a tag is absent: bits of 1 make a bilevel page, which ClassifyPage
    // refuses.
    uint16_t bits = 1;
    uint16_t format = SAMPLEFORMAT_UINT;
    uint16_t planar = PLANARCONFIG_CONTIG;
    uint16_t photometric = 0;
    if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &layout->width) ||
        !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &layout->height) || layout->width == 0 ||
        layout->height == 0) {
        *message = WithTiffReason("a page has no width or height");
        return CLI_ERR_READ;
    }
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &layout->compression);
    if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric)) {
        // Without a photometric tag, the kind is guessed from the sample count: three or more
        // means RGB, otherwise black is zero.
        photometric = samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    }
    layout->bitsPerSample = bits;
    layout->samplesPerPixel = samples;
    layout->tiled = TIFFIsTiled(tiff) != 0;
    const int32_t result = ClassifyPage(photometric, bits, format, samples, planar, layout, message);
    if (result != CLI_OK) {
        return result;
    }
    // Every size the header gives is held to the frame limit before anything is allocated.
    const uint64_t storedPixelBytes = static_cast<uint64_t>(bits / 8u) * samples;
    const uint64_t decodedPixelBytes = layout->palette ? 3u : storedPixelBytes;
    if (int32_t status = CheckFrameSize(layout->width, layout->height, decodedPixelBytes, message))
        return status;
    // Tiled pages also have their tile size checked, with stored pixel bytes, because ReadTiles
    // allocates one buffer per tile.
    if (layout->tiled) {
        uint32_t tileWidth = 0;
        uint32_t tileHeight = 0;
        TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth);
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileHeight);
        return CheckTileSize(tileWidth, tileHeight, layout->width, layout->height, storedPixelBytes, message);
    }
    return CLI_OK;
}

int32_t ReadTiffPage(TIFF* tiff, const TiffPageLayout& layout, cv::Mat* frame, std::string* message)
{
    // The error is cleared so that any libtiff reason in the message belongs to this page.
    ClearTiffError();
    if (layout.palette) return ReadPalettePage(tiff, layout, frame, message);
    if (layout.planar) return ReadPlanarPage(tiff, layout, frame, message);
    // create reallocates only when size or type differ, so a frame reused across pages keeps its
    // buffer.
    frame->create(static_cast<int>(layout.height), static_cast<int>(layout.width), layout.cvType);
    return layout.tiled ? ReadTiles(tiff, layout, frame, message) : ReadStrips(tiff, layout, frame, message);
}

bool FindContiguousPixelData(TIFF* tiff, const TiffPageLayout& layout, uint64_t* dataOffset)
{
    uint64_t* offsets = nullptr;
    uint64_t* counts = nullptr;
    // Raw file bytes equal pixels only for uncompressed, strip-based, interleaved, non-palette
    // pages. Every other page returns false.
    if (layout.tiled || layout.palette || layout.planar || layout.compression != COMPRESSION_NONE ||
        !TIFFGetField(tiff, TIFFTAG_STRIPOFFSETS, &offsets) ||
        !TIFFGetField(tiff, TIFFTAG_STRIPBYTECOUNTS, &counts) || offsets == nullptr || counts == nullptr) {
        return false;
    }
    const uint32_t stripCount = TIFFNumberOfStrips(tiff);
    // Each strip must start where the previous one ends; e.g. offsets 8 and 1008 with a first
    // count of 1000 are contiguous.
    for (uint32_t i = 0; i + 1 < stripCount; ++i) {
        if (offsets[i + 1] != offsets[i] + counts[i]) {
            return false;
        }
    }
    *dataOffset = offsets[0];
    return stripCount > 0;
}

void ReadTiffCalibration(TIFF* tiff, StackCalibration* calibration, ImageJDescription* description,
                         bool* isImageJ)
{
    *calibration = StackCalibration();
    *description = ImageJDescription();
    *isImageJ = false;
    char* text = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_IMAGEDESCRIPTION, &text) && text != nullptr) {
        *isImageJ = ParseImageJDescription(text, description);
    }
    // Resolution is applied after parsing so that an ImageJ unit, if present, names the unit.
    ApplyResolution(tiff, *description, calibration);
    if (description->hasOrigin) {
        // The origin is given in pixels and converted to units: xOrigin 10 with stepX 0.5 gives
        // offsetX -5. Adding 0.0 turns a negative zero into a positive zero.
        calibration->offsetX = -description->xOrigin * calibration->stepX + 0.0;
        calibration->offsetY = -description->yOrigin * calibration->stepY + 0.0;
    }
    // Time step, time unit and slice spacing come from the description alone, so they keep their
    // defaults when there is none.
    calibration->frameInterval = description->frameInterval;
    calibration->timeUnit = description->timeUnit;
    calibration->sliceSpacing = description->spacing;
}
