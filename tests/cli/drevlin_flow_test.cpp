// Tests of drevlin-flow as a user runs it: the real program, in a scratch folder, on stacks made here.
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>
#include <opencv2/videoio.hpp>

#include "cli/fields/derived_fields.h"
#include "cli_test_support.h"

namespace {

// Everything a test needs from one run of the program: how it ended and what it printed.
struct RunResult {
    int status = -1;  // the exit status, or -1 if the program did not exit normally
    std::string out;
    std::string err;
};

// Single-quotes text for the shell, turning each embedded ' into '\'' (close, escaped quote,
// reopen), so it's becomes 'it'\''s' and no character is interpreted.
std::string ShellQuoted(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

std::string ReadText(const std::string& path)
{
    // Binary mode keeps bytes exact for whole-file comparisons; a missing file reads as an empty
    // string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Standard error without the progress lines a run writes when it is not a terminal.
std::string WithoutProgressLines(const std::string& text)
{
    std::string kept;
    std::istringstream lines(text);
    // getline drops each newline, so every kept line gets one back, even a last line that had
    // none.
    for (std::string line; std::getline(lines, line);) {
        // A line is dropped only when it holds both markers, so an error line that mentions pairs
        // alone still shows.
        if (line.find(" pairs (") == std::string::npos || line.find(" elapsed, ") == std::string::npos)
            kept += line + "\n";
    }
    return kept;
}

// Frames of a smooth random texture; frame k is the texture moved k * shiftX pixels right, k * shiftY down.
std::vector<cv::Mat> MovingTexture(int width, int height, int frames, double shiftX, double shiftY)
{
    // A fixed seed gives the same texture on every call, so stacks written separately for
    // different runs can be compared byte for byte.
    cv::RNG random(11);
    // 20 spare pixels on each side keep frames covered by texture for shifts of up to 20 pixels.
    cv::Mat noise(height + 40, width + 40, CV_32F);
    random.fill(noise, cv::RNG::UNIFORM, 0, 255);
    // Blurring with sigma 2 leaves smooth gradients that flow methods can follow; normalising then
    // stretches the narrowed range back to 0..255.
    cv::GaussianBlur(noise, noise, cv::Size(0, 0), 2.0);
    cv::normalize(noise, noise, 0, 255, cv::NORM_MINMAX);
    std::vector<cv::Mat> result;
    for (int k = 0; k < frames; ++k) {
        // warpAffine maps noise point (u, v) to (u + k * shiftX - 20, v + k * shiftY - 20): frame
        // 0 is the crop starting at (20, 20), and in frame 2 with shiftX 1, noise column 20 lands
        // at column 2.
        const cv::Mat move = (cv::Mat_<double>(2, 3) << 1, 0, k * shiftX - 20, 0, 1, k * shiftY - 20);
        cv::Mat moved;
        cv::Mat frame;
        cv::warpAffine(noise, moved, move, cv::Size(width, height), cv::INTER_LINEAR);
        // convertTo rounds and saturates to 8 bits.
        moved.convertTo(frame, CV_8U);
        result.push_back(frame);
    }
    return result;
}

std::vector<std::vector<uint8_t>> FrameBytes(const std::vector<cv::Mat>& frames)
{
    std::vector<std::vector<uint8_t>> pages;
    // datastart to dataend covers the whole image only for continuous matrices, which these
    // converted frames are; each frame becomes one row-major page.
    for (const cv::Mat& frame : frames) pages.emplace_back(frame.datastart, frame.dataend);
    return pages;
}

// An 8-bit ImageJ stack calibrated at 0.5 µm per pixel, the way Fiji saves one.
// `timing` adds description lines, e.g. a frame interval.
void WriteCalibratedStack(const std::string& path, const std::vector<cv::Mat>& frames,
                          const std::string& timing = "")
{
    // ImageJ-style description lines: images and slices both equal the frame count, and `timing`
    // goes just before the closing loop line.
    TestTiffLayout layout;
    layout.description = "ImageJ=1.54f\nimages=" + std::to_string(frames.size()) +
                         "\nslices=" + std::to_string(frames.size()) + "\nunit=micron\n" + timing +
                         "loop=false\n";
    layout.withResolution = true;
    // 2 pixels per unit is 0.5 µm per pixel; the unit itself comes from the description's unit
    // line, since resolutionUnit stays at none.
    layout.xResolution = 2.0f;
    layout.yResolution = 2.0f;
    layout.rowsPerStrip = 8;
    // Every page takes the first frame's size.
    const std::vector<std::pair<uint32_t, uint32_t>> sizes(
        frames.size(), {static_cast<uint32_t>(frames[0].cols), static_cast<uint32_t>(frames[0].rows)});
    WriteTestTiff(path, FrameBytes(frames), sizes, layout);
}

// Farnebäck with OpenCV's defaults straight from OpenCV, each component times `scale` (a power of two, so
// exact).
void ReferenceFarneback(const std::vector<cv::Mat>& frames, float scale, std::vector<float>* x,
                        std::vector<float>* y)
{
    // Preallocated at the frames' size; with flags 0, its contents are not used as a starting
    // guess.
    cv::Mat flow(frames[0].rows, frames[0].cols, CV_32FC2);
    // n frames give n - 1 pairs, appended one after another in row-major order, the same order
    // ReadFloatStack returns.
    for (size_t k = 0; k + 1 < frames.size(); ++k) {
        cv::calcOpticalFlowFarneback(frames[k], frames[k + 1], flow, 0.5, 3, 15, 3, 5, 1.2, 0);
        for (auto it = flow.begin<cv::Vec2f>(); it != flow.end<cv::Vec2f>(); ++it) {
            x->push_back((*it)[0] * scale);
            y->push_back((*it)[1] * scale);
        }
    }
}

// What a float stack written by the program holds, as libtiff reads it.
struct FloatStack {
    uint32_t width = 0;
    uint32_t height = 0;
    int pages = 0;
    float xResolution = 0.0f;
    std::string description;
    std::vector<float> values;
};

// ASSERTs fail the test if the file cannot be opened or a page is not 32-bit float; pages read
// before the failure stay in `stack`.
void ReadFloatStack(const std::string& path, FloatStack* stack)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tiff, nullptr) << path;
    // Width, height, resolution and description are read once, from the first page; every page is
    // read as having that size.
    stack->pages = TIFFNumberOfDirectories(tiff);
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &stack->width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &stack->height);
    TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &stack->xResolution);
    const char* description = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_IMAGEDESCRIPTION, &description) && description != nullptr) {
        stack->description = description;
    }
    for (int page = 0; page < stack->pages; ++page) {
        // Each page is read a row at a time and appended to `values`, so pages follow one another.
        ASSERT_TRUE(TIFFSetDirectory(tiff, static_cast<tdir_t>(page)));
        uint16_t bits = 0;
        uint16_t format = 0;
        TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
        TIFFGetField(tiff, TIFFTAG_SAMPLEFORMAT, &format);
        ASSERT_EQ(bits, 32);
        ASSERT_EQ(format, SAMPLEFORMAT_IEEEFP);
        std::vector<float> row(stack->width);
        for (uint32_t r = 0; r < stack->height; ++r) {
            // TIFFReadScanline returns 1 on success; each row is `width` single-sample floats.
            ASSERT_EQ(TIFFReadScanline(tiff, row.data(), r, 0), 1);
            stack->values.insert(stack->values.end(), row.begin(), row.end());
        }
    }
    TIFFClose(tiff);
}

