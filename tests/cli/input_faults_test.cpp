// drevlin-flow on inputs that say one thing and hold another: palette frames, sizes in headers far
// beyond the data, page chains cut short. Each is read as it means or refused in one line.
#include <array>

#include <opencv2/imgcodecs.hpp>

#include "program_runner.h"

namespace {

using InputFaultsTest = ProgramTest;

// Frames of a smooth texture moving one pixel right per frame, values 0 to 255.
std::vector<cv::Mat> MovingFrames(int width, int height, int frames)
{
    cv::Mat noise(height, width + frames, CV_8U);
    cv::RNG(9).fill(noise, cv::RNG::UNIFORM, 0, 256);
    cv::GaussianBlur(noise, noise, cv::Size(0, 0), 2.0);
    cv::normalize(noise, noise, 0, 255, cv::NORM_MINMAX);
    std::vector<cv::Mat> result;
    for (int k = 0; k < frames; ++k) result.push_back(noise(cv::Rect(frames - k, 0, width, height)).clone());
    return result;
}

// Write `pages` of 8-bit palette indices with the colour map `red`, `green`, `blue` (16-bit entries).
void WritePaletteTiff(const std::string& path, const std::vector<cv::Mat>& pages,
                      const std::vector<uint16_t>& red, const std::vector<uint16_t>& green,
                      const std::vector<uint16_t>& blue)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    for (const cv::Mat& page : pages) {
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(page.cols));
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(page.rows));
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(page.rows));
        TIFFSetField(tiff, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
        for (int r = 0; r < page.rows; ++r)
            ASSERT_EQ(TIFFWriteScanline(tiff, const_cast<uint8_t*>(page.ptr<uint8_t>(r)), r, 0), 1);
        ASSERT_TRUE(TIFFWriteDirectory(tiff));
    }
    TIFFClose(tiff);
}

// Regression: a palette TIFF was read as raw colour indices, its colour map ignored.
TEST_F(InputFaultsTest, APaletteStackGivesTheFlowOfItsMappedGreyImage)
{
    const std::vector<cv::Mat> frames = MovingFrames(64, 48, 3);
    // Index i shows grey 255 - i: the indices run against the brightness they stand for.
    std::vector<uint16_t> map(256);
    cv::Mat lookup(1, 256, CV_8U);
    for (int i = 0; i < 256; ++i) {
        map[static_cast<size_t>(i)] = static_cast<uint16_t>((255 - i) * 257);
        lookup.at<uint8_t>(i) = static_cast<uint8_t>(255 - i);
    }
    WritePaletteTiff(Path("palette.tif"), frames, map, map, map);
    std::vector<cv::Mat> grey;
    for (const cv::Mat& frame : frames) {
        cv::Mat mapped;
        cv::LUT(frame, lookup, mapped);
        grey.push_back(mapped);
    }
    ASSERT_TRUE(cv::imwritemulti(Path("grey.tif"), grey));

    // A palette stack is a colour stack: it needs --convert like one.
    EXPECT_EQ(Run({"-o", "p", "DrevlinFarneback stack", "palette.tif"}), 4);
    EXPECT_NE(err.find("--convert"), std::string::npos) << err;
    ASSERT_EQ(
        Run({"-o", "p", "--convert", "clip", "--picture", "none", "DrevlinFarneback stack", "palette.tif"}),
        0)
        << err;
    ASSERT_EQ(Run({"-o", "g", "--picture", "none", "DrevlinFarneback stack", "grey.tif"}), 0) << err;
    for (const char* component : {"X", "Y"}) {
        const std::string palette =
            ReadAll(Path(std::string("p/palette_DrevlinFarneback_") + component + ".tif"));
        const std::string mapped =
            ReadAll(Path(std::string("g/grey_DrevlinFarneback_") + component + ".tif"));
        ASSERT_GT(palette.size(), 2u * 64 * 48 * 4);
        EXPECT_TRUE(palette == mapped) << component;
    }
}

