// Tests of stack reading: TIFF stacks, frame folders and lists, calibration, conversion, bad inputs.
#include "cli/input/stack_source.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "cli/cli_errors.h"
#include "cli/input/frame_files.h"
#include "cli_test_support.h"

namespace {

// The unit string the reader is expected to report for every micron-calibrated input here:
// ImageJ's "micron", its escaped micro sign, its Latin-1 micro sign, and the built-in sample
// stack.
const std::string MICROMETRE = "\xC2\xB5m";

using StackSourceTest = ScratchFolder;

// One (width, height) pair per page, the form WriteTestTiff takes sizes in, for a stack whose
// pages all share one size.
std::vector<std::pair<uint32_t, uint32_t>> SameSizes(size_t count, uint32_t width, uint32_t height)
{
    return std::vector<std::pair<uint32_t, uint32_t>>(count, {width, height});
}

// Joins frames back to back in the order ReadFrames fills its buffer, so a whole-stack read
// compares with a single vector.
std::vector<uint8_t> Concatenate(const std::vector<std::vector<uint8_t>>& frames)
{
    std::vector<uint8_t> all;
    for (const auto& frame : frames) {
        all.insert(all.end(), frame.begin(), frame.end());
    }
    return all;
}

// Reads every frame in one call into a buffer of one byte per pixel, since every source here is
// read as 8-bit gray. A failed read is reported through EXPECT rather than ASSERT because the
// helper returns a value; the zero-filled buffer it then returns also fails the caller's
// comparison.
std::vector<uint8_t> ReadAll(StackSource* source)
{
    // Widening the first factor makes the whole product be computed in size_t.
    const size_t bytes =
        static_cast<size_t>(source->info.width) * source->info.height * source->info.frameCount;
    std::vector<uint8_t> all(bytes);
    std::string message;
    EXPECT_EQ(ReadFrames(source, 0, source->info.frameCount, all.data(), &message), CLI_OK) << message;
    return all;
}

// Big-endian words for a hand-made TIFF.
void PutBig16(std::vector<uint8_t>* bytes, uint16_t value)
{
    // High byte first, matching the "MM" byte order written into the header.
    bytes->push_back(static_cast<uint8_t>(value >> 8));
    bytes->push_back(static_cast<uint8_t>(value & 0xFF));
}

void PutBig32(std::vector<uint8_t>* bytes, uint32_t value)
{
    // Shifts 24, 16, 8, 0: the most significant byte goes out first.
    for (int shift = 24; shift >= 0; shift -= 8) {
        bytes->push_back(static_cast<uint8_t>((value >> shift) & 0xFF));
    }
}

// ImageJ's layout for stacks beyond 4 GB, in small: one big-endian directory announcing `images` frames
// in its description, then the 16-bit frames back to back; `storedFrames` of them are really there.
void WriteContiguousImageJStack(const std::string& path, uint32_t width, uint32_t height, uint32_t images,
                                uint32_t storedFrames, std::vector<uint16_t>* values)
{
    // The description announces `images` frames whatever `storedFrames` is; only this count tells
    // the reader that frames follow the first one.
    const std::string description = "ImageJ=1.54f\nimages=" + std::to_string(images) +
                                    "\nslices=" + std::to_string(images) + "\nloop=false\n";
    const uint16_t entryCount = 10;
    // The directory starts at offset 8 and takes 2 bytes of entry count, 12 bytes per entry and a
    // 4-byte next-directory offset: 8 + 2 + 120 + 4 = 134, so the description sits right after it.
    const uint32_t descriptionOffset = 8 + 2 + 12 * entryCount + 4;
    // Pixel data follows the description and its terminating NUL. For images=3 the description is
    // 13 + 9 + 9 + 11 = 42 bytes, so the data starts at 134 + 43 = 177.
    const uint32_t dataOffset = descriptionOffset + static_cast<uint32_t>(description.size()) + 1;
    // Big-endian byte-order mark and the 16-bit magic number 42, followed by the offset of the
    // first and only directory.
    std::vector<uint8_t> bytes = {'M', 'M', 0, 42};
    PutBig32(&bytes, 8);
    PutBig16(&bytes, entryCount);
    // Tag, type, count, value, in ascending tag order as TIFF requires: width, length, 16 bits per
    // sample, no compression, min-is-black, description, strip offset, one sample, one strip of
    // `height` rows, and a byte count covering one frame only.
    const uint32_t entries[10][4] = {
        {256, 4, 1, width},      {257, 4, 1, height},
        {258, 3, 1, 16},         {259, 3, 1, 1},
        {262, 3, 1, 1},          {270, 2, static_cast<uint32_t>(description.size() + 1), descriptionOffset},
        {273, 4, 1, dataOffset}, {277, 3, 1, 1},
        {278, 4, 1, height},     {279, 4, 1, width * height * 2}};
    for (const auto& entry : entries) {
        PutBig16(&bytes, static_cast<uint16_t>(entry[0]));
        PutBig16(&bytes, static_cast<uint16_t>(entry[1]));
        PutBig32(&bytes, entry[2]);
        // A SHORT value is left-justified in the 4-byte value field, so it is written as 16 bits
        // plus two zero pad bytes; a LONG or an offset fills the field.
        if (entry[1] == 3) {
            PutBig16(&bytes, static_cast<uint16_t>(entry[3]));
            PutBig16(&bytes, 0);
        } else {
            PutBig32(&bytes, entry[3]);
        }
    }
    // A zero next-directory offset: the file holds just this one directory, however many frames
    // follow.
    PutBig32(&bytes, 0);
    bytes.insert(bytes.end(), description.begin(), description.end());
    bytes.push_back(0);
    values->clear();
    // Sample i of frame f is (f * 40 + i) * 257. For the 5 x 4 stack in the tests, frame 2 pixel 0
    // is 80 * 257 = 20560, whose high byte is 80. With at most 99 as the factor, the result stays
    // below 65536.
    for (uint32_t f = 0; f < storedFrames; ++f) {
        for (uint32_t i = 0; i < width * height; ++i) {
            const auto value = static_cast<uint16_t>((f * 40u + i) * 257u);
            values->push_back(value);
            PutBig16(&bytes, value);
        }
    }
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before the caller opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Each frame must hold width * height bytes. A failed write ends only this helper, after marking
// the test failed; the caller goes on.
void WritePngFrames(const std::string& folder, const std::vector<std::string>& names,
                    const std::vector<std::vector<uint8_t>>& frames, int width, int height)
{
    for (size_t i = 0; i < names.size(); ++i) {
        // Wraps the frame's bytes without copying them; the const_cast only satisfies the Mat
        // constructor, and imwrite reads the data.
        const cv::Mat frame(height, width, CV_8UC1, const_cast<uint8_t*>(frames[i].data()));
        ASSERT_TRUE(cv::imwrite(folder + "/" + names[i], frame));
    }
}

TEST_F(StackSourceTest, CalibrationComesFromResolutionTagsAndImageJDescription)
{
    struct CalibrationCase {
        const char* what;
        std::string description;
        bool withResolution;
        float resolution;
        uint16_t resolutionUnit;
        double step;
        std::string unit;
    };
    // The expected step is one over the resolution in the reported unit: 20000 px/cm gives 0.00005
    // cm, and 2 px/unit with ImageJ's micron gives 0.5. An ImageJ unit overrides the centimetre
    // tag unit. A 72 dpi inch tag, an absent unit, missing resolution tags or ImageJ's "pixel"
    // unit all leave the stack uncalibrated, with step 1 and an empty unit.
    const CalibrationCase cases[] = {
        {"0.5 um as plain centimetre tags", "", true, 20000.0f, RESUNIT_CENTIMETER, 0.00005, "cm"},
        {"0.5 um as ImageJ micron", "ImageJ=1.54f\nimages=3\nslices=3\nunit=micron\nloop=false\n", true, 2.0f,
         RESUNIT_NONE, 0.5, MICROMETRE},
        {"ImageJ escaped micro sign", "ImageJ=1.54f\nimages=3\nunit=\\u00B5m\n", true, 2.0f, RESUNIT_NONE,
         0.5, MICROMETRE},
        {"ImageJ Latin-1 micro sign", "ImageJ=1.43u\nimages=3\nunit=\xB5m\n", true, 2.0f, RESUNIT_NONE, 0.5,
         MICROMETRE},
        {"ImageJ unit wins over centimetre tags", "ImageJ=1.54f\nunit=micron\n", true, 2.0f,
         RESUNIT_CENTIMETER, 0.5, MICROMETRE},
        {"plain inch tags", "", true, 25400.0f, RESUNIT_INCH, 1.0 / 25400.0, "inch"},
        {"72 dpi is a drawing program's default", "", true, 72.0f, RESUNIT_INCH, 1.0, ""},
        {"no unit means aspect only", "", true, 2.0f, RESUNIT_NONE, 1.0, ""},
        {"no resolution tags", "ImageJ=1.54f\nunit=micron\n", false, 0.0f, RESUNIT_NONE, 1.0, ""},
        {"ImageJ pixel unit", "ImageJ=1.54f\nunit=pixel\n", true, 2.0f, RESUNIT_NONE, 1.0, ""},
    };
    // Three 6 x 5 frames shared by every case; each case rewrites the same file path.
    const auto pages = PatternFrames(3, 6, 5);
    for (const CalibrationCase& c : cases) {
        SCOPED_TRACE(c.what);
        TestTiffLayout layout;
        layout.description = c.description;
        layout.withResolution = c.withResolution;
        layout.xResolution = c.resolution;
        layout.yResolution = c.resolution;
        layout.resolutionUnit = c.resolutionUnit;
        const std::string path = Path("calibrated.tif");
        WriteTestTiff(path, pages, SameSizes(3, 6, 5), layout);
        StackSource source;
        std::string message;
        ASSERT_EQ(OpenTiffStack(path, CONVERT_NONE, &source, &message), CLI_OK) << message;
        EXPECT_EQ(source.info.width, 6);
        EXPECT_EQ(source.info.height, 5);
        EXPECT_EQ(source.info.frameCount, 3);
        EXPECT_EQ(source.info.sampleKind, STACK_SAMPLE_GRAY8);
        // The tolerance is relative because the resolution tags are floats; 1 / 20000 stored as a
        // float misses 0.00005 slightly.
        EXPECT_NEAR(source.info.calibration.stepX, c.step, c.step * 1e-6);
        EXPECT_NEAR(source.info.calibration.stepY, c.step, c.step * 1e-6);
        EXPECT_EQ(source.info.calibration.unit, c.unit);
        // Calibration handling must leave the pixels unchanged.
        EXPECT_EQ(ReadAll(&source), Concatenate(pages));
        // Closed inside the loop, before the next case overwrites the file.
        CloseStackSource(&source);
    }
}

TEST_F(StackSourceTest, ImageJDescriptionGivesOriginTimingAndSpacing)
{
    TestTiffLayout layout;
    layout.description = "ImageJ=1.54f\nimages=2\nslices=2\nunit=micron\nspacing=1.5\nfinterval=0.25\n"
                         "xorigin=4\nyorigin=2\nloop=false\n";
    layout.withResolution = true;
    layout.xResolution = 2.0f;
    layout.yResolution = 4.0f;
    WriteTestTiff(Path("timed.tif"), PatternFrames(2, 4, 4), SameSizes(2, 4, 4), layout);
    StackSource source;
    std::string message;
    ASSERT_EQ(OpenTiffStack(Path("timed.tif"), CONVERT_NONE, &source, &message), CLI_OK) << message;
    const StackCalibration& calibration = source.info.calibration;
    // One over the resolution tags: 1 / 2 = 0.5 and 1 / 4 = 0.25, in microns from the description.
    EXPECT_DOUBLE_EQ(calibration.stepX, 0.5);
    EXPECT_DOUBLE_EQ(calibration.stepY, 0.25);
    EXPECT_DOUBLE_EQ(calibration.offsetX, -2.0);  // ImageJ's origin is the pixel at coordinate 0
    // Offset is minus origin times step: -4 * 0.5 = -2 and -2 * 0.25 = -0.5.
    EXPECT_DOUBLE_EQ(calibration.offsetY, -0.5);
    EXPECT_DOUBLE_EQ(calibration.frameInterval, 0.25);
    // The description names no time unit, yet "sec" is expected.
    EXPECT_EQ(calibration.timeUnit, "sec");
    EXPECT_DOUBLE_EQ(calibration.sliceSpacing, 1.5);
    CloseStackSource(&source);
}

TEST_F(StackSourceTest, ChunkedReadingEqualsReadingAll)
{
    constexpr uint32_t width = 37;  // not a multiple of the tile side, so edge tiles are partial
    constexpr uint32_t height = 23;
    // The same seven frames are written five ways: one-row strips, 5-row LZW strips, 16-pixel
    // deflated tiles, a PNG folder and a list of single-page TIFFs. Every reader must return
    // identical bytes.
    const auto frames = PatternFrames(7, width, height);
    const auto sizes = SameSizes(7, width, height);
    TestTiffLayout strips;
    WriteTestTiff(Path("strips.tif"), frames, sizes, strips);
    TestTiffLayout lzw;
    lzw.compression = COMPRESSION_LZW;
    // 23 rows in 5-row strips leave a last strip of 3 rows.
    lzw.rowsPerStrip = 5;
    WriteTestTiff(Path("lzw.tif"), frames, sizes, lzw);
    TestTiffLayout tiles;
    tiles.compression = COMPRESSION_ADOBE_DEFLATE;
    // 37 x 23 pixels in 16-pixel tiles give 3 x 2 tiles, whose right column is 5 pixels wide and
    // bottom row 7 pixels tall.
    tiles.tileSide = 16;
    WriteTestTiff(Path("tiles.tif"), frames, sizes, tiles);
    std::filesystem::create_directory(Path("png"));
    std::vector<std::string> pngNames;
    for (int i = 0; i < 7; ++i) {
        // Single-digit names, so natural and plain ordering agree and the frames come back as f0
        // to f6.
        pngNames.push_back("f" + std::to_string(i) + ".png");
    }
    WritePngFrames(Path("png"), pngNames, frames, width, height);
    std::vector<std::string> tiffList;
    for (int i = 0; i < 7; ++i) {
        tiffList.push_back(Path("single" + std::to_string(i) + ".tif"));
        // One page per file, since a list may not hold multi-page files (see the bad-input cases).
        WriteTestTiff(tiffList.back(), {frames[static_cast<size_t>(i)]}, SameSizes(1, width, height), strips);
    }

    // Each layout opens through its own entry point. The lambdas capture by reference, so Path and
    // tiffList must outlive the loop below, which they do.
    struct Opener {
        const char* what;
        std::function<int32_t(StackSource*, std::string*)> open;
    };
    const Opener openers[] = {
        {"TIFF in one-row strips",
         [&](StackSource* s, std::string* m) {
             return OpenTiffStack(Path("strips.tif"), CONVERT_NONE, s, m);
         }},
        {"TIFF in LZW strips",
         [&](StackSource* s, std::string* m) { return OpenTiffStack(Path("lzw.tif"), CONVERT_NONE, s, m); }},
        {"TIFF in deflated tiles",
         [&](StackSource* s, std::string* m) {
             return OpenTiffStack(Path("tiles.tif"), CONVERT_NONE, s, m);
         }},
        {"folder of PNG frames",
         [&](StackSource* s, std::string* m) { return OpenFrameFolder(Path("png"), CONVERT_NONE, s, m); }},
        {"list of TIFF frames",
         [&](StackSource* s, std::string* m) { return OpenFrameList(tiffList, CONVERT_NONE, s, m); }},
    };
    for (const Opener& opener : openers) {
        SCOPED_TRACE(opener.what);
        StackSource source;
        std::string message;
        ASSERT_EQ(opener.open(&source, &message), CLI_OK) << message;
        ASSERT_EQ(source.info.frameCount, 7);
        const std::vector<uint8_t> all = ReadAll(&source);
        EXPECT_EQ(all, Concatenate(frames));
        // Chunks of three frames overlapping by one, as the program streams them.
        const size_t frameBytes = width * height;
        std::vector<uint8_t> chunk(3 * frameBytes);
        // first takes the values 0, 2 and 4, so the chunks are frames 0-2, 2-4 and 4-6; each chunk
        // rereads the last frame of the one before.
        for (int64_t first = 0; first + 1 < 7; first += 2) {
            // Always 3 for seven frames; the min keeps a final chunk inside the stack for other
            // totals.
            const int64_t count = std::min<int64_t>(3, 7 - first);
            ASSERT_EQ(ReadFrames(&source, first, count, chunk.data(), &message), CLI_OK) << message;
            // Compares only the count frames actually read against the same frames of the whole
            // read.
            EXPECT_TRUE(std::equal(chunk.begin(),
                                   chunk.begin() + static_cast<std::ptrdiff_t>(count * frameBytes),
                                   all.begin() + static_cast<std::ptrdiff_t>(first * frameBytes)))
                << "chunk at frame " << first;
        }
        CloseStackSource(&source);
    }
}

TEST_F(StackSourceTest, ContiguousImageJStackReadsEveryAnnouncedFrame)
{
    std::vector<uint16_t> values;
    // 5 x 4 pixels, 3 frames announced and 3 stored. The directory describes only frame 0, so
    // frames 1 and 2 are reachable only through images=3.
    WriteContiguousImageJStack(Path("big.tif"), 5, 4, 3, 3, &values);
    StackSource source;
    std::string message;
    // A conversion is needed, since 16-bit input without one is refused (see the bad-input cases).
    ASSERT_EQ(OpenTiffStack(Path("big.tif"), CONVERT_SHIFT, &source, &message), CLI_OK) << message;
    EXPECT_EQ(source.info.frameCount, 3);
    EXPECT_EQ(source.info.sampleKind, STACK_SAMPLE_GRAY16);
    std::vector<uint8_t> frame(20);
    // Frame 2 lies entirely past the one strip the directory declares.
    ASSERT_EQ(ReadFrames(&source, 2, 1, frame.data(), &message), CLI_OK) << message;
    for (size_t i = 0; i < frame.size(); ++i) {
        // Frame 2 starts at sample 40, since each frame holds 20 samples; its values are (80 + i)
        // * 257, so the top byte is 80 + i.
        EXPECT_EQ(frame[i], values[40 + i] >> 8);  // big-endian samples were swapped before the shift
    }
    CloseStackSource(&source);
}

TEST_F(StackSourceTest, FolderFramesComeInNaturalOrderWithoutHiddenOrOtherFiles)
{
    const auto frames = PatternFrames(3, 4, 3);
    std::filesystem::create_directory(Path("frames"));
    // Natural order puts frame10 after frame2, where plain string order would put it first; the
    // upper-case extension must still count as PNG.
    WritePngFrames(Path("frames"), {"frame1.png", "frame2.PNG", "frame10.png"}, frames, 4, 3);
    // A hidden file whose pixels are all 99; it would sort first and break the comparison if it
    // were read.
    WritePngFrames(Path("frames"), {".frame0.png"}, {std::vector<uint8_t>(12, 99)}, 4, 3);
    // A file that is not an image must be skipped, not refused.
    std::ofstream(Path("frames/notes.txt")) << "not a frame";
    StackSource source;
    std::string message;
    ASSERT_EQ(OpenFrameFolder(Path("frames"), CONVERT_NONE, &source, &message), CLI_OK) << message;
    EXPECT_EQ(ReadAll(&source), Concatenate(frames));
    CloseStackSource(&source);

    struct OrderCase {
        const char* left;
        const char* right;
        bool less;
    };
    // Digit runs compare by value (a2 < a10); with equal values, fewer leading zeros comes first
    // (a2 < a02). Letters decide before later numbers (b after a1), and a prefix comes first (a <
    // a1). Equal names are not less, as a strict ordering for sorting needs.
    const OrderCase orders[] = {{"a2", "a10", true},  {"a10", "a2", false}, {"a2", "a02", true},
                                {"a02", "a2", false}, {"b", "a1", false},   {"x1y2", "x1y10", true},
                                {"a", "a1", true},    {"a1", "a1", false}};
    for (const OrderCase& order : orders) {
        EXPECT_EQ(NaturalNameLess(order.left, order.right), order.less) << order.left << " < " << order.right;
    }
}

TEST_F(StackSourceTest, ConversionModesMapWiderSamplesToEightBits)
{
    // 16-bit: values 5, 1805, ... 63005 over two frames of 3 x 2.
    std::vector<std::vector<uint8_t>> pages;
    std::vector<uint16_t> wide;
    for (int f = 0; f < 2; ++f) {
        std::vector<uint16_t> page;
        for (int i = 0; i < 6; ++i) {
            // Twelve samples (f * 6 + i) * 5700 + 5: 5, 5705, and so on, up to 62705.
            page.push_back(static_cast<uint16_t>((f * 6 + i) * 5700 + 5));
        }
        wide.insert(wide.end(), page.begin(), page.end());
        pages.push_back(RawBytes(page));
    }
    TestTiffLayout sixteen;
    sixteen.bitsPerSample = 16;
    WriteTestTiff(Path("wide.tif"), pages, SameSizes(2, 3, 2), sixteen);
    struct ModeCase {
        int32_t mode;
        std::function<uint8_t(uint16_t)> expected;
    };
    // The largest sample, 11 * 5700 + 5 = 62705, which the scale mode maps to 255.
    const double maximum = 11 * 5700 + 5;
    // Scale maps the stack's minimum to 0 and maximum to 255 with rounding: 5705 gives lround(5700
    // * 255 / 62700) = 23. Clip saturates, so only the sample 5 stays below 255. Shift keeps the
    // high byte: 62705 >> 8 = 244.
    const ModeCase modes[] = {
        {CONVERT_SCALE,
         [&](uint16_t v) { return static_cast<uint8_t>(std::lround((v - 5.0) * 255.0 / (maximum - 5.0))); }},
        {CONVERT_CLIP, [](uint16_t v) { return static_cast<uint8_t>(std::min<int>(v, 255)); }},
        {CONVERT_SHIFT, [](uint16_t v) { return static_cast<uint8_t>(v >> 8); }},
    };
    for (const ModeCase& mode : modes) {
        SCOPED_TRACE(ConversionModeName(mode.mode));
        StackSource source;
        std::string message;
        ASSERT_EQ(OpenTiffStack(Path("wide.tif"), mode.mode, &source, &message), CLI_OK) << message;
        // Only scale reports a value range, known at open time because every frame is mapped with
        // the same stack-wide minimum and maximum.
        EXPECT_EQ(source.info.hasValueRange, mode.mode == CONVERT_SCALE);
        const std::vector<uint8_t> all = ReadAll(&source);
        for (size_t i = 0; i < wide.size(); ++i) {
            EXPECT_EQ(all[i], mode.expected(wide[i])) << "value " << wide[i];
        }
        if (mode.mode == CONVERT_SCALE) {
            // Exact comparison works because these integers are represented exactly as doubles.
            EXPECT_EQ(source.info.valueMinimum, 5.0);
            EXPECT_EQ(source.info.valueMaximum, maximum);
        }
        CloseStackSource(&source);
    }
}

TEST_F(StackSourceTest, FloatFramesClipOrScaleAndNonFiniteValuesStayDefined)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    const std::vector<float> first = {-1.5f, 0.4f, 254.6f, 300.0f};
    const std::vector<float> second = {nan, infinity, -infinity, 127.2f};
    TestTiffLayout floats;
    floats.bitsPerSample = 32;
    floats.sampleFormat = SAMPLEFORMAT_IEEEFP;
    WriteTestTiff(Path("float.tif"), {RawBytes(first), RawBytes(second)}, SameSizes(2, 2, 2), floats);
    StackSource source;
    std::string message;
    ASSERT_EQ(OpenTiffStack(Path("float.tif"), CONVERT_CLIP, &source, &message), CLI_OK) << message;
    // Clip rounds and saturates: -1.5 and 0.4 give 0, 254.6 gives 255 (rounding, not truncation),
    // and 300 gives 255. NaN gives 0, +inf 255, -inf 0, and 127.2 gives 127.
    EXPECT_EQ(ReadAll(&source), (std::vector<uint8_t>{0, 0, 255, 255, 0, 255, 0, 127}));
    CloseStackSource(&source);
    ASSERT_EQ(OpenTiffStack(Path("float.tif"), CONVERT_SCALE, &source, &message), CLI_OK) << message;
    EXPECT_EQ(source.info.valueMinimum, -1.5);  // infinities are not part of the range
    EXPECT_EQ(source.info.valueMaximum, 300.0);
    // The range spans 300 - (-1.5) = 301.5; 0.4 maps to lround(1.9 * 255 / 301.5) = 2. NaN and the
    // infinities still come out as 0, 255 and 0.
    const auto scaled = [](double v) { return static_cast<uint8_t>(std::lround((v + 1.5) * 255.0 / 301.5)); };
    EXPECT_EQ(ReadAll(&source),
              (std::vector<uint8_t>{0, scaled(0.4f), scaled(254.6f), 255, 0, 255, 0, scaled(127.2f)}));
    CloseStackSource(&source);
}

TEST_F(StackSourceTest, ColourFramesBecomeLumaWithOpenCVWeights)
{
    cv::Mat colour(5, 7, CV_8UC3);
    cv::randu(colour, 0, 256);
    cv::Mat wide(5, 7, CV_16UC4);
    cv::randu(wide, 0, 65536);
    // Freshly allocated Mats are continuous, so datastart to dataend holds the rows back to back
    // in RGB order.
    const std::vector<uint8_t> colourBytes(colour.datastart, colour.dataend);
    const std::vector<uint8_t> wideBytes(wide.datastart, wide.dataend);
    TestTiffLayout rgb;
    rgb.samplesPerPixel = 3;
    rgb.photometric = PHOTOMETRIC_RGB;
    WriteTestTiff(Path("rgb.tif"), {colourBytes, colourBytes}, SameSizes(2, 7, 5), rgb);
    // Copies the RGB layout, then widens it to four 16-bit samples per pixel.
    TestTiffLayout rgba16 = rgb;
    rgba16.samplesPerPixel = 4;
    rgba16.bitsPerSample = 16;
    WriteTestTiff(Path("rgba16.tif"), {wideBytes, wideBytes}, SameSizes(2, 7, 5), rgba16);

    StackSource source;
    std::string message;
    ASSERT_EQ(OpenTiffStack(Path("rgb.tif"), CONVERT_CLIP, &source, &message), CLI_OK) << message;
    EXPECT_EQ(source.info.sampleKind, STACK_SAMPLE_COLOUR8);
    cv::Mat luma;
    cv::cvtColor(colour, luma, cv::COLOR_RGB2GRAY);
    // OpenCV's RGB-to-gray result is the expected output, so the reader must take its samples in
    // RGB order and round as OpenCV does.
    std::vector<uint8_t> expected(luma.datastart, luma.dataend);
    EXPECT_EQ(ReadAll(&source), Concatenate({expected, expected}));
    CloseStackSource(&source);

    ASSERT_EQ(OpenTiffStack(Path("rgba16.tif"), CONVERT_SHIFT, &source, &message), CLI_OK) << message;
    EXPECT_EQ(source.info.sampleKind, STACK_SAMPLE_COLOUR16);
    // The alpha sample is ignored, and luma is computed at full 16-bit depth before the top byte
    // is taken.
    cv::cvtColor(wide, luma, cv::COLOR_RGBA2GRAY);
    expected.clear();
    for (auto it = luma.begin<uint16_t>(); it != luma.end<uint16_t>(); ++it) {
        expected.push_back(static_cast<uint8_t>(*it >> 8));
    }
    EXPECT_EQ(ReadAll(&source), Concatenate({expected, expected}));
    CloseStackSource(&source);
}

TEST_F(StackSourceTest, EightBitGrayPassesUnchangedWhateverTheMode)
{
    const auto frames = PatternFrames(2, 5, 5);
    WriteTestTiff(Path("gray.tif"), frames, SameSizes(2, 5, 5), TestTiffLayout());
    for (int32_t mode : {CONVERT_SCALE, CONVERT_CLIP, CONVERT_SHIFT}) {
        StackSource source;
        std::string message;
        ASSERT_EQ(OpenTiffStack(Path("gray.tif"), mode, &source, &message), CLI_OK) << message;
        // No range even with scale: 8-bit gray is never stretched, so every mode returns the
        // frames as stored.
        EXPECT_FALSE(source.info.hasValueRange);
        EXPECT_EQ(ReadAll(&source), Concatenate(frames)) << ConversionModeName(mode);
        CloseStackSource(&source);
    }
}

TEST_F(StackSourceTest, BadInputsGiveOneLineErrorsAndWriteNothing)
{
    // Fixtures shared by the cases.
    WriteTestTiff(Path("one.tif"), PatternFrames(1, 4, 4), SameSizes(1, 4, 4), TestTiffLayout());
    // The second page is 4 x 3, so it differs from the first only in height.
    WriteTestTiff(Path("mixed.tif"), PatternFrames(2, 4, 4), {{4, 4}, {4, 3}}, TestTiffLayout());
    TestTiffLayout sixteen;
    sixteen.bitsPerSample = 16;
    // Two zero-filled 4 x 4 pages of 16-bit samples, 32 bytes each; 64 bytes hold 16 float or
    // 32-bit integer samples, and 48 bytes hold 16 RGB pixels.
    WriteTestTiff(Path("sixteen.tif"), {std::vector<uint8_t>(32), std::vector<uint8_t>(32)},
                  SameSizes(2, 4, 4), sixteen);
    TestTiffLayout floats;
    floats.bitsPerSample = 32;
    floats.sampleFormat = SAMPLEFORMAT_IEEEFP;
    WriteTestTiff(Path("float.tif"), {std::vector<uint8_t>(64), std::vector<uint8_t>(64)}, SameSizes(2, 4, 4),
                  floats);
    TestTiffLayout integers = floats;
    integers.sampleFormat = SAMPLEFORMAT_INT;
    WriteTestTiff(Path("int32.tif"), {std::vector<uint8_t>(64), std::vector<uint8_t>(64)}, SameSizes(2, 4, 4),
                  integers);
    TestTiffLayout rgb;
    rgb.samplesPerPixel = 3;
    rgb.photometric = PHOTOMETRIC_RGB;
    WriteTestTiff(Path("rgb.tif"), {std::vector<uint8_t>(48), std::vector<uint8_t>(48)}, SameSizes(2, 4, 4),
                  rgb);
    TestTiffLayout hyperstack;
    // Four pages split into 2 channels and 2 frames, so a channel must be chosen; the message
    // offers channels 0 to 1.
    hyperstack.description = "ImageJ=1.54f\nimages=4\nchannels=2\nframes=2\nhyperstack=true\n";
    WriteTestTiff(Path("channels.tif"), PatternFrames(4, 4, 4), SameSizes(4, 4, 4), hyperstack);
    std::vector<uint16_t> ignored;
    // Announces 10 frames but stores only 2.
    WriteContiguousImageJStack(Path("truncated.tif"), 4, 4, 10, 2, &ignored);
    std::ofstream(Path("text.tif")) << "these are words, not pixels";
    // Ten bytes: a TIFF header and the start of a directory that ends before its entries.
    std::ofstream(Path("cut.tif"), std::ios::binary).write("II*\0\x08\0\0\0\x05\0", 10);
    std::filesystem::create_directory(Path("empty"));
    std::filesystem::create_directory(Path("sizes"));
    WritePngFrames(Path("sizes"), {"a.png"}, PatternFrames(1, 4, 4), 4, 4);
    WritePngFrames(Path("sizes"), {"b.png"}, PatternFrames(1, 4, 3), 4, 3);
    std::filesystem::create_directory(Path("depths"));
    WritePngFrames(Path("depths"), {"a.png"}, PatternFrames(1, 4, 4), 4, 4);
    // Same size as a.png but 16-bit, so only the depth differs.
    ASSERT_TRUE(cv::imwrite(Path("depths/b.png"), cv::Mat(4, 4, CV_16UC1, cv::Scalar(1000))));
    // A single PNG in the scratch folder itself, opened as one file rather than as a folder.
    WritePngFrames(folder, {"lone.png"}, PatternFrames(1, 4, 4), 4, 4);

    struct BadInput {
        const char* what;
        std::vector<std::string> inputs;
        int32_t conversion;
        int32_t code;
        std::string words;  // a part of the message that tells the user what is wrong
    };
    const BadInput cases[] = {
        {"missing file", {Path("absent.tif")}, CONVERT_NONE, CLI_ERR_NOT_FOUND, "no such file"},
        {"missing frame in a list",
         {Path("one.tif"), Path("absent.png")},
         CONVERT_NONE,
         CLI_ERR_NOT_FOUND,
         "absent.png"},
        {"not an image", {Path("text.tif")}, CONVERT_NONE, CLI_ERR_UNSUPPORTED, "neither a TIFF nor a PNG"},
        {"TIFF cut short", {Path("cut.tif")}, CONVERT_NONE, CLI_ERR_READ, "not a readable TIFF"},
        {"one frame",
         {Path("one.tif")},
         CONVERT_NONE,
         CLI_ERR_TOO_FEW_FRAMES,
         "1 frame; optical flow needs at least two"},
        {"one PNG", {Path("lone.png")}, CONVERT_NONE, CLI_ERR_TOO_FEW_FRAMES, "at least two"},
        {"empty folder", {Path("empty")}, CONVERT_NONE, CLI_ERR_TOO_FEW_FRAMES, "no PNG or TIFF frames"},
        {"pages of two sizes",
         {Path("mixed.tif")},
         CONVERT_NONE,
         CLI_ERR_SIZE_MISMATCH,
         "page 2 is 4 x 3 pixels but page 1 is 4 x 4"},
        {"PNG frames of two sizes",
         {Path("sizes")},
         CONVERT_NONE,
         CLI_ERR_SIZE_MISMATCH,
         "4 x 3 pixels, but the first frame a.png"},
        {"PNG frames of two depths",
         {Path("depths")},
         CONVERT_NONE,
         CLI_ERR_SIZE_MISMATCH,
         "16-bit grayscale, but the first frame"},
        {"16-bit without conversion",
         {Path("sixteen.tif")},
         CONVERT_NONE,
         CLI_ERR_NEEDS_CONVERSION,
         "16-bit grayscale, not 8-bit; choose --convert=scale"},
        {"float without conversion",
         {Path("float.tif")},
         CONVERT_NONE,
         CLI_ERR_NEEDS_CONVERSION,
         "32-bit float grayscale, not 8-bit; choose --convert=scale"},
        {"float with shift",
         {Path("float.tif")},
         CONVERT_SHIFT,
         CLI_ERR_OPTION,
         "--convert=shift takes the top 8 bits of 16-bit"},
        {"colour without conversion",
         {Path("rgb.tif")},
         CONVERT_NONE,
         CLI_ERR_NEEDS_CONVERSION,
         "8-bit colour, not 8-bit grayscale; add --convert="},
        {"32-bit integers",
         {Path("int32.tif")},
         CONVERT_CLIP,
         CLI_ERR_UNSUPPORTED,
         "32-bit signed integer samples are not supported"},
        {"multi-page file in a list",
         {Path("one.tif"), Path("mixed.tif")},
         CONVERT_NONE,
         CLI_ERR_UNSUPPORTED,
         "holds 2 pages"},
        {"ImageJ channels", {Path("channels.tif")}, CONVERT_NONE, CLI_ERR_OPTION, "--channel C (0 to 1)"},
        {"ImageJ stack cut short",
         {Path("truncated.tif")},
         CONVERT_SHIFT,
         CLI_ERR_READ,
         "announces 10 frames but the file holds 2"},
    };
    // The scratch listing before any case; it must be unchanged afterwards, so a failed open
    // leaves no file behind.
    const std::vector<std::string> before = Names();
    for (const BadInput& c : cases) {
        SCOPED_TRACE(c.what);
        StackSource source;
        std::string message;
        // OpenStackSource chooses the reader from the inputs: one file, one folder or a list.
        EXPECT_EQ(OpenStackSource(c.inputs, c.conversion, &source, &message), c.code) << message;
        EXPECT_NE(message.find(c.words), std::string::npos) << message;
        // Errors are single lines: no newline anywhere in the message.
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        // A failed open leaves the source as if closed, so no CloseStackSource call is needed.
        EXPECT_EQ(source.kind, 0);  // nothing stays open
        EXPECT_EQ(source.state, nullptr);
    }
    EXPECT_EQ(Names(), before);
}

TEST_F(StackSourceTest, FrameRangesOutsideTheStackAreRefused)
{
    WriteTestTiff(Path("three.tif"), PatternFrames(3, 4, 4), SameSizes(3, 4, 4), TestTiffLayout());
    StackSource source;
    std::string message;
    ASSERT_EQ(OpenTiffStack(Path("three.tif"), CONVERT_NONE, &source, &message), CLI_OK) << message;
    std::vector<uint8_t> buffer(4 * 16);
    // Refused in turn: a negative first frame, a range ending past 3, a range ending at 4, a start
    // at the end with one frame, a negative count, and a count for which 1 + count is beyond
    // int64_t.
    const std::pair<int64_t, int64_t> ranges[] = {{-1, 1}, {0, 4},  {2, 2},
                                                  {3, 1},  {1, -1}, {1, std::numeric_limits<int64_t>::max()}};
    for (const auto& [first, count] : ranges) {
        EXPECT_EQ(ReadFrames(&source, first, count, buffer.data(), &message), CLI_ERR_ARGUMENT)
            << first << "+" << count;
    }
    EXPECT_EQ(ReadFrames(&source, 3, 0, buffer.data(), &message),
              CLI_OK);  // an empty range at the end is fine
    CloseStackSource(&source);
    // After CloseStackSource, reads are refused as argument errors.
    EXPECT_EQ(ReadFrames(&source, 0, 1, buffer.data(), &message), CLI_ERR_ARGUMENT);
}

TEST_F(StackSourceTest, NoInputOpensTheCalibratedSampleStack)
{
    StackSource source;
    std::string message;
    // An empty input list opens the built-in sample stack: 320 x 240 pixels, 8 frames, 0.5 per
    // pixel in microns.
    ASSERT_EQ(OpenStackSource({}, CONVERT_NONE, &source, &message), CLI_OK) << message;
    EXPECT_EQ(source.kind, STACK_SOURCE_SAMPLE);
    EXPECT_EQ(source.info.width, 320);
    EXPECT_EQ(source.info.height, 240);
    EXPECT_EQ(source.info.frameCount, 8);
    EXPECT_EQ(source.info.calibration.unit, MICROMETRE);
    EXPECT_DOUBLE_EQ(source.info.calibration.stepX, 0.5);
    std::vector<uint8_t> all(320 * 240 * 8);
    std::vector<uint8_t> rendered(all.size());
    ASSERT_EQ(ReadFrames(&source, 0, 8, all.data(), &message), CLI_OK);
    // With default settings the renderer must give the same bytes, so the sample source draws its
    // frames through it.
    ASSERT_EQ(RenderSampleFrames(SampleStackSettings(), 0, 8, rendered.data(), &message), CLI_OK);
    EXPECT_EQ(all, rendered);
    CloseStackSource(&source);
}

}  // namespace