// Index of the first value whose bits differ, or -1 when both are the same bit for bit.
long FirstBitDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    // Different lengths count as a difference at index 0.
    if (a.size() != b.size()) return 0;
    for (size_t i = 0; i < a.size(); ++i) {
        // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison): comparing bits, not values, on purpose
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0) return static_cast<long>(i);
    }
    return -1;
}

// The scratch-folder fixture, plus helpers that run the program there and list what it wrote.
class DrevlinFlowTest : public ScratchFolder {
protected:
    // Run the program in the scratch folder with these arguments, as a shell would.
    RunResult Run(const std::vector<std::string>& arguments)
    {
        // Starting in the scratch folder puts relative inputs and the default output folder there;
        // DREVLIN_FLOW_PATH names the program to run.
        std::string command = "cd " + ShellQuoted(folder) + " && " + ShellQuoted(DREVLIN_FLOW_PATH);
        for (const std::string& argument : arguments) command += " " + ShellQuoted(argument);
        // Both streams go to hidden files in the scratch folder, which are read and then deleted
        // below.
        command += " >" + ShellQuoted(folder + "/.stdout") + " 2>" + ShellQuoted(folder + "/.stderr");
        // NOLINTNEXTLINE(cert-env33-c): running the program through a shell, as a user does, is the point
        const int raw = std::system(command.c_str());
        RunResult result;
        // system returns -1 when no shell could start, and a run ended by a signal also gives -1;
        // otherwise the status is the shell's, which is the program's because it runs last.
        result.status = raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        result.out = ReadText(folder + "/.stdout");
        result.err = ReadText(folder + "/.stderr");
        // Deleting the captures keeps a later run from reading stale output.
        std::remove((folder + "/.stdout").c_str());
        std::remove((folder + "/.stderr").c_str());
        return result;
    }

