// Tests of the float TIFF writer: pages, calibration tags, ImageJ description, nothing half-written.
#include "cli/output/float_tiff_writer.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>

#include "cli/cli_errors.h"
#include "cli/input/stack_source.h"
#include "cli_test_support.h"

namespace {

using FloatTiffWriterTest = ScratchFolder;

// Each page gets its own values, page × 100 + i × 0.25 − 3, so page 1, pixel 2 is 97.5. Quarter
// steps at these sizes are exact in float, which lets the read-back compare with plain equality.
// Page 0 starts at −3, so negative values are covered too.
std::vector<float> PageValues(int page, int width, int height)
{
    std::vector<float> values;
    for (int i = 0; i < width * height; ++i) {
        values.push_back(static_cast<float>(page) * 100.0f + static_cast<float>(i) * 0.25f - 3.0f);
    }
    return values;
}

// A step of 0.5 in x and y should come back as a resolution of 2 pixels per unit. A frame interval
// of 2 in "sec" should appear as finterval=2 and tunit=sec in the ImageJ description, and this
// unit string as unit=micron.
StackCalibration HalfMicrometre()
{
    StackCalibration calibration;
    calibration.stepX = 0.5;
    calibration.stepY = 0.5;
    calibration.unit = "\xC2\xB5m";
    calibration.frameInterval = 2.0;
    calibration.timeUnit = "sec";
    return calibration;
}

TEST_F(FloatTiffWriterTest, PagesAndCalibrationReadBackWithLibtiff)
{
    constexpr int width = 7;
    constexpr int height = 5;
    FloatTiffWriter writer;
    std::string message;
    // The stack is announced as 3 pages of 7 × 5. The close below fails unless exactly that many
    // pages have been appended.
    ASSERT_EQ(OpenFloatTiffWriter(Path("X.tif"), width, height, 3, HalfMicrometre(), "\xC2\xB5m", &writer,
                                  &message),
              CLI_OK)
        << message;
    // Two chunks, as the program appends them: pages 0-1, then page 2.
    std::vector<float> firstChunk = PageValues(0, width, height);
    // The two pages are concatenated into one buffer, because AppendPages takes a single pointer
    // and a page count and reads the pages back to back.
    const std::vector<float> second = PageValues(1, width, height);
    firstChunk.insert(firstChunk.end(), second.begin(), second.end());
    ASSERT_EQ(AppendPages(&writer, firstChunk.data(), 2, &message), CLI_OK) << message;
    // The hidden temporary file holds the pages while writing goes on (compare the count checked
    // in the abort test).
    EXPECT_FALSE(std::filesystem::exists(Path("X.tif")));  // the name appears only when complete
    ASSERT_EQ(AppendPages(&writer, PageValues(2, width, height).data(), 1, &message), CLI_OK) << message;
    ASSERT_EQ(CloseFloatTiffWriter(&writer, &message), CLI_OK) << message;
    // Names lists the scratch folder, so after the close the temporary file is gone and only the
    // final name remains.
    EXPECT_EQ(Names(), std::vector<std::string>{"X.tif"});

    TIFF* tiff = TIFFOpen(Path("X.tif").c_str(), "r");
    ASSERT_NE(tiff, nullptr);
    EXPECT_EQ(TIFFNumberOfDirectories(tiff), 3);
    uint64_t firstStrip = 0;
    for (int page = 0; page < 3; ++page) {
        SCOPED_TRACE(page);
        // Each page is its own TIFF directory, selected by index before its tags are read.
        ASSERT_TRUE(TIFFSetDirectory(tiff, static_cast<tdir_t>(page)));
        uint32_t w = 0, h = 0;
        uint16_t bits = 0, format = 0, samples = 0, unit = 0;
        float xResolution = 0, yResolution = 0;
        TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &w);
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &h);
        TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
        TIFFGetField(tiff, TIFFTAG_SAMPLEFORMAT, &format);
        TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
        EXPECT_EQ(w, static_cast<uint32_t>(width));
        EXPECT_EQ(h, static_cast<uint32_t>(height));
        EXPECT_EQ(bits, 32);
        EXPECT_EQ(format, SAMPLEFORMAT_IEEEFP);
        EXPECT_EQ(samples, 1);
        ASSERT_TRUE(TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &xResolution));
        ASSERT_TRUE(TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &yResolution));
        ASSERT_TRUE(TIFFGetField(tiff, TIFFTAG_RESOLUTIONUNIT, &unit));
        // The resolution is 1 / 0.5 = 2.
        EXPECT_FLOAT_EQ(xResolution, 2.0f);  // pixels per micrometre
        EXPECT_FLOAT_EQ(yResolution, 2.0f);
        // Micrometres have no TIFF resolution unit, so the unit is none; the next test shows nm is
        // handled the same way.
        EXPECT_EQ(unit, RESUNIT_NONE);
        std::vector<float> read(width * height);
        // Strip 0 must return all 35 × 4 = 140 bytes, so each page lies in a single strip.
        ASSERT_EQ(TIFFReadEncodedStrip(tiff, 0, read.data(), static_cast<tmsize_t>(read.size() * 4)),
                  static_cast<tmsize_t>(read.size() * 4));
        EXPECT_EQ(read, PageValues(page, width, height));
        // ImageJ reads a stack from the first page's offset on, so the pages must lie back to back.
        uint64_t* offsets = nullptr;
        ASSERT_TRUE(TIFFGetField(tiff, TIFFTAG_STRIPOFFSETS, &offsets));
        if (page == 0) {
            firstStrip = offsets[0];
        }
        // Page p must start 140 × p bytes after page 0's data, so page 2 begins 280 bytes after
        // the first strip.
        EXPECT_EQ(offsets[0], firstStrip + static_cast<uint64_t>(page) * width * height * 4);
    }
    ASSERT_TRUE(TIFFSetDirectory(tiff, 0));
    char* description = nullptr;
    ASSERT_TRUE(TIFFGetField(tiff, TIFFTAG_IMAGEDESCRIPTION, &description));
    // images and frames both equal the page count. finterval and tunit come from the calibration.
    // The micrometre unit is written as micron in both unit and vunit.
    EXPECT_STREQ(description, "ImageJ=1.11a\nimages=3\nframes=3\nhyperstack=true\nunit=micron\nfinterval="
                              "2\ntunit=sec\nvunit=micron\n"
                              "loop=false\n");
    TIFFClose(tiff);

    // The stack reader takes the same calibration back.
    StackSource source;
    // Reading the file back through the stack reader checks that the writer's tags and description
    // are parsed into the same calibration, with the unit in its original form.
    ASSERT_EQ(OpenTiffStack(Path("X.tif"), CONVERT_CLIP, &source, &message), CLI_OK) << message;
    EXPECT_EQ(source.info.frameCount, 3);
    EXPECT_EQ(source.info.sampleKind, STACK_SAMPLE_FLOAT32);
    EXPECT_DOUBLE_EQ(source.info.calibration.stepX, 0.5);
    EXPECT_EQ(source.info.calibration.unit, "\xC2\xB5m");
    EXPECT_DOUBLE_EQ(source.info.calibration.frameInterval, 2.0);
    CloseStackSource(&source);
}

