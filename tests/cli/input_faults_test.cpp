// drevlin-flow on inputs that say one thing and hold another: palette frames, sizes in headers far
// beyond the data, page chains cut short. Each is read as it means or refused in one line.
#include <sys/stat.h>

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
            ReadAll(Path(std::string("p/palette_clip_Farneback_") + component + ".tif"));
        const std::string mapped = ReadAll(Path(std::string("g/grey_Farneback_") + component + ".tif"));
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
    // Their 8 x 8 frames pass the header and meet the module's frame rule, which refuses them as too
    // small for Farneback (exit 2), where a read error would end the run before it (exit 3).
    for (const char* name : {"tiles.tif", "strips.tif"}) {
        EXPECT_EQ(Run({"-o", "out", "--picture", "none", "DrevlinFarneback stack", name, name}), 2) << err;
        EXPECT_NE(err.find("error 10017"), std::string::npos) << err;
    }
}

// Write a stack of `frames` 16 x 12 pages, with an ImageJ description announcing `announced` images
// when that is positive, and cut the file inside the next-page pointer of page `cutAfter` (1-based;
// 0 leaves it whole).
void WriteStack(const std::string& path, int frames, int announced, int cutAfter)
{
    TestTiffLayout layout;
    layout.rowsPerStrip = 12;  // one strip, its offset inside the directory: the page is whole up to the cut
    if (announced > 0) {
        layout.description = "ImageJ=1.54f\nimages=" + std::to_string(announced) +
                             "\nslices=" + std::to_string(announced) + "\nloop=false\n";
    }
    WriteTestTiff(path, PatternFrames(frames, 16, 12),
                  std::vector<std::pair<uint32_t, uint32_t>>(static_cast<size_t>(frames), {16u, 12u}),
                  layout);
    if (cutAfter > 0) CutInsideNextPagePointer(path, cutAfter);
}

// Regression: a 60-frame TIFF cut inside the 30th page's next-page pointer ran on 30 frames and exited 0,
// although its description said images=60; a description announcing more images than a multi-page
// file holds was ignored.
TEST_F(InputFaultsTest, AStackShorterThanItsFileAnnouncesIsRefusedUnlessAllowed)
{
    const struct {
        const char* name;
        int frames, announced, cutAfter;
        const char* says;
        const char* summary;  // with --allow-short; nullptr: refused even then
    } cases[] = {
        {"cut.tif", 60, 60, 30, "announces 60 images but the file holds 30 pages", "30 frames are missing"},
        {"fewer.tif", 5, 6, 0, "announces 6 images but the file holds 5 pages", "1 frame is missing"},
        {"cut-plain.tif", 6, 0, 4, "ends inside the directory of page 4", "an unknown number of frames"},
        {"more.tif", 5, 4, 0, "announces 4 images but the file holds 5 pages", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteStack(Path(c.name), c.frames, c.announced, c.cutAfter);
        EXPECT_EQ(Run({"-o", "out", "DrevlinDIS stack", c.name}), 3);
        EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        EXPECT_FALSE(std::filesystem::exists(Path("out")));
        const int allowed =
            Run({"-o", "out", "--allow-short", "--picture", "none", "DrevlinDIS stack", c.name});
        std::filesystem::remove_all(Path("out"));
        if (c.summary == nullptr) {
            EXPECT_EQ(allowed, 3);
            continue;
        }
        EXPECT_EQ(allowed, 0) << err;
        EXPECT_NE(out.find(c.summary), std::string::npos) << out;
    }
    // A whole stack that says what it holds runs as before.
    WriteStack(Path("whole.tif"), 5, 5, 0);
    EXPECT_EQ(Run({"-o", "out", "--picture", "none", "DrevlinDIS stack", "whole.tif"}), 0) << err;
    EXPECT_EQ(out.find("cut short"), std::string::npos) << out;
}

// Regressions, one row each: a corrupt module named "'ZEKC' 1100 not found ... (error 193)" with its
// path twice, a folder given as --module "does not exist", a FIFO as input blocked for ever,
// --convert=shift on float frames exited with the internal-error status, and control characters from
// file names and libpng's warnings reached the terminal raw.
TEST_F(InputFaultsTest, SmallFaultsGiveTheirOwnOneLineErrors)
{
    std::ofstream(Path("text.zek")) << "not a module\n";
    const std::string module = ReadAll(DREVLIN_FLOW_PATH);  // an ELF file, but with no module resources
    std::ofstream(Path("cut.zek"), std::ios::binary) << module.substr(0, 200);
    std::filesystem::create_directory(Path("modules"));
    ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
    TestTiffLayout floats;
    floats.bitsPerSample = 32;
    floats.sampleFormat = SAMPLEFORMAT_IEEEFP;
    WriteTestTiff(Path("float.tif"),
                  std::vector<std::vector<uint8_t>>(2, std::vector<uint8_t>(16 * 12 * 4, 0)),
                  {{16u, 12u}, {16u, 12u}}, floats);
    const std::string escape = "bad\x1B[31mname.tif";
    const struct {
        std::vector<std::string> arguments;
        int status;
        const char* says;
        const char* notSays;
    } cases[] = {
        {{"--module", "text.zek", "DrevlinDIS s"},
         9,
         "text.zek: not a valid module file: it is not a 64-bit",
         "193"},
        {{"--module", "cut.zek", "DrevlinDIS s"}, 9, "cut.zek: not a valid module file: ", "not found"},
        {{"--module", "modules", "DrevlinDIS s"},
         9,
         "module file modules is a folder, not a module file",
         "exist"},
        {{"DrevlinDIS s", "pipe"}, 3, "pipe: not a regular file", "\x1B"},
        {{"--convert=shift", "DrevlinDIS s", "float.tif"}, 2, "--convert=shift takes the top 8 bits", "\x1B"},
        {{"DrevlinDIS s", escape}, 3, "bad\\x1B[31mname.tif: no such file", "\x1B"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        std::vector<std::string> arguments = {"-o", "out"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        EXPECT_EQ(Run(arguments), c.status) << err;
        EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        EXPECT_EQ(err.find(c.notSays), std::string::npos) << err;
        EXPECT_FALSE(std::filesystem::exists(Path("out")));
    }
    // libpng's own lines stay off the terminal: a text chunk with a wrong checksum is only a warning.
    std::vector<uchar> png;
    ASSERT_TRUE(cv::imencode(".png", MovingFrames(16, 12, 1)[0], png));
    std::string bytes(png.begin(), png.end());
    bytes.insert(33, std::string("\0\0\0\x05tEXtab\0cd\0\0\0\0", 17));  // after the header chunk
    std::ofstream(Path("noisy.png"), std::ios::binary) << bytes;
    EXPECT_EQ(Run({"-o", "out", "-q", "--picture", "none", "DrevlinDIS s", "noisy.png", "noisy.png"}), 0)
        << err;
    EXPECT_EQ(err, "");
    // Line ends separate the words of a command line as spaces do, for the operation's name too.
    EXPECT_EQ(Run({"-o", "out", "--picture", "none", "DrevlinDIS\r\n/PRST=2\nstack\r\n"}), 0) << err;
    EXPECT_NE(out.find("DrevlinDIS\\r\\n/PRST=2\\nstack"), std::string::npos) << out;
}

}  // namespace