    // Every file below `sub`, hidden ones included; empty when the folder does not exist.
    std::vector<std::string> FilesIn(const std::string& sub) const
    {
        std::vector<std::string> names;
        std::error_code error;
        // The error_code overload gives no entries, instead of throwing, when the folder is
        // missing; entries of subfolders, and the subfolders' own names, are listed by file name
        // alone.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(Path(sub), error)) {
            // The folder lock is how runs take turns, not a result.
            if (entry.path().filename() != ".drevlin.lock") names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(DrevlinFlowTest, CalibratedStackComesBackAsCalibratedFloatStacks)
{
    // 0.5 µm per pixel, moving one pixel to the right per frame.
    const std::vector<cv::Mat> frames = MovingTexture(64, 48, 4, 1.0, 0.0);
    WriteCalibratedStack(Path("cells.tif"), frames);
    struct Case {
        const char* command;
        float scale;            // values per pixel of motion
        const char* valueUnit;  // as the description spells it
        const char* files;      // the name the results start with
    };
    // At 0.5 µm per pixel, one pixel of motion is 0.5 µm; /PXL keeps pixels, so its scale is 1.
    const Case cases[] = {
        {"DrevlinFarneback stack", 0.5f, "vunit=micron\n", "out/cells_Farneback"},
        {"DrevlinFarneback /PXL stack", 1.0f, "vunit=px\n", "out/cells_Farneback-px"},
    };
    std::vector<float> pixelX;
    std::vector<float> pixelY;
    ReferenceFarneback(frames, 1.0f, &pixelX, &pixelY);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // -o names the output folder; the second case's files differ from the first's by the -px
        // suffix.
        const RunResult run = Run({"-o", "out", c.command, "cells.tif"});
        ASSERT_EQ(run.status, 0) << run.err;
        // Apart from progress lines, nothing may reach standard error on success.
        EXPECT_EQ(WithoutProgressLines(run.err), "");
        std::vector<float> expected[2];
        // Scaling by 0.5 or 1 is exact, so the program's output must equal OpenCV's own result bit
        // for bit.
        ReferenceFarneback(frames, c.scale, &expected[0], &expected[1]);
        const std::string files[2] = {std::string(c.files) + "_X.tif", std::string(c.files) + "_Y.tif"};
        for (int component = 0; component < 2; ++component) {
            SCOPED_TRACE(files[component]);
            FloatStack stack;
            ReadFloatStack(Path(files[component]), &stack);
            EXPECT_EQ(stack.width, 64u);
            EXPECT_EQ(stack.height, 48u);
            // 4 frames give 3 pairs, one page each.
            EXPECT_EQ(stack.pages, 3);
            // The pixel size stays 0.5 µm whatever the values' unit.
            EXPECT_FLOAT_EQ(stack.xResolution, 2.0f);
            EXPECT_NE(stack.description.find("unit=micron\n"), std::string::npos) << stack.description;
            EXPECT_NE(stack.description.find(c.valueUnit), std::string::npos) << stack.description;
            EXPECT_EQ(FirstBitDifference(stack.values, expected[component]), -1);
        }
        // The motion itself: about one pixel, 0.5 µm, to the right in the middle of the frame.
        FloatStack x;
        ReadFloatStack(Path(files[0]), &x);
        // Index 24 * 64 + 32 is row 24, column 32 of the first pair's X; with scale 0.5, the value
        // must lie within 0.5 ± 0.075.
        EXPECT_NEAR(x.values[static_cast<size_t>(24 * 64 + 32)], c.scale, 0.15 * c.scale);
        // The summary names the values' unit: the calibrated one for scale 0.5, px otherwise.
        EXPECT_NE(run.out.find("values in " + std::string(c.scale == 0.5f ? "\xC2\xB5m" : "px")),
                  std::string::npos)
            << run.out;
    }
}

TEST_F(DrevlinFlowTest, ResultsAreTimeSeriesWithTheInputsFrameInterval)
{
    struct Case {
        const char* what;
        int frames;
        const char* timing;       // the input's description lines
        const char* description;  // what the results' description must hold
    };
    const Case cases[] = {
        {"time-lapse", 4, "finterval=0.25\ntunit=min\n",
         "images=3\nframes=3\nhyperstack=true\nunit=micron\nfinterval=0.25\ntunit=min\n"},
        {"no frame interval", 4, "", "images=3\nframes=3\nhyperstack=true\nunit=micron\nvunit"},
        {"one pair stays a stack of one", 2, "finterval=2\n",
         "images=1\nframes=1\nhyperstack=true\nunit=micron\nfinterval=2\ntunit=sec\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteCalibratedStack(Path("cells.tif"), MovingTexture(32, 24, c.frames, 1.0, 0.0), c.timing);
        // --picture none leaves only the two stacks and a manifest; plain "dis" runs DIS with its
        // defaults, labelled DIS-preset1.
        const RunResult run = Run({"-o", "out", "--picture", "none", "dis", "cells.tif"});
        ASSERT_EQ(run.status, 0) << run.err;
        for (const char* file : {"out/cells_DIS-preset1_X.tif", "out/cells_DIS-preset1_Y.tif"}) {
            FloatStack stack;
            ReadFloatStack(Path(file), &stack);
            // One page per consecutive pair: frames - 1.
            EXPECT_EQ(stack.pages, c.frames - 1);
            // rfind at position 0 checks that the description starts with "ImageJ=".
            EXPECT_EQ(stack.description.rfind("ImageJ=", 0), 0u);
            // The input's slices come back as frames of a hyperstack; with no interval, vunit
            // follows the unit line directly, and a bare finterval gets tunit=sec.
            EXPECT_NE(stack.description.find(c.description), std::string::npos) << stack.description;
            // The count is stated only as frames.
            EXPECT_EQ(stack.description.find("slices="), std::string::npos) << stack.description;
        }
    }
}

TEST_F(DrevlinFlowTest, DerivedFieldsLieBesideXAndYInTheirUnits)
{
    // The sample moves 0.75 px right and 0.4 px up per frame at 0.5 µm per pixel.
    const RunResult run = Run({"--derive", "curl,speed,angle,divergence", "--chunk", "3", "--npy",
                               "--picture", "none", "farneback"});
    ASSERT_EQ(run.status, 0) << run.err;
    FloatStack x;
    FloatStack y;
    // With no input named, the run uses the built-in sample and writes under its name to the
    // default drevlin-out folder.
    ReadFloatStack(Path("drevlin-out/sample_Farneback_X.tif"), &x);
    ReadFloatStack(Path("drevlin-out/sample_Farneback_Y.tif"), &y);
    struct Case {
        int32_t field;
        const char* file;
        const char* unit;  // the description's vunit line, "" for none
        double middle;     // the value expected in the middle of the frame
        double tolerance;
    };
    // Speed in µm is hypot(0.75 * 0.5, 0.4 * 0.5) = hypot(0.375, 0.2) ≈ 0.425; the angle counts up
    // the screen as positive, atan2(0.4, 0.75) ≈ 28.1°; a uniform translation has no divergence or
    // curl.
    const Case cases[] = {
        {DERIVED_SPEED, "speed", "vunit=micron\n", std::hypot(0.375, 0.2), 0.01},
        {DERIVED_ANGLE, "angle", "vunit=degree\n", std::atan2(0.4, 0.75) * 180 / M_PI, 1.0},
        {DERIVED_DIVERGENCE, "divergence", "", 0.0, 0.01},
        {DERIVED_CURL, "curl", "", 0.0, 0.01},
    };
    // 320 x 240 pixels at 0.5 µm in both directions: the geometry the program must have used for
    // its pages.
    const DerivedGeometry geometry{320, 240, 0.5, 0.5};
    // One page is 76,800 floats.
    const size_t layer = 320u * 240u;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        FloatStack stack;
        ReadFloatStack(Path(std::string("drevlin-out/sample_Farneback_") + c.file + ".tif"), &stack);
        ASSERT_EQ(stack.pages, 7);
        EXPECT_NE(stack.description.find("frames=7\n"), std::string::npos);
        // Divergence and curl carry no unit, so their descriptions must have no vunit line at all.
        if (*c.unit != '\0') {
            EXPECT_NE(stack.description.find(c.unit), std::string::npos) << stack.description;
        } else {
            EXPECT_EQ(stack.description.find("vunit="), std::string::npos) << stack.description;
        }
        // Each page is the field of that pair's X and Y, bit for bit, whatever the chunks.
        std::vector<float> expected(x.values.size());
        std::string message;
        // Expected pages are built from the X and Y stacks read above, each at offset page *
        // layer, so only the derivation itself is compared.
        for (size_t page = 0; page < 7; ++page) {
            ASSERT_EQ(ComputeDerivedField(c.field, x.values.data() + page * layer,
                                          y.values.data() + page * layer, geometry,
                                          expected.data() + page * layer, &message),
                      0);
        }
        EXPECT_EQ(FirstBitDifference(stack.values, expected), -1);
        // Page 3, row 120, column 160: the middle of the fourth pair's field.
        EXPECT_NEAR(stack.values[3 * layer + 120 * 320 + 160], c.middle, c.tolerance);
        // Each .npy holds at least 7 * 76,800 * 4 = 2,150,400 bytes of floats, plus its header.
        EXPECT_GE(ReadText(Path(std::string("drevlin-out/sample_Farneback_") + c.file + ".npy")).size(),
                  7 * layer * 4);
    }
}

// An MJPG .avi of the frames at `fps`, in colour as videos are; false if this OpenCV cannot write one.
bool WriteTestVideo(const std::string& path, const std::vector<cv::Mat>& frames, double fps)
{
    // FFmpeg backend, MJPG codec, colour frames; if this OpenCV cannot write such a file, the
    // writer does not open and the function returns false.
    cv::VideoWriter writer(path, cv::CAP_FFMPEG, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), fps,
                           frames[0].size(), true);
    if (!writer.isOpened()) return false;
    for (const cv::Mat& frame : frames) {
        cv::Mat colour;
        // A colour writer takes three channels, so each gray frame is copied into all three.
        cv::cvtColor(frame, colour, cv::COLOR_GRAY2BGR);
        writer.write(colour);
    }
    return true;
}

