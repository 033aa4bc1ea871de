// Decoding PNG frames with libpng: its messages are kept, never printed.
#include "cli/input/png_frames.h"

#include <png.h>

#include <bit>
#include <csetjmp>
#include <cstdio>
#include <vector>

#include "cli/cli_errors.h"
#include "cli/input/frame_limits.h"

namespace {

constexpr png_alloc_size_t PNG_MAX_CHUNK_BYTES = png_alloc_size_t{16} << 20;
// Ancillary chunks of text, profiles and tables: names of four letters and a zero each, as libpng wants.
const png_byte SKIPPED_CHUNKS[] = "tEXt\0zTXt\0iTXt\0iCCP\0sPLT\0eXIf\0hIST\0pCAL\0sCAL";

// What one decoding shares with libpng's callbacks; plain data only, as it lives across setjmp.
struct PngReading {
    std::FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    char error[256] = {};
};

void KeepPngError(png_structp png, png_const_charp text)
{
    auto* reading = static_cast<PngReading*>(png_get_error_ptr(png));
    std::snprintf(reading->error, sizeof reading->error, "%s", text);
    png_longjmp(png, 1);
}

// Warnings (a wrong sRGB profile, a bad checksum in an ancillary chunk) do not stop the decoding.
void IgnorePngWarning(png_structp, png_const_charp) {}

// Read the header and choose the transformations; set *rows, *columns and *type. Return false on error.
bool ReadPngHeader(PngReading* reading, int* rows, int* columns, int* type)
{
    // libpng reports errors by longjmp to this point; it is the only recovery it offers.
    if (setjmp(png_jmpbuf(reading->png)) != 0) return false;  // NOLINT(cert-err52-cpp)
    png_init_io(reading->png, reading->file);
    // Metadata the frames do not need is skipped unread: libpng would otherwise allocate whatever
    // length such a chunk claims (1.6 GB for a 53-byte file) before finding the file too short.
    png_set_keep_unknown_chunks(reading->png, PNG_HANDLE_CHUNK_NEVER, SKIPPED_CHUNKS,
                                static_cast<int>(sizeof SKIPPED_CHUNKS / 5));
    png_set_chunk_malloc_max(reading->png, PNG_MAX_CHUNK_BYTES);
    png_read_info(reading->png, reading->info);
    const png_byte colourType = png_get_color_type(reading->png, reading->info);
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        png_set_palette_to_rgb(reading->png);
        if (png_get_valid(reading->png, reading->info, PNG_INFO_tRNS) != 0)
            png_set_tRNS_to_alpha(reading->png);
    }
    if (colourType == PNG_COLOR_TYPE_GRAY) png_set_expand_gray_1_2_4_to_8(reading->png);
    if (colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(reading->png);
    if (png_get_bit_depth(reading->png, reading->info) == 16 && std::endian::native == std::endian::little)
        png_set_swap(reading->png);
    png_set_interlace_handling(reading->png);
    png_read_update_info(reading->png, reading->info);
    const int channels = png_get_channels(reading->png, reading->info);
    const int depth = png_get_bit_depth(reading->png, reading->info);
    *rows = static_cast<int>(png_get_image_height(reading->png, reading->info));
    *columns = static_cast<int>(png_get_image_width(reading->png, reading->info));
    if ((channels != 1 && channels != 3 && channels != 4) || (depth != 8 && depth != 16) || *rows <= 0 ||
        *columns <= 0) {
        std::snprintf(reading->error, sizeof reading->error, "%d channels of %d bits cannot be decoded",
                      channels, depth);
        return false;
    }
    *type = CV_MAKETYPE(depth == 16 ? CV_16U : CV_8U, channels);
    return true;
}

// Decode the pixels into the rows given. Return false on error.
bool ReadPngPixels(PngReading* reading, png_bytepp rows)
{
    // libpng reports errors by longjmp to this point; it is the only recovery it offers.
    if (setjmp(png_jmpbuf(reading->png)) != 0) return false;  // NOLINT(cert-err52-cpp)
    png_read_image(reading->png, rows);
    png_read_end(reading->png, nullptr);
    return true;
}

}  // namespace

int32_t ReadPngFrame(const std::string& path, cv::Mat* frame, std::string* message)
{
    PngReading reading;
    reading.file = std::fopen(path.c_str(), "rb");
    if (reading.file == nullptr) {
        *message = path + ": cannot be opened";
        return CLI_ERR_READ;
    }
    reading.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reading, KeepPngError, IgnorePngWarning);
    reading.info = reading.png != nullptr ? png_create_info_struct(reading.png) : nullptr;
    int rows = 0;
    int columns = 0;
    int type = 0;
    bool ok = reading.info != nullptr && ReadPngHeader(&reading, &rows, &columns, &type);
    std::vector<png_bytep> rowPointers;
    std::string limit;
    if (ok && CheckFrameSize(static_cast<uint64_t>(columns), static_cast<uint64_t>(rows),
                             static_cast<uint64_t>(CV_ELEM_SIZE(type)), &limit) != CLI_OK) {
        std::snprintf(reading.error, sizeof reading.error, "%s", limit.c_str());
        ok = false;
    }
    if (ok) {
        frame->create(rows, columns, type);
        rowPointers.resize(static_cast<size_t>(rows));
        for (int r = 0; r < rows; ++r) rowPointers[static_cast<size_t>(r)] = frame->ptr<png_byte>(r);
        ok = ReadPngPixels(&reading, rowPointers.data());
    }
    png_destroy_read_struct(reading.png != nullptr ? &reading.png : nullptr,
                            reading.info != nullptr ? &reading.info : nullptr, nullptr);
    std::fclose(reading.file);
    if (!ok) {
        *message = path + ": cannot be decoded (libpng: " +
                   (reading.error[0] != '\0' ? std::string(reading.error) : std::string("out of memory")) +
                   ")";
        frame->release();
        return CLI_ERR_READ;
    }
    return CLI_OK;
}
