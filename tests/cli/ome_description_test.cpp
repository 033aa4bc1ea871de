// The OME-XML reader and the choice of hyperstack planes: units, orders and refusals that the program
// runs of microscopy_input_test do not reach.
#include <gtest/gtest.h>

#include "cli/cli_errors.h"
#include "cli/input/hyperstack_planes.h"
#include "cli/input/ome_description.h"

namespace {

// The length unit the parser is expected to report for micrometres, both when no unit attribute is
// given and when the document spells it um.
const std::string MICROMETRE = "\xC2\xB5m";

// An OME document whose Pixels element carries `attributes`.
std::string Ome(const std::string& attributes, const std::string& inside = "")
{
    // Builds a Pixels element with DimensionOrder XYZCT, type uint8 and 16 by 16 pixels.
    // `attributes` goes just before the element's closing bracket and `inside` between its tags,
    // so each case changes only what it tests.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><OME xmlns=\"http://www.openmicroscopy.org/Schemas/OME/"
           "2016-06\"><Image ID=\"Image:0\"><Pixels ID=\"Pixels:0\" DimensionOrder=\"XYZCT\" Type=\"uint8\" "
           "SizeX=\"16\" SizeY=\"16\" " +
           attributes + ">" + inside + "</Pixels></Image></OME>";
}

TEST(OmeDescription, ReadsPixelSizesAndTimeStepInTheirUnits)
{
    // One parsing case holds the expected X and Y steps, their shared length unit, the time
    // increment and its unit. Zero and an empty unit mean the value was not taken.
    struct Case {
        const char* what;
        std::string text;
        double stepX, stepY;
        std::string unit;
        double interval;
        std::string timeUnit;
    };
    // In the third case Y's 500 nm is brought to X's micrometres, giving 0.5. When Y's unit cannot
    // be converted, neither size is kept. Values that are not finite positive numbers are dropped
    // field by field.
    const Case cases[] = {
        {"OME's default units", Ome(R"(PhysicalSizeX="0.65" PhysicalSizeY="0.5" TimeIncrement="2")"), 0.65,
         0.5, MICROMETRE, 2.0, "s"},
        {"units given",
         Ome(R"(PhysicalSizeX="650" PhysicalSizeXUnit="nm" PhysicalSizeY="650" )"
             R"(PhysicalSizeYUnit="nm" TimeIncrement="250" TimeIncrementUnit="ms")"),
         650, 650, "nm", 250, "ms"},
        {"Y in another unit is brought to X's",
         Ome(R"(PhysicalSizeX="0.5" PhysicalSizeY="500" PhysicalSizeYUnit="nm")"), 0.5, 0.5, MICROMETRE, 0,
         ""},
        {"Y in a unit that cannot be converted",
         Ome(R"(PhysicalSizeX="0.5" PhysicalSizeY="2" PhysicalSizeYUnit="furlong")"), 0, 0, "", 0, ""},
        {"X alone: square pixels", Ome(R"(PhysicalSizeX="0.25")"), 0.25, 0.25, MICROMETRE, 0, ""},
        {"no sizes", Ome(R"(SizeT="3")"), 0, 0, "", 0, ""},
        {"not numbers, negative, zero, infinite",
         Ome(R"(PhysicalSizeX="abc" PhysicalSizeY="-1" TimeIncrement="inf")"), 0, 0, "", 0, ""},
        {"micrometre spelt otherwise", Ome(R"(PhysicalSizeX="1" PhysicalSizeXUnit="um")"), 1, 1, MICROMETRE,
         0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OmeDescription parsed;
        // Every case still parses as OME and only the fields differ, so a refused size never fails
        // the whole document.
        ASSERT_TRUE(ParseOmeDescription(c.text, &parsed));
        EXPECT_DOUBLE_EQ(parsed.physicalSizeX, c.stepX);
        EXPECT_DOUBLE_EQ(parsed.physicalSizeY, c.stepY);
        EXPECT_EQ(parsed.lengthUnit, c.unit);
        EXPECT_DOUBLE_EQ(parsed.timeIncrement, c.interval);
        EXPECT_EQ(parsed.timeUnit, c.timeUnit);
    }
}

TEST(OmeDescription, RefusesWhatIsNotOmeAndLoadsNothingFromOutside)
{
    // Plain ImageJ text, a document cut off, a root that is not OME, and an Image without Pixels
    // must all be refused.
    const std::string notOme[] = {
        "ImageJ=1.54f\nimages=3\n",
        "<OME><Image><Pixels SizeC=\"2\"",  // cut off
        "<notOME><Image><Pixels/></Image></notOME>",
        "<OME><Image/></OME>",
    };
    for (const std::string& text : notOme) {
        OmeDescription parsed;
        EXPECT_FALSE(ParseOmeDescription(text, &parsed)) << text;
    }
    // An external entity must not be fetched: the order stays what the document itself says.
    const std::string entity =
        "<?xml version=\"1.0\"?><!DOCTYPE OME [<!ENTITY order SYSTEM \"/etc/hostname\">]>"
        "<OME><Image><Pixels DimensionOrder=\"&order;\" SizeC=\"2\"/></Image></OME>";
    OmeDescription parsed;
    // The parser may either refuse this document or take it. If it takes it, the entity must not
    // have been expanded, so the order stays empty while SizeC on the same element still reads.
    if (ParseOmeDescription(entity, &parsed)) {
        EXPECT_EQ(parsed.dimensionOrder, "") << parsed.dimensionOrder;
        EXPECT_EQ(parsed.sizeC, 2);
    }
}

TEST(HyperstackPlanes, OmeOrderSetsWhereEachAxisLies)
{
    struct Case {
        const char* order;
        int64_t channelStride, sliceStride, frameStride;
    };
    // 2 channels, 3 slices, 4 time points.
    const Case cases[] = {{"XYZCT", 3, 1, 6}, {"XYCZT", 1, 2, 6}, {"XYTCZ", 4, 8, 1}, {"XYZTC", 12, 1, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        OmeDescription ome;
        ome.dimensionOrder = c.order;
        ome.sizeC = 2;
        ome.sizeZ = 3;
        ome.sizeT = 4;
        HyperstackAxes axes;
        std::string message;
        // The second argument is 1, so each page holds one sample per pixel and every channel is a
        // page of its own.
        ASSERT_EQ(OmeAxes(ome, 1, &axes, &message), CLI_OK) << message;
        EXPECT_EQ(axes.channelStride, c.channelStride);
        EXPECT_EQ(axes.sliceStride, c.sliceStride);
        EXPECT_EQ(axes.frameStride, c.frameStride);
    }
    OmeDescription rgb;
    rgb.dimensionOrder = "XYCZT";
    rgb.sizeC = 3;
    rgb.sizeT = 5;
    HyperstackAxes axes;
    std::string message;
    ASSERT_EQ(OmeAxes(rgb, 3, &axes, &message), CLI_OK);  // the three channels are one RGB page
    // Three samples per page match sizeC = 3, so the channels fold into each page, one channel
    // remains, and each time point is the next page.
    EXPECT_EQ(axes.channels, 1);
    EXPECT_EQ(axes.frameStride, 1);
    // Refused orders: too short, a repeated letter, Y before X, and an unknown letter.
    for (const char* order : {"XYZC", "XYZZT", "YXZCT", "XYZCQ"}) {
        rgb.dimensionOrder = order;
        EXPECT_EQ(OmeAxes(rgb, 1, &axes, &message), CLI_ERR_UNSUPPORTED) << order;
    }
    rgb.dimensionOrder = "XYZCT";
    // The product of these two sizes does not fit in 64 bits, so a stride computed from them would
    // overflow.
    rgb.sizeC = INT64_MAX;
    rgb.sizeZ = INT64_MAX;
    EXPECT_EQ(OmeAxes(rgb, 1, &axes, &message), CLI_ERR_UNSUPPORTED);  // refused before it can overflow
}

TEST(HyperstackPlanes, ChoicesThatCannotBeTakenAreRefusedByName)
{
    ImageJDescription channelsBySlices;
    channelsBySlices.channels = 2;
    channelsBySlices.slices = 3;
    HyperstackAxes noTime;
    std::string message;
    // The ImageJ layout with two channels and three slices. As the cases below expect, channels
    // are adjacent pages and slices step by 2.
    ASSERT_EQ(ImageJAxes(channelsBySlices, &noTime, &message), CLI_OK);
    HyperstackAxes timed = noTime;
    // A copy with four time frames added, each frame 6 pages on, one whole block of channels by
    // slices.
    timed.frames = 4;
    timed.frameStride = 6;
    struct Case {
        const char* what;
        const HyperstackAxes& axes;
        // The choice holds the channel, the slice and the axis read as time, with -1 meaning that
        // nothing is chosen.
        PlaneChoice choice;
        std::string words;  // "" when taken
        int64_t firstPage, pageStep, frames;
    };
    // Time along the slices with channel 1 starts at page 1 and steps by 2 over the 3 slices. The
    // chosen plane of channel 1 and slice 2 starts at 1 + 2 × 2 = 5 and steps by the frame stride
    // 6 over 4 frames.
    const Case cases[] = {
        {"two axes and no time", noTime, {}, "--time-axis channel|slice takes one of them", 0, 0, 0},
        {"time along the slices, a channel chosen", noTime, {1, -1, TIME_AXIS_SLICE}, "", 1, 2, 3},
        {"time along the channels without a slice",
         noTime,
         {-1, -1, TIME_AXIS_CHANNEL},
         "--slice Z (0 to 2)",
         0,
         0,
         0},
        {"time axis over time frames",
         timed,
         {0, 0, TIME_AXIS_CHANNEL},
         "has 4 time frames already",
         0,
         0,
         0},
        {"slice beyond", timed, {0, 3, TIME_AXIS_FRAMES}, "--slice 3: stack has slices 0 to 2", 0, 0, 0},
        {"a plane chosen", timed, {1, 2, TIME_AXIS_FRAMES}, "", 5, 6, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlaneSelection selection;
        // "stack" is the name put into the messages, as in "--slice 3: stack has slices 0 to 2".
        const int32_t result = ChoosePlanes(c.axes, c.choice, "stack", &selection, &message);
        if (c.words.empty()) {
            ASSERT_EQ(result, CLI_OK) << message;
            EXPECT_EQ(selection.firstPage, c.firstPage);
            EXPECT_EQ(selection.pageStep, c.pageStep);
            EXPECT_EQ(selection.frameCount, c.frames);
        } else {
            // Each refusal is an option error whose message names the option to change, and the
            // test finds it by those words.
            EXPECT_EQ(result, CLI_ERR_OPTION);
            EXPECT_NE(message.find(c.words), std::string::npos) << message;
        }
    }
}

}  // namespace