double Mean(const std::vector<float>& values, size_t first, size_t count)
{
    double sum = 0.0;
    // Averages values[first] through values[first + count - 1].
    for (size_t i = first; i < first + count; ++i) sum += values[i];
    return sum / static_cast<double>(count);
}

TEST_F(DrevlinFlowTest, VideoFramesGiveTheirKnownMotionAndTheFrameRateAsTimeStep)
{
    // One pixel to the right per frame, at 20 frames per second.
    ASSERT_TRUE(WriteTestVideo(Path("move.avi"), MovingTexture(64, 48, 7, 1.0, 0.0), 20.0));
    struct Case {
        std::vector<std::string> arguments;
        int pairs;
        double motion;  // px per pair
        const char* interval;
    };
    // 7 frames at 20 fps give 6 pairs, 0.05 s apart; 1:5:2 keeps frames 1, 3 and 5, giving two
    // pairs of 2 px motion, 0.1 s apart.
    const Case cases[] = {
        {{"-o", "whole"}, 6, 1.0, "finterval=0.05\n"},
        {{"-o", "chunked", "--chunk", "3"}, 6, 1.0, "finterval=0.05\n"},
        {{"-o", "range", "--frames", "1:5:2"}, 2, 2.0, "finterval=0.1\n"},
    };
    // A range is part of the names: "move_f1-5s2_…".
    const auto stem = [](const Case& c) {
        const bool ranged =
            std::find(c.arguments.begin(), c.arguments.end(), "--frames") != c.arguments.end();
        return ranged ? std::string("move_f1-5s2") : std::string("move");
    };
    for (const Case& c : cases) {
        // arguments[1] is the -o folder, which also tells the cases apart.
        SCOPED_TRACE(c.arguments[1]);
        std::vector<std::string> arguments = c.arguments;
        // Program options come first, then the plain command, --pixels and the video.
        arguments.insert(arguments.end(), {"farneback", "--pixels", "move.avi"});
        const RunResult run = Run(arguments);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(WithoutProgressLines(run.err), "");
        // The video is colour, so the summary says how it was turned into gray.
        EXPECT_NE(run.out.find("colour taken as luma"), std::string::npos) << run.out;
        FloatStack x;
        FloatStack y;
        // Each case reads from its own -o folder, with the range's stem where one was given.
        ReadFloatStack(Path(c.arguments[1] + "/" + stem(c) + "_Farneback-px_X.tif"), &x);
        ReadFloatStack(Path(c.arguments[1] + "/" + stem(c) + "_Farneback-px_Y.tif"), &y);
        ASSERT_EQ(x.pages, c.pairs);
        EXPECT_NE(x.description.find(c.interval), std::string::npos) << x.description;
        EXPECT_NE(x.description.find("tunit=sec\n"), std::string::npos) << x.description;
        // Away from the borders, where content enters the view, every pair shows the motion.
        for (int pair = 0; pair < c.pairs; ++pair) {
            for (int row = 12; row < 36; ++row) {
                // Rows 12 to 35 and columns 12 to 51 of each 64 x 48 pair; pair 1, row 12 starts
                // at (48 + 12) * 64 + 12 = 3852.
                const size_t start = static_cast<size_t>(pair * 48 + row) * 64 + 12;
                // MJPG is lossy, so row means are compared within 10%, not single pixels.
                EXPECT_NEAR(Mean(x.values, start, 40), c.motion, 0.1 * c.motion)
                    << "pair " << pair << " row " << row;
                EXPECT_NEAR(Mean(y.values, start, 40), 0.0, 0.1) << "pair " << pair << " row " << row;
            }
        }
    }
    // Chunks change nothing: every pair is computed on its own.
    EXPECT_TRUE(ReadText(Path("whole/move_Farneback-px_X.tif")) ==
                ReadText(Path("chunked/move_Farneback-px_X.tif")));
}