// The bytes of a PNG signature and IHDR chunk claiming width x height (the pixels never come).
std::string PngHeader(uint32_t width, uint32_t height)
{
    std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    for (uint32_t value : {width, height}) {
        for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>((value >> shift) & 0xFF);
    }
    bytes += std::string("\x08\x00\x00\x00\x00", 5);  // 8-bit grey, then the chunk's CRC
    return bytes + std::string(4, '\0');
}

// A little-endian TIFF of one 8 x 8 grey page (`width` wide if given) whose directory holds `entries` (tag,
// type, value) after the fixed ones; 256 bytes of pixels (a page, or a 16 x 16 tile) follow the directory.
std::string CraftedTiff(const std::vector<std::array<uint32_t, 3>>& entries, uint32_t width = 8)
{
    std::vector<std::array<uint32_t, 3>> all = {{256, 4, width}, {257, 3, 8}, {258, 3, 8},
                                                {259, 3, 1},     {262, 3, 1}, {277, 3, 1}};
    all.insert(all.end(), entries.begin(), entries.end());
    std::sort(all.begin(), all.end());
    const uint32_t pixels = 8 + 2 + 12 * static_cast<uint32_t>(all.size()) + 4;
    for (auto& entry : all) {
        if (entry[2] == UINT32_MAX) entry[2] = pixels;  // an offset to the pixels
    }
    std::string bytes("II*\0\x08\0\0\0", 8);
    auto put = [&](uint32_t value, int size) {
        for (int i = 0; i < size; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    put(static_cast<uint32_t>(all.size()), 2);
    for (const auto& entry : all) {
        put(entry[0], 2);
        put(entry[1], 2);
        put(1, 4);
        put(entry[2], 4);
    }
    put(0, 4);
    return bytes + std::string(256, '\x55');
}

// Regression: no pixel cap on PNG frames (UBSan: a signed overflow in the chunk arithmetic, OpenCV's raw
// assertion, "host error 9008" with the internal-error status) and tile sizes trusted up to a 2^60-byte
// allocation. Each gives one line and the input-error status before anything is allocated.
TEST_F(InputFaultsTest, CraftedSizesInHeadersGiveOneLineInputErrors)
{
    const std::array<uint32_t, 3> STRIP = {273, 4, UINT32_MAX};
    const std::array<uint32_t, 3> STRIP_BYTES = {279, 4, 64};
    const struct {
        const char* name;
        std::string bytes;
        const char* says;
    } cases[] = {
        {"largest.png", PngHeader(2147483647u, 2147483647u), "too large"},
        {"int-overflow.png", PngHeader(46341u, 46341u), "46341 x 46341 pixels are too large"},
        {"host-limit.png", PngHeader(1048576u, 1048576u), "too large"},
        {"wide.png", PngHeader(16777217u, 1u), "too large"},
        {"huge-tiles.tif",
         CraftedTiff({{322, 4, 1u << 30}, {323, 4, 1u << 30}, {324, 4, UINT32_MAX}, {325, 4, 64}}),
         "tiles of 1073741824 x 1073741824 pixels do not fit a page of 8 x 8"},
        {"huge-page.tif", CraftedTiff({STRIP, STRIP_BYTES}, 3000000000u), "too large"},
        {"long-page.tif", CraftedTiff({STRIP, STRIP_BYTES}, 40000000u), "too large"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(Path(c.name), std::ios::binary) << c.bytes;
        EXPECT_EQ(Run({"-o", "out", "DrevlinFarneback stack", c.name, c.name}), 3);
        ASSERT_FALSE(err.empty());
        EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        EXPECT_FALSE(std::filesystem::exists(Path("out")));
    }
    // The same tiles on a page they fit are read.
    std::ofstream(Path("tiles.tif"), std::ios::binary)
        << CraftedTiff({{322, 4, 16}, {323, 4, 16}, {324, 4, UINT32_MAX}, {325, 4, 256}});
    std::ofstream(Path("strips.tif"), std::ios::binary) << CraftedTiff({STRIP, STRIP_BYTES});
    for (const char* name : {"tiles.tif", "strips.tif"}) {
        EXPECT_EQ(Run({"-o", "out", "--picture", "none", "DrevlinFarneback stack", name, name}), 0) << err;
    }
}

}  // namespace