TEST_F(FloatTiffWriterTest, UnitsChooseTheResolutionUnit)
{
    // tagged tells whether any resolution tags are expected at all.
    struct UnitCase {
        std::string unit;
        uint16_t resolutionUnit;
        bool tagged;
    };
    // Centimetres and inches map to TIFF units. Nanometres keep the resolution values but get no
    // unit. An empty unit writes no resolution tags.
    const UnitCase cases[] = {{"cm", RESUNIT_CENTIMETER, true},
                              {"inch", RESUNIT_INCH, true},
                              {"nm", RESUNIT_NONE, true},
                              {"", RESUNIT_NONE, false}};
    for (const UnitCase& c : cases) {
        SCOPED_TRACE(c.unit);
        StackCalibration calibration;
        calibration.stepX = 0.25;
        calibration.stepY = 0.125;
        calibration.unit = c.unit;
        FloatTiffWriter writer;
        std::string message;
        ASSERT_EQ(OpenFloatTiffWriter(Path("u.tif"), 2, 2, 1, calibration, "", &writer, &message), CLI_OK);
        const std::vector<float> page(4, 1.0f);
        ASSERT_EQ(AppendPages(&writer, page.data(), 1, &message), CLI_OK);
        ASSERT_EQ(CloseFloatTiffWriter(&writer, &message), CLI_OK) << message;
        TIFF* tiff = TIFFOpen(Path("u.tif").c_str(), "r");
        ASSERT_NE(tiff, nullptr);
        float xResolution = 0, yResolution = 0;
        uint16_t unit = 0;
        EXPECT_EQ(TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &xResolution) != 0, c.tagged);
        if (c.tagged) {
            TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &yResolution);
            TIFFGetField(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
            // The resolutions are 1 / 0.25 = 4 and 1 / 0.125 = 8, so x and y are checked
            // separately.
            EXPECT_FLOAT_EQ(xResolution, 4.0f);
            EXPECT_FLOAT_EQ(yResolution, 8.0f);
            EXPECT_EQ(unit, c.resolutionUnit);
        }
        TIFFClose(tiff);
    }
}