TEST_F(DrevlinFlowTest, TruncatedOrUnusableVideosAreRefused)
{
    ASSERT_TRUE(WriteTestVideo(Path("cut.avi"), MovingTexture(64, 48, 12, 1.0, 0.0), 10.0));
    // Cut off the last part of the file: the header still announces 12 frames.
    std::filesystem::resize_file(Path("cut.avi"), std::filesystem::file_size(Path("cut.avi")) * 6 / 10);
    // A text file with a video's extension, to be refused when it is opened.
    std::ofstream(Path("notes.mp4")) << "not a video\n";
    ASSERT_TRUE(WriteTestVideo(Path("fine.avi"), MovingTexture(32, 24, 4, 1.0, 0.0), 10.0));
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        int status;
        const char* says;
    };
    // fine.avi has frames 0 to 3, so 2:4 runs past its end and 3:3 leaves one frame; by these
    // cases, bad ranges give 2, unreadable inputs 3 and too few frames 5.
    const Case cases[] = {
        {"truncated, found after earlier chunks were written",
         {"--chunk", "3", "dis", "cut.avi"},
         3,
         "truncated"},
        {"not a video", {"dis", "notes.mp4"}, 3, "cannot be opened as a video"},
        {"missing", {"dis", "gone.mkv"}, 3, "gone.mkv"},
        {"range past the end", {"--frames", "2:4", "dis", "fine.avi"}, 2, "frames 0 to 3"},
        {"range of one frame", {"--frames", "3:3", "dis", "fine.avi"}, 5, "at least two"},
        {"malformed range", {"--frames", "2", "dis", "fine.avi"}, 2, "FIRST:LAST"},
        {"range of a frame folder", {"--frames", "0:1", "dis"}, 2, "video"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The nested "out/results" lets the check below cover the parent folder the run would
        // create.
        std::vector<std::string> arguments = {"-o", "out/results"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const RunResult run = Run(arguments);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        // The first newline must be the last character: exactly one line, ending in a newline.
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
        // Even the truncated video, which fails only after earlier chunks were written, must leave
        // no output behind.
        EXPECT_FALSE(std::filesystem::exists(Path("out")));
    }
}

TEST_F(DrevlinFlowTest, FrameRangeOfAStackIsTheStackOfThoseFrames)
{
    // 7 frames at 0.5 px and 0.5 s apart; taking every second frame from frame 1 gives 1 px and 1
    // s per pair, which picked.tif states directly.
    const std::vector<cv::Mat> frames = MovingTexture(64, 48, 7, 0.5, 0.0);
    WriteCalibratedStack(Path("all.tif"), frames, "finterval=0.5\n");
    WriteCalibratedStack(Path("picked.tif"), {frames[1], frames[3], frames[5]}, "finterval=1\n");
    // 1:6:2 stops at frame 5, the last one the step reaches, as the summary's "1 to 5" shows; the
    // file names keep the bounds as typed, f1-6s2.
    const RunResult range =
        Run({"-o", "range", "--chunk", "2", "--frames", "1:6:2", "--picture", "none", "dis", "all.tif"});
    ASSERT_EQ(range.status, 0) << range.err;
    EXPECT_NE(range.out.find("frames 1 to 5 every 2"), std::string::npos) << range.out;
    const RunResult picked = Run({"-o", "picked", "--picture", "none", "dis", "picked.tif"});
    ASSERT_EQ(picked.status, 0) << picked.err;
    // Same frames, same frame interval: the same bytes.
    for (const char* part : {"_DIS-preset1_X.tif", "_DIS-preset1_Y.tif"}) {
        const std::string bytes = ReadText(Path(std::string("range/all_f1-6s2") + part));
        ASSERT_FALSE(bytes.empty());
        // Equal bytes need equal descriptions too, so the range's frame interval must come out as
        // 1.
        EXPECT_TRUE(bytes == ReadText(Path(std::string("picked/picked") + part))) << part;
    }
    const RunResult past = Run({"-o", "past", "--frames", "2:7", "dis", "all.tif"});
    EXPECT_EQ(past.status, 2);
    // Frames run 0 to 6, so a last frame of 7 is refused with status 2, and the valid span is
    // named.
    EXPECT_NE(past.err.find("frames 0 to 6"), std::string::npos) << past.err;
}

TEST_F(DrevlinFlowTest, ChunkedRunsAndThreadCountsGiveTheSameFilesAsOneInvocation)
{
    // Small frames on purpose: OpenCV 4.6's DIS object changes its own scales for them, and a
    // reused object would carry one pair over into the next.
    WriteCalibratedStack(Path("stack.tif"), MovingTexture(45, 31, 8, 0.6, -0.3));
    // A chunk larger than the 8 frames means one invocation per command, and one thread gives the
    // reference files.
    const RunResult whole = Run({"-o", "whole", "--npy", "--chunk", "1000", "--threads", "1", "-c",
                                 "DrevlinFarneback /W=9 stack", "-c", "DrevlinDIS s2", "stack.tif"});
    ASSERT_EQ(whole.status, 0) << whole.err;
    EXPECT_NE(whole.out.find("pairs computed on 1 thread\n"), std::string::npos) << whole.out;
    // Chunks of 3 frames: 0-2, 2-4, 4-6, 6-7, each one invocation per command.
    const RunResult chunked = Run({"-o", "chunked", "--npy", "--chunk", "3", "--threads", "3", "-c",
                                   "DrevlinFarneback /W=9 stack", "-c", "DrevlinDIS s2", "stack.tif"});
    ASSERT_EQ(chunked.status, 0) << chunked.err;
    EXPECT_NE(chunked.out.find("4 invocations"), std::string::npos) << chunked.out;
    // Three workers, or one per core on a machine with fewer.
    const int workers = std::min(3, cv::getNumberOfCPUs());
    EXPECT_NE(chunked.out.find("pairs computed on " + std::to_string(workers) +
                               (workers == 1 ? " thread\n" : " threads\n")),
              std::string::npos)
        << chunked.out;
    // Every pair is computed on its own, so neither chunks nor threads change anything.
    for (const char* name :
         {"stack_Farneback-W9_X.tif", "stack_Farneback-W9_Y.tif", "stack_Farneback-W9_X.npy",
          "stack_Farneback-W9_Y.npy", "stack_DIS-preset1_X.tif", "stack_DIS-preset1_Y.tif"}) {
        SCOPED_TRACE(name);
        const std::string bytes = ReadText(Path(std::string("whole/") + name));
        // Each file must exceed 7 pairs of 45 x 31 floats, 39,060 bytes, so an empty or short file
        // cannot pass as equal.
        ASSERT_GT(bytes.size(), 7u * 45 * 31 * 4);
        EXPECT_TRUE(bytes == ReadText(Path(std::string("chunked/") + name)));
    }
}

TEST_F(DrevlinFlowTest, SampleRunPrintsASmallEndpointErrorAndWritesEveryFile)
{
    // No input is named, so both commands run on the built-in sample and their files lie side by
    // side in drevlin-out.
    const RunResult run =
        Run({"--npy", "-c", "DrevlinFarneback stack", "-c", "DrevlinDIS /PRST=2 /PXL stack"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("built-in sample: 320 x 240 pixels, 8 frames"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("settings: preset 2; values in px (/PXL)"), std::string::npos) << run.out;
    // Each command reports its endpoint error in pixels; both are well below a tenth of a pixel's motion.
    size_t at = 0;
    int reports = 0;
    while ((at = run.out.find("endpoint error", at)) != std::string::npos) {
        const size_t mean = run.out.find("mean ", at);
        ASSERT_NE(mean, std::string::npos);
        // strtod reads the number just after "mean ", five characters on.
        const double error = std::strtod(run.out.c_str() + mean + 5, nullptr);
        EXPECT_GT(error, 0.0);
        EXPECT_LT(error, reports == 0 ? 0.05 * 0.5 : 0.15);  // Farnebäck in µm, DIS in pixels
        ++reports;
        // Stepping past this match makes the next find move on to the next report.
        ++at;
    }
    EXPECT_EQ(reports, 2);
    // Sorted, as FilesIn returns them; --npy adds .npy files, and the default picture is one
    // _flow.png per command.
    const std::vector<std::string> expected = {
        "sample_DIS-preset2-px_X.npy", "sample_DIS-preset2-px_X.tif",    "sample_DIS-preset2-px_Y.npy",
        "sample_DIS-preset2-px_Y.tif", "sample_DIS-preset2-px_flow.png", "sample_DIS-preset2-px_manifest.txt",
        "sample_Farneback_X.npy",      "sample_Farneback_X.tif",         "sample_Farneback_Y.npy",
        "sample_Farneback_Y.tif",      "sample_Farneback_flow.png",      "sample_Farneback_manifest.txt"};
    EXPECT_EQ(FilesIn("drevlin-out"), expected);
    const cv::Mat picture = cv::imread(Path("drevlin-out/sample_Farneback_flow.png"));
    EXPECT_FALSE(picture.empty());
    // The .npy files hold 7 pairs of 320 x 240 floats after their header.
    EXPECT_GE(ReadText(Path("drevlin-out/sample_DIS-preset2-px_X.npy")).size(), 7u * 320 * 240 * 4);
}

TEST_F(DrevlinFlowTest, FrameFoldersConvertedFramesAndPictureChoicesRun)
{
    // Three 16-bit PNG frames in a folder; scaling by 256 puts each 8-bit value in the high byte.
    std::filesystem::create_directory(Path("frames"));
    const std::vector<cv::Mat> frames = MovingTexture(32, 24, 3, 1.0, 0.0);
    for (size_t i = 0; i < frames.size(); ++i) {
        cv::Mat wide;
        frames[i].convertTo(wide, CV_16U, 256.0);
        ASSERT_TRUE(cv::imwrite(Path("frames/f" + std::to_string(i + 1) + ".png"), wide));
    }
    // Without --convert, 16-bit frames are refused with status 4 and a pointer to that option.
    const RunResult refused = Run({"DrevlinDIS stack", "frames"});
    EXPECT_EQ(refused.status, 4);
    EXPECT_NE(refused.err.find("--convert"), std::string::npos) << refused.err;
    // --picture 1 writes only pair 1's picture; 3 frames give pairs 0 and 1. Names start with the
    // folder's name and the conversion.
    const RunResult run =
        Run({"--convert", "shift", "--picture", "1", "--chunk", "2", "DrevlinDIS stack", "frames"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("16-bit grayscale converted to 8 bits by shift"), std::string::npos) << run.out;
    EXPECT_EQ(FilesIn("drevlin-out"),
              (std::vector<std::string>{"frames_shift_DIS-preset1_X.tif", "frames_shift_DIS-preset1_Y.tif",
                                        "frames_shift_DIS-preset1_flow_pair1.png",
                                        "frames_shift_DIS-preset1_manifest.txt"}));
    // The --option=value form works like the two-word form; "all" writes one picture per pair.
    const RunResult all =
        Run({"-o", "all", "--convert=shift", "--picture=all", "DrevlinDIS stack", "frames"});
    ASSERT_EQ(all.status, 0) << all.err;
    EXPECT_EQ(FilesIn("all"),
              (std::vector<std::string>{"frames_shift_DIS-preset1_X.tif", "frames_shift_DIS-preset1_Y.tif",
                                        "frames_shift_DIS-preset1_flow_pair0.png",
                                        "frames_shift_DIS-preset1_flow_pair1.png",
                                        "frames_shift_DIS-preset1_manifest.txt"}));
    // "arrows,all" draws arrow pictures instead, again one per pair.
    const RunResult arrows = Run({"-o", "arrows", "--convert=shift", "--picture", "arrows,all",
                                  "--arrow-step", "8", "DrevlinDIS stack", "frames"});
    ASSERT_EQ(arrows.status, 0) << arrows.err;
    EXPECT_EQ(FilesIn("arrows"),
              (std::vector<std::string>{"frames_shift_DIS-preset1_X.tif", "frames_shift_DIS-preset1_Y.tif",
                                        "frames_shift_DIS-preset1_arrows_pair0.png",
                                        "frames_shift_DIS-preset1_arrows_pair1.png",
                                        "frames_shift_DIS-preset1_manifest.txt"}));
    // Two kinds without "all" give one unnumbered picture of each kind.
    const RunResult both =
        Run({"-o", "both", "--convert=shift", "--picture", "arrows,wheel", "dis", "frames"});
    ASSERT_EQ(both.status, 0) << both.err;
    EXPECT_EQ(FilesIn("both"), (std::vector<std::string>{
                                   "frames_shift_DIS-preset1_X.tif", "frames_shift_DIS-preset1_Y.tif",
                                   "frames_shift_DIS-preset1_arrows.png", "frames_shift_DIS-preset1_flow.png",
                                   "frames_shift_DIS-preset1_manifest.txt"}));
}

// A stack whose last page cannot be decoded: earlier chunks are written before the failure shows.
void WriteStackWithDamagedLastPage(const std::string& path)
{
    // 5 frames of 32 x 24, deflate-compressed, with 24 rows per strip, so each page is a single
    // strip.
    const std::vector<cv::Mat> frames = MovingTexture(32, 24, 5, 1.0, 0.0);
    TestTiffLayout layout;
    layout.compression = COMPRESSION_ADOBE_DEFLATE;
    layout.rowsPerStrip = 24;
    const std::vector<std::pair<uint32_t, uint32_t>> sizes(frames.size(), {32u, 24u});
    WriteTestTiff(path, FrameBytes(frames), sizes, layout);
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tiff, nullptr);
    // Directory 4 is the fifth page, reported as "page 5" in the matching bad-input case.
    ASSERT_TRUE(TIFFSetDirectory(tiff, 4));
    // Offset and byte count of that page's only strip; the directories stay intact, so the file
    // still opens and earlier pages decode.
    const uint64_t offset = TIFFGetStrileOffset(tiff, 0);
    const uint64_t size = TIFFGetStrileByteCount(tiff, 0);
    TIFFClose(tiff);
    // in | out opens the file without truncating it, so only the strip's bytes are overwritten.
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(offset));
    const std::string junk(static_cast<size_t>(size), '\x5a');
    file.write(junk.data(), static_cast<std::streamsize>(junk.size()));
}

TEST_F(DrevlinFlowTest, BadInputsGiveOneLineErrorsDistinctStatusesAndNoFiles)
{
    // 3 frames of 16 x 12 for the cases that need real images.
    const std::vector<cv::Mat> frames = MovingTexture(16, 12, 3, 1.0, 0.0);
    const std::vector<std::pair<uint32_t, uint32_t>> sizes(3, {16u, 12u});
    struct Case {
        const char* what;
        std::function<void()> make;
        std::vector<std::string> arguments;
        int status;
        const char* says;
    };
    // Returns a maker, not a file: when a case runs, the inner lambda writes three all-zero 16 x
    // 12 pages with the given depth, sample count and format.
    auto writeTiff = [&](const char* name, uint16_t bits, uint16_t samples, uint16_t format) {
        return [&, name, bits, samples, format] {
            TestTiffLayout layout;
            layout.bitsPerSample = bits;
            layout.samplesPerPixel = samples;
            layout.sampleFormat = format;
            layout.photometric = samples == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
            // Page size in bytes; 32-bit float gives 16 * 12 * 1 * 32 / 8 = 768.
            const size_t bytes = 16u * 12u * samples * bits / 8u;
            WriteTestTiff(Path(name), std::vector<std::vector<uint8_t>>(3, std::vector<uint8_t>(bytes, 0)),
                          sizes, layout);
        };
    };
    // Cases with an empty maker need no file; those that name no input run on the built-in sample,
    // whose 8 frames give pairs 0 to 6.
    const Case cases[] = {
        {"missing file", [] {}, {"DrevlinDIS stack", "missing.tif"}, 3, "missing.tif"},
        {"not an image",
         [&] { std::ofstream(Path("notes.tif")) << "just some text\n"; },
         {"DrevlinDIS stack", "notes.tif"},
         3,
         "notes.tif"},
        {"16-bit frames",
         writeTiff("wide.tif", 16, 1, SAMPLEFORMAT_UINT),
         {"DrevlinDIS stack", "wide.tif"},
         4,
         "--convert"},
        {"float frames",
         writeTiff("float.tif", 32, 1, SAMPLEFORMAT_IEEEFP),
         {"DrevlinDIS stack", "float.tif"},
         4,
         "--convert"},
        {"colour frames",
         writeTiff("colour.tif", 8, 3, SAMPLEFORMAT_UINT),
         {"DrevlinDIS stack", "colour.tif"},
         4,
         "--convert"},
        {"frames of different sizes",
         [&] {
             ASSERT_TRUE(cv::imwrite(Path("a.png"), frames[0]));
             // A 15 x 12 crop of the second frame makes the two frames differ in size.
             ASSERT_TRUE(cv::imwrite(Path("b.png"), frames[1](cv::Rect(0, 0, 15, 12))));
         },
         {"DrevlinDIS stack", "a.png", "b.png"},
         5,
         "15 x 12"},
        {"one frame",
         [&] {
             WriteTestTiff(Path("one.tif"), FrameBytes({frames[0]}), {{16u, 12u}}, TestTiffLayout());
         },
         {"DrevlinDIS stack", "one.tif"},
         5,
         "at least two"},
        {"unknown keyword", [] {}, {"DrevlinDIS /Q=1 stack"}, 6, "\"/Q"},
        {"bad number", [] {}, {"DrevlinFarneback /W=wide stack"}, 6, "\"wide\""},
        {"no wave named", [] {}, {"DrevlinFarneback /W=9"}, 6, "names no wave"},
        {"no such operation", [] {}, {"DrevlinFlow stack"}, 6, "DrevlinFlow"},
        {"setting the module refuses", [] {}, {"DrevlinDIS /PRST=3 stack"}, 2, "error 823: "},
        {"a later command's refused setting stops the run before the first command",
         [] {},
         {"--chunk", "2", "-c", "DrevlinFarneback stack", "-c", "DrevlinDIS /PRST=-1 stack"},
         2,
         "error 823: "},
        {"damaged page after earlier chunks were written",
         [&] { WriteStackWithDamagedLastPage(Path("damaged.tif")); },
         {"--chunk", "2", "DrevlinFarneback stack", "damaged.tif"},
         3,
         "page 5"},
        {"pair beyond the stack", [] {}, {"--picture", "7", "DrevlinDIS stack"}, 2, "pairs 0 to 6"},
        {"unknown option", [] {}, {"--fast", "DrevlinDIS stack"}, 2, "--fast"},
        {"unknown conversion", [] {}, {"--convert", "gamma", "DrevlinDIS stack"}, 2, "gamma"},
        {"no threads", [] {}, {"--threads", "0", "DrevlinDIS stack"}, 2, "--threads"},
        {"unknown picture", [] {}, {"--picture", "arrows,quiver", "dis"}, 2, "quiver"},
        {"arrow step too small", [] {}, {"--arrow-step", "1", "dis"}, 2, "--arrow-step"},
        {"unknown derived field", [] {}, {"--derive", "speed,vorticity", "dis"}, 2, "vorticity"},
        {"preset out of range", [] {}, {"dis", "--preset", "3"}, 2, "DIS preset must be 0"},
        {"half of /POLY", [] {}, {"farneback", "--poly-n", "7"}, 2, "--poly-sigma"},
        {"not a number", [] {}, {"farneback", "--winsize", "wide"}, 2, "--winsize"},
        {"module file missing", [] {}, {"--module", "nowhere.zek", "DrevlinDIS stack"}, 9, "nowhere.zek"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Makers write into the shared scratch folder under distinct names, so files from earlier
        // cases do not disturb later ones.
        c.make();
        std::vector<std::string> arguments = {"-o", "out/results"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const RunResult run = Run(arguments);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        ASSERT_FALSE(run.err.empty());
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
        // Every error starts with the program's prefix.
        EXPECT_EQ(run.err.rfind("drevlin-flow: error: ", 0), 0u) << run.err;
        // Nothing written, not even the output folder the run made.
        EXPECT_FALSE(std::filesystem::exists(Path("out"))) << ::testing::PrintToString(FilesIn("out"));
    }
}

TEST_F(DrevlinFlowTest, OutputThatCannotBeWrittenIsAnErrorAndLeavesOlderResultsAlone)
{
    // A plain file where -o needs a folder makes the output unwritable: status 8, naming the path.
    std::ofstream(Path("blocker")) << "a file where the folder should go\n";
    const RunResult blocked = Run({"-o", "blocker/out", "DrevlinDIS stack"});
    EXPECT_EQ(blocked.status, 8) << blocked.err;
    EXPECT_NE(blocked.err.find("blocker/out"), std::string::npos) << blocked.err;

    // A failing run into a folder of earlier results leaves those results as they were.
    ASSERT_EQ(Run({"-o", "kept", "DrevlinDIS stack"}).status, 0);
    const std::string before = ReadText(Path("kept/sample_DIS-preset1_X.tif"));
    // The second command's setting is refused with status 2, so the first command's earlier files
    // keep their bytes and no new file appears.
    const RunResult failed = Run({"-o", "kept", "-c", "DrevlinDIS stack", "-c", "DrevlinDIS /PRST=5 stack"});
    EXPECT_EQ(failed.status, 2) << failed.err;
    EXPECT_EQ(ReadText(Path("kept/sample_DIS-preset1_X.tif")), before);
    EXPECT_EQ(FilesIn("kept"),
              (std::vector<std::string>{"sample_DIS-preset1_X.tif", "sample_DIS-preset1_Y.tif",
                                        "sample_DIS-preset1_flow.png", "sample_DIS-preset1_manifest.txt"}));
}

TEST_F(DrevlinFlowTest, PlainCommandsRunTheirHostCommandLineByteForByte)
{
    // 3 frames moving 0.7 px right and 0.4 px up per frame.
    WriteCalibratedStack(Path("cells.tif"), MovingTexture(64, 48, 3, 0.7, -0.4));
    struct Case {
        std::vector<std::string> plain;
        const char* line;   // the host command line it stands for
        const char* label;  // the files both write
    };
    // Each plain form is paired with the host command line it stands for and with the label that
    // both runs' files carry.
    const Case cases[] = {
        {{"farneback"}, "DrevlinFarneback stack", "Farneback"},
        {{"farneback", "--pyr-scale", "0.6", "--levels", "2", "--winsize", "21", "--iterations", "4",
          "--poly-n", "7", "--poly-sigma", "1.5", "--gaussian", "--pixels"},
         "DrevlinFarneback /PS=0.6 /L=2 /W=21 /N=4 /G /POLY={7, 1.5} /PXL stack",
         "Farneback-PS0.6-L2-W21-N4-G-POLY7x1.5-px"},
        {{"dis"}, "DrevlinDIS stack", "DIS-preset1"},
        {{"dis", "--preset", "0", "--pixels"}, "DrevlinDIS /PRST=0 /PXL stack", "DIS-preset0-px"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<std::string> arguments = {"-o", "plain", "--npy"};
        arguments.insert(arguments.end(), c.plain.begin(), c.plain.end());
        arguments.push_back("cells.tif");
        const RunResult plain = Run(arguments);
        ASSERT_EQ(plain.status, 0) << plain.err;
        // The summary shows the host's form, so users learn it.
        EXPECT_NE(plain.out.find(std::string("\n") + c.line + "\n"), std::string::npos) << plain.out;
        // The same command as a host line given with -c, written into its own folder.
        const RunResult host = Run({"-o", "host", "--npy", "-c", c.line, "cells.tif"});
        ASSERT_EQ(host.status, 0) << host.err;
        // All five outputs, the picture included, must match byte for byte.
        for (const char* part : {"_X.tif", "_Y.tif", "_X.npy", "_Y.npy", "_flow.png"}) {
            const std::string name = std::string("cells_") + c.label + part;
            SCOPED_TRACE(name);
            const std::string bytes = ReadText(Path("plain/" + name));
            ASSERT_FALSE(bytes.empty());
            EXPECT_TRUE(bytes == ReadText(Path("host/" + name)));
        }
        // Clearing both folders keeps one case's files from being compared in the next.
        std::filesystem::remove_all(Path("plain"));
        std::filesystem::remove_all(Path("host"));
    }
    // The program's options may stand before or after the command's.
    const RunResult after = Run({"dis", "--preset", "2", "-o", "after", "--picture", "none", "cells.tif"});
    ASSERT_EQ(after.status, 0) << after.err;
    EXPECT_EQ(FilesIn("after"),
              (std::vector<std::string>{"cells_DIS-preset2_X.tif", "cells_DIS-preset2_Y.tif",
                                        "cells_DIS-preset2_manifest.txt"}));
}

TEST_F(DrevlinFlowTest, FileNamesSayTheMethodAndTheSettingsThatDifferFromTheDefaults)
{
    WriteCalibratedStack(Path("cells.tif"), MovingTexture(32, 24, 3, 1.0, 0.0));
    struct Case {
        const char* command;
        const char* label;
    };
    // Only settings that differ from the defaults enter the label; /L=2.7 appears as L2, /PRST=2.5
    // as preset2, and /POLY={7, 1.5} as POLY7x1.5.
    const Case cases[] = {
        {"DrevlinFarneback stack", "Farneback"},
        {"DrevlinFarneback /W=15 /L=3 stack", "Farneback"},  // the defaults, spelt out
        {"DrevlinFarneback /W=21 stack", "Farneback-W21"},
        {"DrevlinFarneback /L=2.7 /G /PXL stack", "Farneback-L2-G-px"},
        {"DrevlinFarneback /PS=0.6 /POLY={7, 1.5} stack", "Farneback-PS0.6-POLY7x1.5"},
        {"DrevlinDIS stack", "DIS-preset1"},
        {"DrevlinDIS /PRST=2.5 /PXL stack", "DIS-preset2-px"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // --picture none leaves exactly two stacks and a manifest per command.
        const RunResult run = Run({"-o", "out", "--picture", "none", c.command, "cells.tif"});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(FilesIn("out"),
                  (std::vector<std::string>{"cells_" + std::string(c.label) + "_X.tif",
                                            "cells_" + std::string(c.label) + "_Y.tif",
                                            "cells_" + std::string(c.label) + "_manifest.txt"}));
        // Removing out lets the next case's listing show only its own files.
        std::filesystem::remove_all(Path("out"));
    }
    // Two commands that would write the same files are refused before anything runs.
    const RunResult same =
        Run({"-o", "out", "-c", "DrevlinDIS stack", "-c", "DrevlinDIS /PRST=1.5 stack", "cells.tif"});
    // /PRST=1.5 reads as preset 1, the default, so both commands would write DIS-preset1 files:
    // status 6, the label named, and no output folder.
    EXPECT_EQ(same.status, 6);
    EXPECT_NE(same.err.find("DIS-preset1"), std::string::npos) << same.err;
    EXPECT_FALSE(std::filesystem::exists(Path("out")));
    // Pair numbers are padded alike in the files, the pictures' labels and the summary.
    WriteCalibratedStack(Path("long.tif"), MovingTexture(32, 24, 12, 1.0, 0.0));
    // 12 frames give pairs 0 to 10, so pair numbers are padded to two digits.
    const RunResult all = Run({"-o", "all", "--picture", "all", "DrevlinDIS stack", "long.tif"});
    ASSERT_EQ(all.status, 0) << all.err;
    EXPECT_TRUE(std::filesystem::exists(Path("all/long_DIS-preset1_flow_pair03.png")));
    EXPECT_TRUE(std::filesystem::exists(Path("all/long_DIS-preset1_flow_pair10.png")));
    // The summary lists pair 03 at the start of a line, indented by six spaces.
    EXPECT_NE(all.out.find("\n      03 "), std::string::npos) << all.out;
}

TEST_F(DrevlinFlowTest, HelpAndVersion)
{
    const RunResult help = Run({"--help"});
    EXPECT_EQ(help.status, 0);
    // rfind at 0: the help text must start with the usage line, and it must list the exit
    // statuses.
    EXPECT_EQ(help.out.rfind("Usage: drevlin-flow", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("Exit status"), std::string::npos);
    const RunResult version = Run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("drevlin-flow ", 0), 0u) << version.out;
    // Neither help nor version creates the default output folder.
    EXPECT_EQ(FilesIn("drevlin-out"), std::vector<std::string>{});
}

}  // namespace
