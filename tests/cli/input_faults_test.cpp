// drevlin-flow on inputs that say one thing and hold another: palette frames, sizes in headers far
// beyond the data, page chains cut short. Each is read as it means or refused in one line.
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

}  // namespace