TEST_F(FloatTiffWriterTest, UnfinishedOrAbortedFilesLeaveNothingBehind)
{
    const std::vector<float> page(6, 0.5f);
    std::string message;
    FloatTiffWriter writer;

    // Two pages are announced and one is appended, so the writer is left mid-stack.
    ASSERT_EQ(OpenFloatTiffWriter(Path("aborted.tif"), 3, 2, 2, StackCalibration(), "", &writer, &message),
              CLI_OK);
    ASSERT_EQ(AppendPages(&writer, page.data(), 1, &message), CLI_OK);
    EXPECT_EQ(Names().size(), 1u);  // the hidden temporary file
    AbortFloatTiffWriter(&writer);
    EXPECT_TRUE(Names().empty());

    ASSERT_EQ(OpenFloatTiffWriter(Path("short.tif"), 3, 2, 2, StackCalibration(), "", &writer, &message),
              CLI_OK);
    ASSERT_EQ(AppendPages(&writer, page.data(), 1, &message), CLI_OK);
    // Closing short of the announced count is an argument error. It also deletes the temporary
    // file, as the empty folder shows.
    EXPECT_EQ(CloseFloatTiffWriter(&writer, &message), CLI_ERR_ARGUMENT);
    EXPECT_NE(message.find("only 1 of 2 pages"), std::string::npos) << message;
    EXPECT_TRUE(Names().empty());

    ASSERT_EQ(OpenFloatTiffWriter(Path("long.tif"), 3, 2, 1, StackCalibration(), "", &writer, &message),
              CLI_OK);
    // Appending 2 pages when 1 was announced is rejected before anything is finished.
    EXPECT_EQ(AppendPages(&writer, page.data(), 2, &message), CLI_ERR_ARGUMENT);
    AbortFloatTiffWriter(&writer);
    EXPECT_TRUE(Names().empty());

    // The parent folder does not exist, so creating the temporary file fails as a write error.
    EXPECT_EQ(OpenFloatTiffWriter(Path("absent/x.tif"), 3, 2, 1, StackCalibration(), "", &writer, &message),
              CLI_ERR_WRITE);
    EXPECT_NE(message.find("cannot be created"), std::string::npos) << message;
    // A zero width is refused at open.
    EXPECT_EQ(OpenFloatTiffWriter(Path("empty.tif"), 0, 2, 1, StackCalibration(), "", &writer, &message),
              CLI_ERR_ARGUMENT);
    EXPECT_TRUE(Names().empty());
    AbortFloatTiffWriter(&writer);  // harmless on a writer that never opened
}

TEST_F(FloatTiffWriterTest, AnOlderFileIsReplacedOnlyWhenTheNewOneIsComplete)
{
    // An existing 13-byte file stands in for earlier output under the same name.
    std::ofstream(Path("X.tif")) << "older results";
    FloatTiffWriter writer;
    std::string message;
    ASSERT_EQ(OpenFloatTiffWriter(Path("X.tif"), 2, 2, 1, StackCalibration(), "", &writer, &message), CLI_OK);
    AbortFloatTiffWriter(&writer);
    // Aborting must leave the earlier file at its 13 bytes.
    EXPECT_EQ(std::filesystem::file_size(Path("X.tif")), 13u);
    ASSERT_EQ(OpenFloatTiffWriter(Path("X.tif"), 2, 2, 1, StackCalibration(), "", &writer, &message), CLI_OK);
    const std::vector<float> page(4, 1.0f);
    ASSERT_EQ(AppendPages(&writer, page.data(), 1, &message), CLI_OK);
    ASSERT_EQ(CloseFloatTiffWriter(&writer, &message), CLI_OK);
    // A 2 × 2 float page is 16 bytes, so any complete TIFF is larger than that; this shows the
    // older file was replaced.
    EXPECT_GT(std::filesystem::file_size(Path("X.tif")), 16u);
    EXPECT_EQ(Names(), std::vector<std::string>{"X.tif"});
}

TEST(ApproximateRationalTest, FractionsFitTiffRationals)
{
    struct RationalCase {
        double value;
        uint32_t numerator;
        uint32_t denominator;
    };
    // Exact fractions come back in lowest terms, such as 0.5 as 1/2 and 1/0.3 as 10/3. Values
    // beyond the 32-bit range come out as the largest numerator (for 1e12) or the largest
    // denominator (for 1e-12).
    const RationalCase cases[] = {{2.0, 2, 1},
                                  {20000.0, 20000, 1},
                                  {0.5, 1, 2},
                                  {1.0 / 3.0, 1, 3},
                                  {1.0 / 0.3, 10, 3},
                                  {0.1, 1, 10},
                                  {1e12, 4294967295u, 1},
                                  {1e-12, 1, 4294967295u}};
    for (const RationalCase& c : cases) {
        uint32_t numerator = 0, denominator = 0;
        ASSERT_TRUE(ApproximateRational(c.value, &numerator, &denominator)) << c.value;
        EXPECT_EQ(numerator, c.numerator) << c.value;
        EXPECT_EQ(denominator, c.denominator) << c.value;
    }
    uint32_t numerator = 0, denominator = 0;
    // The square root of 2 has no exact fraction, so only closeness to within 1e-15 is required.
    ASSERT_TRUE(ApproximateRational(std::sqrt(2.0), &numerator, &denominator));
    EXPECT_NEAR(static_cast<double>(numerator) / denominator, std::sqrt(2.0), 1e-15);
    // Zero, negative, NaN and infinite values have no positive rational, so each must be refused.
    for (double bad :
         {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        EXPECT_FALSE(ApproximateRational(bad, &numerator, &denominator)) << bad;
    }
}

}  // namespace
