// Tests of the ImageJ description: parsing, unit spellings, writing.
#include "cli/input/imagej_description.h"

#include <limits>

#include "cli_test_support.h"

namespace {

const std::string MICROMETRE = "\xC2\xB5m";

TEST(ImageJDescriptionTest, KeysAreReadAndOthersIgnored)
{
    ImageJDescription parsed;
    ASSERT_TRUE(
        ParseImageJDescription("ImageJ=1.54f\nimages=12\nchannels=1\nslices=3\nframes=4\nhyperstack=true\n"
                               "unit=micron\nspacing=0.7\nfinterval=1.5\ntunit=min\nxorigin=2.5\n"
                               "yorigin=oops\nmin=0.0\nmax=255.0\n",
                               &parsed));
    EXPECT_EQ(parsed.images, 12);
    EXPECT_EQ(parsed.channels, 1);
    EXPECT_EQ(parsed.slices, 3);
    EXPECT_EQ(parsed.frames, 4);
    EXPECT_EQ(parsed.unit, MICROMETRE);
    EXPECT_DOUBLE_EQ(parsed.spacing, 0.7);
    EXPECT_DOUBLE_EQ(parsed.frameInterval, 1.5);
    EXPECT_EQ(parsed.timeUnit, "min");
    EXPECT_TRUE(parsed.hasOrigin);
    EXPECT_DOUBLE_EQ(parsed.xOrigin, 2.5);
    EXPECT_DOUBLE_EQ(parsed.yOrigin, 0.0);  // a malformed value is ignored
    EXPECT_FALSE(ParseImageJDescription("<?xml version=\"1.0\"?><OME/>", &parsed));
    EXPECT_FALSE(ParseImageJDescription("images=3\n", &parsed));
}

TEST(ImageJDescriptionTest, UnitSpellingsAreNormalised)
{
    const std::pair<std::string, std::string> cases[] = {
        {"micron", MICROMETRE},
        {"Microns", MICROMETRE},
        {"um", MICROMETRE},
        {"\\u00B5m", MICROMETRE},
        {"\xB5m", MICROMETRE},
        {MICROMETRE, MICROMETRE},
        {"\xCE\xBCm", MICROMETRE},
        {" micron\r", MICROMETRE},
        {"pixel", ""},
        {"pixels", ""},
        {"nm", "nm"},
        {"\\u00C5", "\xC3\x85"},
        {"mm", "mm"},
    };
    for (const auto& [raw, normalised] : cases) {
        EXPECT_EQ(NormaliseUnitText(raw), normalised) << raw;
    }
    EXPECT_EQ(EncodeImageJUnit(MICROMETRE), "micron");
    EXPECT_EQ(EncodeImageJUnit("\xC3\x85"), "\\u00C5");
    EXPECT_EQ(EncodeImageJUnit("nm"), "nm");
    EXPECT_EQ(EncodeImageJUnit("a\nb"), "a?b");  // a line break would end the line early
}

TEST(ImageJDescriptionTest, WrittenDescriptionsReadBack)
{
    StackCalibration calibration;
    calibration.stepX = 0.5;
    calibration.stepY = 0.25;
    calibration.offsetX = -1.0;
    calibration.offsetY = 0.0;
    calibration.unit = MICROMETRE;
    calibration.frameInterval = 0.1;
    calibration.timeUnit = "sec";
    calibration.sliceSpacing = 2.0;
    const std::string text = FormatImageJDescription(7, calibration, "pixel");
    EXPECT_EQ(text,
              "ImageJ=1.11a\nimages=7\nframes=7\nhyperstack=true\nunit=micron\nspacing=2\nfinterval=0.1\n"
              "tunit=sec\nxorigin=2\nyorigin=0\nvunit=pixel\nloop=false\n");
    ImageJDescription parsed;
    ASSERT_TRUE(ParseImageJDescription(text, &parsed));
    EXPECT_EQ(parsed.images, 7);
    EXPECT_EQ(parsed.frames, 7);
    EXPECT_EQ(parsed.slices, 0);
    EXPECT_EQ(parsed.unit, MICROMETRE);
    EXPECT_DOUBLE_EQ(parsed.frameInterval, 0.1);
    EXPECT_DOUBLE_EQ(parsed.xOrigin, 2.0);
    // One pair stays a time series of one frame; no unit, no unit line.
    EXPECT_EQ(FormatImageJDescription(1, StackCalibration(), ""),
              "ImageJ=1.11a\nimages=1\nframes=1\nhyperstack=true\nloop=false\n");
}

}  // namespace

namespace {

// Regression: overlong UTF-8, encoded surrogates, code points past U+10FFFF and a lone \uD800 were
// kept, units past U+FFFF were written as '?', control characters passed through, a unit longer
// than 63 bytes was later cut inside a character, and an origin that overflows was written as "inf".
TEST(ImageJDescriptionTest, UnitsAreWellFormedAndSurviveAWriteAndRead)
{
    const std::string longUnit = std::string(62, 'a') + "\xC3\xA9" + "bc";  // é straddles byte 63
    const std::pair<std::string, std::string> cases[] = {
        {"\xE0\x80\xAF", "\xC3\xA0?\xC2\xAF"},  // overlong '/': Latin-1 bytes, C1 controls as '?'
        {"\xED\xA0\x80m", "\xC3\xAD\xC2\xA0?m"}, {"\xF4\x90\x80\x80", "\xC3\xB4???"},
        {"\\uD800m", "\xEF\xBF\xBDm"},           {"\\uDC00", "\xEF\xBF\xBD"},
        {"\\uD83D\\uDE00", "\xF0\x9F\x98\x80"},  {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"a\\u0007b\x1B[31m", "a?b?[31m"},       {longUnit, std::string(62, 'a')},
    };
    for (const auto& [raw, expected] : cases) {
        SCOPED_TRACE(raw);
        ImageJDescription parsed;
        ASSERT_TRUE(ParseImageJDescription("ImageJ=1.54f\nunit=" + raw + "\n", &parsed));
        EXPECT_EQ(parsed.unit, expected);
        StackCalibration calibration;
        calibration.unit = parsed.unit;
        ImageJDescription again;
        ASSERT_TRUE(ParseImageJDescription(FormatImageJDescription(2, calibration, ""), &again));
        EXPECT_EQ(again.unit, parsed.unit);
    }
    StackCalibration huge;
    huge.offsetX = -1e308;
    huge.stepX = 1e-10;
    huge.stepY = 1.0;
    huge.sliceSpacing = std::numeric_limits<double>::infinity();
    const std::string written = FormatImageJDescription(2, huge, "");
    EXPECT_EQ(written.find("inf"), std::string::npos) << written;
    EXPECT_EQ(written.find("origin"), std::string::npos) << written;
}

}  // namespace
