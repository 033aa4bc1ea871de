// drevlin-flow on microscopy stacks as a user runs it: velocities, masks, batches of stacks, progress in a
// log, comparable pictures and settings refused before any work. The real program, in a scratch folder.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "program_runner.h"

namespace {

// Frames of a smooth random texture moved k * shift pixels right in frame k.
std::vector<cv::Mat> TextureFrames(int width, int height, int frames, double shift)
{
    cv::RNG random(3);
    cv::Mat noise(height + 40, width + 40, CV_32F);
    random.fill(noise, cv::RNG::UNIFORM, 0, 255);
    cv::GaussianBlur(noise, noise, cv::Size(0, 0), 2.0);
    cv::normalize(noise, noise, 20, 255, cv::NORM_MINMAX);
    std::vector<cv::Mat> result;
    for (int k = 0; k < frames; ++k) {
        const cv::Mat move = (cv::Mat_<double>(2, 3) << 1, 0, k * shift - 20, 0, 1, -20);
        cv::Mat moved;
        cv::Mat frame;
        cv::warpAffine(noise, moved, move, cv::Size(width, height), cv::INTER_LINEAR);
        moved.convertTo(frame, CV_8U);
        result.push_back(frame);
    }
    return result;
}

// An 8-bit ImageJ stack at 0.5 µm per pixel; `timing` adds description lines such as a frame interval.
void WriteStack(const std::string& path, const std::vector<cv::Mat>& frames, const std::string& timing)
{
    TestTiffLayout layout;
    layout.description = "ImageJ=1.54f\nimages=" + std::to_string(frames.size()) +
                         "\nslices=" + std::to_string(frames.size()) + "\nunit=micron\n" + timing +
                         "loop=false\n";
    layout.withResolution = true;
    layout.xResolution = 2.0f;
    layout.yResolution = 2.0f;
    layout.rowsPerStrip = static_cast<uint32_t>(frames[0].rows);
    std::vector<std::vector<uint8_t>> pages;
    for (const cv::Mat& frame : frames) pages.emplace_back(frame.datastart, frame.dataend);
    const std::vector<std::pair<uint32_t, uint32_t>> sizes(
        frames.size(), {static_cast<uint32_t>(frames[0].cols), static_cast<uint32_t>(frames[0].rows)});
    WriteTestTiff(path, pages, sizes, layout);
}

// A float result stack's pages, and its ImageJ description.
std::vector<cv::Mat> ReadPages(const std::string& path)
{
    std::vector<cv::Mat> pages;
    EXPECT_TRUE(cv::imreadmulti(path, pages, cv::IMREAD_UNCHANGED)) << path;
    for (const cv::Mat& page : pages) EXPECT_EQ(page.type(), CV_32FC1) << path;
    return pages;
}

std::string Description(const std::string& path)
{
    std::string text;
    if (TIFF* tiff = TIFFOpen(path.c_str(), "r")) {
        const char* description = nullptr;
        if (TIFFGetField(tiff, TIFFTAG_IMAGEDESCRIPTION, &description) && description != nullptr)
            text = description;
        TIFFClose(tiff);
    }
    return text;
}

// The first row of the summary's pair table: mean x, mean y, mean |d| and max |d|.
std::vector<double> FirstPairRow(const std::string& out)
{
    const size_t header = out.find("  pair ");
    std::istringstream row(out.substr(out.find('\n', header) + 1));
    std::string pair;
    std::vector<double> values(4, std::numeric_limits<double>::quiet_NaN());
    row >> pair >> values[0] >> values[1] >> values[2] >> values[3];
    return values;
}

class MicroscopyRunTest : public ProgramTest {};

// Every setting is checked against the module's rules before the input is opened, or, for the rules
// that need the frame size, right after its header and before anything is printed: exit 2 with the
// module's text. (Broken by dropping the check before the input is opened: the rows naming the missing
// input then exit 3.)
TEST_F(MicroscopyRunTest, EverySettingIsRefusedEarlyWithTheModulesTextOrTheExpectedForm)
{
    WriteStack(Path("small.tif"), TextureFrames(12, 12, 3, 1.0), "");
    WriteStack(Path("cells.tif"), TextureFrames(32, 24, 3, 1.0), "");
    ASSERT_TRUE(cv::imwrite(Path("small_mask.png"), cv::Mat(12, 12, CV_8UC1, cv::Scalar(255))));
    struct Case {
        std::vector<std::string> arguments;
        const char* says;
    };
    const Case cases[] = {
        {{"farneback", "--winsize", "0", "missing.tif"},
         "/W (winsize) must be at least 1 and at most 10000."},
        {{"-c", "DrevlinFarneback /N=0 stack", "missing.tif"}, "/N (iterations) must be at least 1"},
        {{"-c", "DrevlinFarneback /POLY={5, 0.1} stack", "missing.tif"}, "/POLY's second value"},
        {{"dis", "--preset", "3", "missing.tif"}, "The DIS preset must be 0 (ultrafast), 1 (fast) or 2"},
        {{"farneback", "small.tif"}, "DrevlinFarneback needs frames of at least 16 rows and 16 columns"},
        {{"farneback", "--winsize", "abc", "cells.tif"}, "--winsize: expected a whole number, got \"abc\""},
        {{"farneback", "--levels", "-1", "cells.tif"},
         "--levels: expected a whole number from 0, got \"-1\""},
        {{"farneback", "--pyr-scale", "0", "cells.tif"}, "--pyr-scale: expected a number above 0, got \"0\""},
        {{"--per-time", "dis", "cells.tif"}, "--per-time needs the time between frames"},
        {{"--frame-interval", "0", "dis", "cells.tif"}, "--frame-interval: expected a number of seconds"},
        {{"--min-intensity", "300", "dis", "cells.tif"}, "--min-intensity: expected a number from 0 to 255"},
        {{"--mask", "small_mask.png", "dis", "cells.tif"}, "the frames are 32 x 24"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        std::vector<std::string> arguments = {"-o", "out"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        EXPECT_EQ(Run(arguments), 2) << err;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        EXPECT_EQ(out, "");  // not even the stack's header
        EXPECT_FALSE(std::filesystem::exists(Path("out")));
    }
    // What OpenCV takes as no pyramid stays accepted in the host's own form, as the module accepts it.
    EXPECT_EQ(
        Run({"-o", "out", "-q", "--picture", "none", "-c", "DrevlinFarneback /L=-1 stack", "cells.tif"}), 0)
        << err;
}

// --per-time divides X, Y and speed by the time between a pair's frames (the interval times the
// --frames step) and says so in the units; divergence becomes a rate. (Broken by leaving out the
// --frames step: the values come out three times as large and the files' interval says 2.)
TEST_F(MicroscopyRunTest, PerTimeGivesVelocitiesInTheStacksTimeUnit)
{
    const std::vector<cv::Mat> frames = TextureFrames(48, 32, 7, 1.0);
    WriteStack(Path("cells.tif"), frames, "finterval=2\ntunit=sec\n");
    WriteStack(Path("plain.tif"), frames, "");
    ASSERT_EQ(Run({"-o", "d", "--picture", "none", "--derive", "speed,divergence", "dis", "cells.tif"}), 0)
        << err;
    const std::vector<cv::Mat> displacements = ReadPages(Path("d/cells_DIS-preset1_X.tif"));
    const std::vector<cv::Mat> speeds = ReadPages(Path("d/cells_DIS-preset1_speed.tif"));
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        const char* stem;
        const char* valueUnit;  // as the description encodes it
        double interval;        // the divisor
        size_t firstPair;       // the first pair of the plain run it equals
    };
    const Case cases[] = {
        {"the stack's interval", {"cells.tif"}, "cells", "\\u00B5m/s", 2.0, 0},
        {"pixels", {"--pixels", "cells.tif"}, "cells", "px/s", 2.0, 0},
        {"given interval and a step",
         {"--frame-interval", "2", "--frames", "0:6:3", "plain.tif"},
         "plain_f0-6s3",
         "\\u00B5m/s",
         6.0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> arguments = {"-o",         "v",        "--picture",        "none",
                                              "--per-time", "--derive", "speed,divergence", "dis"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        ASSERT_EQ(Run(arguments), 0) << err;
        const std::string label =
            std::string("v/") + c.stem + (c.arguments[0] == "--pixels" ? "_DIS-preset1-px" : "_DIS-preset1");
        const std::string x = Description(Path(label + "_X.tif"));
        EXPECT_NE(x.find(std::string("vunit=") + c.valueUnit + "\n"), std::string::npos) << x;
        char interval[64];
        std::snprintf(interval, sizeof interval, "finterval=%g\n", c.interval);
        EXPECT_NE(x.find(interval), std::string::npos) << x;
        EXPECT_NE(Description(Path(label + "_speed.tif")).find(std::string("vunit=") + c.valueUnit),
                  std::string::npos);
        EXPECT_NE(Description(Path(label + "_divergence.tif")).find("vunit=1/s\n"), std::string::npos);
        EXPECT_NE(out.find(std::string("values in ") + (c.arguments[0] == "--pixels" ? "px/s" : "µm/s")),
                  std::string::npos)
            << out;
        if (c.arguments[0] == "--pixels") continue;  // other values, the same division
        const std::vector<cv::Mat> velocities = ReadPages(Path(label + "_X.tif"));
        const std::vector<cv::Mat> velocitySpeeds = ReadPages(Path(label + "_speed.tif"));
        ASSERT_FALSE(velocities.empty());
        // With --frames 0:6:3 the pairs are frames 0-3 and 3-6, which the plain run does not have:
        // its first pair is checked against the motion, 3 px in 6 s at 0.5 µm per pixel.
        if (c.interval == 6.0) {
            EXPECT_NEAR(cv::mean(velocities[0](cv::Rect(8, 8, 32, 16)))[0], 3 * 0.5 / 6.0, 0.03);
            continue;
        }
        const cv::Mat expected = displacements[c.firstPair] / c.interval;
        EXPECT_LE(cv::norm(velocities[0], expected, cv::NORM_INF), 1e-6);
        EXPECT_LE(cv::norm(velocitySpeeds[0], speeds[c.firstPair] / c.interval, cv::NORM_INF), 1e-6);
    }
}

// --mask and --min-intensity make X and Y NaN outside, the statistics are over the rest, and the values
// inside are the module's own. (Broken by masking after the statistics: the summary's mean then
// includes the left half.)
TEST_F(MicroscopyRunTest, MaskedPixelsAreNaNAndLeftOutOfTheStatistics)
{
    constexpr int width = 48;
    constexpr int height = 32;
    std::vector<cv::Mat> frames = TextureFrames(width, height, 3, 1.0);
    // The bottom rows are dark in every frame: below a threshold of 10, above 0.
    for (cv::Mat& frame : frames) frame(cv::Rect(0, 24, width, 8)).setTo(5);
    WriteStack(Path("cells.tif"), frames, "");
    cv::Mat mask(height, width, CV_8UC1, cv::Scalar(0));
    mask(cv::Rect(width / 2, 0, width / 2, height)).setTo(255);  // the right half inside
    ASSERT_TRUE(cv::imwrite(Path("mask.png"), mask));
    ASSERT_EQ(Run({"-o", "all", "--picture", "none", "dis", "cells.tif"}), 0) << err;
    const std::vector<cv::Mat> all = ReadPages(Path("all/cells_DIS-preset1_X.tif"));
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        cv::Mat inside;
    };
    cv::Mat bright(height, width, CV_8UC1, cv::Scalar(255));
    bright(cv::Rect(0, 24, width, 8)).setTo(0);
    const Case cases[] = {
        {"mask", {"--mask", "mask.png"}, mask},
        {"threshold", {"--min-intensity", "10"}, bright},
        {"both", {"--mask", "mask.png", "--min-intensity", "10"}, mask & bright},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> arguments = {"-o", "m", "--picture", "wheel,arrows"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        arguments.insert(arguments.end(), {"dis", "cells.tif"});
        ASSERT_EQ(Run(arguments), 0) << err;
        const std::vector<cv::Mat> masked = ReadPages(Path("m/cells_DIS-preset1_X.tif"));
        ASSERT_EQ(masked.size(), all.size());
        double sum = 0.0;
        int count = 0;
        for (int row = 0; row < height; ++row) {
            for (int column = 0; column < width; ++column) {
                const float value = masked[0].at<float>(row, column);
                if (c.inside.at<uint8_t>(row, column) == 0) {
                    EXPECT_TRUE(std::isnan(value)) << row << ", " << column;
                } else {
                    EXPECT_EQ(value, all[0].at<float>(row, column)) << row << ", " << column;
                    sum += value;
                    ++count;
                }
            }
        }
        EXPECT_NEAR(FirstPairRow(out)[0], sum / count, 1e-3 * std::abs(sum / count) + 1e-6) << out;
        char share[64];
        std::snprintf(share, sizeof share, "masked: %.3g%% of the pixels left out",
                      100.0 * (1.0 - cv::countNonZero(c.inside) / double(width * height)));
        EXPECT_NE(out.find(share), std::string::npos) << out;
        // The colour wheel shows masked pixels as its background, not as motion.
        EXPECT_FALSE(cv::imread(Path("m/cells_DIS-preset1_flow.png")).empty());
    }
}

// --each runs every input as a stack of its own; one bad input is reported, the others still run, and
// the exit status says so. (Broken by stopping at the first failure: good2's results are missing.)
TEST_F(MicroscopyRunTest, EachRunsEveryStackAndReportsTheOneThatFails)
{
    WriteStack(Path("good1.tif"), TextureFrames(32, 24, 3, 1.0), "");
    std::ofstream(Path("bad.tif")) << "not a TIFF at all";
    WriteStack(Path("good2.tif"), TextureFrames(32, 24, 4, 1.0), "");
    EXPECT_EQ(Run({"-o", "out", "--each", "--picture", "none", "dis", "good1.tif", "bad.tif", "good2.tif"}),
              3)
        << err;
    EXPECT_TRUE(std::filesystem::exists(Path("out/good1_DIS-preset1_X.tif")));
    EXPECT_TRUE(std::filesystem::exists(Path("out/good2_DIS-preset1_X.tif")));
    EXPECT_EQ(ReadPages(Path("out/good2_DIS-preset1_X.tif")).size(), 3u);  // its own stack, not good1's
    EXPECT_NE(out.find("[1/3] good1.tif: done"), std::string::npos) << out;
    EXPECT_NE(out.find("[2/3] bad.tif: failed, exit status 3"), std::string::npos) << out;
    EXPECT_NE(out.find("[3/3] good2.tif: done"), std::string::npos) << out;
    EXPECT_NE(out.find("2 of 3 stacks done, 1 failed"), std::string::npos) << out;
    EXPECT_NE(err.find("error: bad.tif: "), std::string::npos) << err;
    // Without --each, two files are one stack of frame files; with it, names that would clash are refused.
    std::filesystem::create_directories(Path("b"));
    std::filesystem::copy_file(Path("good1.tif"), Path("b/good1.tif"));
    EXPECT_EQ(Run({"-o", "out2", "--each", "dis", "good1.tif", "b/good1.tif"}), 2) << err;
    EXPECT_NE(err.find("same names"), std::string::npos) << err;
}

// Standard error that is not a terminal (here a file, as a pipe or a cluster log) gets plain progress
// lines, the last at the end of the run. (Broken by drawing progress on terminals only: none is written.)
TEST_F(MicroscopyRunTest, ProgressIsPlainLinesWhenStandardErrorIsNoTerminal)
{
    WriteStack(Path("cells.tif"), TextureFrames(32, 24, 5, 1.0), "");
    ASSERT_EQ(Run({"-o", "out", "--picture", "none", "-c", "DrevlinDIS stack", "-c",
                   "DrevlinDIS /PRST=0 stack", "cells.tif"}),
              0)
        << err;
    EXPECT_NE(err.find("drevlin-flow: cells: 8/8 pairs (100%), 0:"), std::string::npos) << err;
    EXPECT_NE(err.find(" elapsed, 0:00 left\n"), std::string::npos) << err;
    EXPECT_EQ(err.find('\r'), std::string::npos) << "no bar: " << err;
    ASSERT_EQ(Run({"-o", "out", "-q", "--picture", "none", "dis", "cells.tif"}), 0);
    EXPECT_EQ(err, "");
}

// The legend of two runs' arrow pictures is the same with --picture-max whatever moved, and differs
// without it. (Broken by scaling arrows from the longest one whatever --picture-max says.)
TEST_F(MicroscopyRunTest, ArrowPicturesOfTwoRunsCompareUnderPictureMax)
{
    WriteStack(Path("slow.tif"), TextureFrames(64, 48, 3, 1.0), "");
    WriteStack(Path("fast.tif"), TextureFrames(64, 48, 3, 3.0), "");
    auto scaleLine = [this](const std::vector<std::string>& extra, const std::string& stem) {
        std::vector<std::string> arguments = {"-o", "p", "--picture", "arrows"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        arguments.insert(arguments.end(), {"dis", "--pixels", stem + ".tif"});
        EXPECT_EQ(Run(arguments), 0) << err;
        const cv::Mat picture = cv::imread(Path("p/" + stem + "_DIS-preset1-px_arrows.png"));
        EXPECT_FALSE(picture.empty());
        // The legend's scale line ("= 1.5 px") lies 120 to 150 pixels from the top of its column.
        return cv::Mat(picture(cv::Rect(picture.cols - 230, 120, 230, 30)).clone());
    };
    const cv::Mat fixedSlow = scaleLine({"--picture-max", "4"}, "slow");
    const cv::Mat fixedFast = scaleLine({"--picture-max", "4"}, "fast");
    EXPECT_EQ(cv::norm(fixedSlow, fixedFast, cv::NORM_INF), 0.0);
    const cv::Mat freeSlow = scaleLine({}, "slow");
    const cv::Mat freeFast = scaleLine({}, "fast");
    EXPECT_GT(cv::norm(freeSlow, freeFast, cv::NORM_INF), 0.0);
}

}  // namespace
