// drevlin-flow refuses what cannot give a sound result before it computes anything: runs larger than the
// memory they may use, settings that give no flow, sizes and counts in file headers that do not hold.
#include <algorithm>
#include <cstring>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgcodecs.hpp>

#include "program_runner.h"

namespace {

void PutWord(std::string* bytes, uint32_t value, int size = 4)
{
    for (int i = 0; i < size; ++i) bytes->push_back(static_cast<char>((value >> (8 * i)) & 0xFFu));
}

std::string RiffChunk(const char* id, const std::string& data)
{
    std::string bytes(id, 4);
    PutWord(&bytes, static_cast<uint32_t>(data.size()));
    bytes += data;
    if (data.size() % 2 != 0) bytes.push_back('\0');
    return bytes;
}

std::string RiffList(const char* kind, const std::string& data) { return RiffChunk("LIST", kind + data); }

// A Motion JPEG .avi at 25 frames a second whose headers announce `frames[0]`'s size, each frame a
// JPEG of its own size, as a camera that changes resolution mid-recording writes it. OpenCV's
// VideoWriter cannot write such a file, so it is put together here.
void WriteMotionJpegAvi(const std::string& path, const std::vector<cv::Mat>& frames)
{
    const auto width = static_cast<uint32_t>(frames[0].cols);
    const auto height = static_cast<uint32_t>(frames[0].rows);
    const auto count = static_cast<uint32_t>(frames.size());
    std::string avih;
    for (uint32_t value : {40000u, 0u, 0u, 0x10u, count, 0u, 1u, 0u, width, height, 0u, 0u, 0u, 0u})
        PutWord(&avih, value);
    std::string strh = "vidsMJPG";
    PutWord(&strh, 0);                                                    // flags
    PutWord(&strh, 0, 2);                                                 // priority
    PutWord(&strh, 0, 2);                                                 // language
    for (uint32_t value : {0u, 1u, 25u, 0u, count, 0u, 0xFFFFFFFFu, 0u})  // rate 25/1, length
        PutWord(&strh, value);
    for (int i = 0; i < 4; ++i) PutWord(&strh, 0, 2);  // frame rectangle
    std::string strf;
    for (uint32_t value : {40u, width, height}) PutWord(&strf, value);
    PutWord(&strf, 1, 2);
    PutWord(&strf, 24, 2);
    strf += "MJPG";
    for (uint32_t value : {width * height * 3, 0u, 0u, 0u, 0u}) PutWord(&strf, value);
    std::string movi;
    std::string index;
    for (const cv::Mat& frame : frames) {
        std::vector<uchar> jpeg;
        ASSERT_TRUE(cv::imencode(".jpg", frame, jpeg));
        index += "00dc";
        for (uint32_t value :
             {0x10u, static_cast<uint32_t>(4 + movi.size()), static_cast<uint32_t>(jpeg.size())})
            PutWord(&index, value);
        movi += RiffChunk("00dc", std::string(jpeg.begin(), jpeg.end()));
    }
    const std::string header =
        RiffList("hdrl", RiffChunk("avih", avih) +
                             RiffList("strl", RiffChunk("strh", strh) + RiffChunk("strf", strf)));
    const std::string body = "AVI " + header + RiffList("movi", movi) + RiffChunk("idx1", index);
    std::ofstream out(path, std::ios::binary);
    out << "RIFF";
    std::string size;
    PutWord(&size, static_cast<uint32_t>(body.size()));
    out << size << body;
}

// Six frames of a colour texture moving right by a pixel a frame; from frame 3 on they are `later`.
std::vector<cv::Mat> TextureFramesResizedAt3(cv::Size first, cv::Size later)
{
    cv::RNG random(11);
    cv::Mat noise(200, 200, CV_8UC3);
    random.fill(noise, cv::RNG::UNIFORM, 0, 255);
    cv::GaussianBlur(noise, noise, cv::Size(0, 0), 2.0);
    std::vector<cv::Mat> frames;
    for (int k = 0; k < 6; ++k) {
        const cv::Size size = k < 3 ? first : later;
        frames.push_back(noise(cv::Rect(20 - k, 20, size.width, size.height)).clone());
    }
    return frames;
}

using RunLimitsTest = ProgramTest;

// Every refusal is one line on standard error with the program's prefix, and no output folder is made.
void ExpectOneLineRefusal(const std::string& err)
{
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
    EXPECT_EQ(err.rfind("drevlin-flow: error: ", 0), 0u) << err;
}

// Regression: a 136 KB compressed 8192 x 8192 stack took 5.3 GB in Farnebäck and met the OOM killer.
TEST_F(RunLimitsTest, ARunLargerThanMaxMemoryIsRefusedBeforeComputing)
{
    const cv::Mat frame(8192, 8192, CV_8U, cv::Scalar(7));
    ASSERT_TRUE(cv::imwrite(Path("a.png"), frame));
    ASSERT_TRUE(cv::imwrite(Path("b.png"), frame));
    EXPECT_EQ(Run({"-o", "out", "--max-memory", "1G", "DrevlinFarneback stack", "a.png", "b.png"}), 10);
    ExpectOneLineRefusal(err);
    EXPECT_NE(err.find("about 5."), std::string::npos) << err;
    EXPECT_NE(err.find("GiB"), std::string::npos) << err;
    EXPECT_NE(err.find("--max-memory allows 1.0 GiB"), std::string::npos) << err;
    EXPECT_FALSE(std::filesystem::exists(Path("out")));

    // A small run fits a small budget; sizes that are not sizes are usage errors.
    EXPECT_EQ(Run({"-o", "out", "--max-memory", "200MiB", "DrevlinDIS stack"}), 0) << err;
    for (const char* size : {"0", "-1G", "1Q", "G", "1e30", "nan"}) {
        SCOPED_TRACE(size);
        EXPECT_EQ(Run({"--max-memory", size, "DrevlinDIS stack"}), 2);
        EXPECT_NE(err.find("--max-memory"), std::string::npos) << err;
    }
}

// Regression: OpenCV's reader scaled later frames to the first one's size, and the pairs around
// the change reported displacements five times too large, with exit status 0.
// Broken on purpose: without the check of the frames' own sizes at opening, both resized videos ran
// to exit status 0.
TEST_F(RunLimitsTest, AVideoWhoseFrameSizeChangesIsRefusedBeforeAnyOutput)
{
    const struct {
        const char* name;
        cv::Size later;
        const char* says;
    } cases[] = {
        {"larger.avi", {96, 72}, "frame 3 is 96 x 72 pixels but the video's frames are 64 x 48"},
        {"smaller.avi", {48, 36}, "frame 3 is 48 x 36 pixels but the video's frames are 64 x 48"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteMotionJpegAvi(Path(c.name), TextureFramesResizedAt3({64, 48}, c.later));
        EXPECT_EQ(Run({"-o", "out", "farneback", c.name}), 5);
        ExpectOneLineRefusal(err);
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        EXPECT_TRUE(out.empty()) << out;
        EXPECT_FALSE(std::filesystem::exists(Path("out")));
        // Frames before the change are one size: that range is a sound stack.
        EXPECT_EQ(Run({"-o", "before", "-q", "--frames", "0:2", "farneback", c.name}), 0) << err;
    }
    // The same file with one size throughout is read.
    WriteMotionJpegAvi(Path("steady.avi"), TextureFramesResizedAt3({64, 48}, {64, 48}));
    EXPECT_EQ(Run({"-o", "steady", "-q", "farneback", "steady.avi"}), 0) << err;
    EXPECT_TRUE(std::filesystem::exists(Path("steady/steady_Farneback_X.tif")));
}

// Regression: --threads 1024 was estimated as 39 pairs side by side and refused at "54.9 GiB",
// and TBB, asked for more workers than the cores, warned on standard error despite -q.
// Broken on purpose: passing --threads to OpenCV and the estimate uncapped made the estimates differ
// and put TBB's warning on standard error.
TEST_F(RunLimitsTest, ThreadsBeyondTheCoresAreEstimatedAndSetAsTheCores)
{
    const cv::Mat frame(1024, 1024, CV_8U, cv::Scalar(7));
    std::filesystem::create_directory(Path("large"));
    for (int k = 0; k < 40; ++k)
        ASSERT_TRUE(cv::imwrite(Path("large/f" + std::to_string(100 + k) + ".png"), frame));
    const int cores = cv::getNumberOfCPUs();
    // A budget of one byte refuses every run, giving its estimate.
    const auto estimate = [this](const std::string& threads) {
        EXPECT_EQ(Run({"-o", "out", "--max-memory", "1", "--chunk", "40", "--threads", threads, "farneback",
                       "large"}),
                  10);
        const size_t at = err.find("about ");
        return at == std::string::npos ? err : err.substr(at, err.find(" of memory") - at);
    };
    EXPECT_EQ(estimate("1024"), estimate(std::to_string(cores)));

    std::filesystem::create_directory(Path("small"));
    for (int k = 0; k < 3; ++k)
        ASSERT_TRUE(cv::imwrite(Path("small/f" + std::to_string(k) + ".png"), frame(cv::Rect(0, 0, 32, 32))));
    EXPECT_EQ(Run({"-o", "out", "-q", "--threads", "1000", "dis", "small"}), 0) << err;
    EXPECT_EQ(err, "");
    EXPECT_EQ(Run({"-o", "out", "--threads", "1000", "dis", "small"}), 0) << err;
    EXPECT_NE(out.find("pairs computed on " + std::to_string(cores) + " thread"), std::string::npos) << out;
}

// Regression: these gave NaN or zero in every value, exit status 0 and a summary of zeros. The flow
// core's rules refuse them before the input is read: bad usage, with the module's code and text.
TEST_F(RunLimitsTest, SettingsThatGiveNoFlowAreRefusedWithTheirCodes)
{
    const struct {
        const char* command;
        const char* says;
    } cases[] = {
        {"DrevlinFarneback /POLY={5,nan} stack", "error 10016: /POLY's second value (poly_sigma)"},
        {"DrevlinFarneback /POLY={5,0.1} stack", "error 10016: "},
        {"DrevlinFarneback /POLY={0,0} stack",
         "error 10015: /POLY's first value (poly_n) must be at least 1"},
        {"DrevlinFarneback /N=0 stack", "error 10014: /N (iterations) must be at least 1"},
        {"DrevlinFarneback /N=-5 stack", "error 10014: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(Run({"-o", "out", c.command}), 2);
        ExpectOneLineRefusal(err);
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        EXPECT_FALSE(std::filesystem::exists(Path("out")));
    }
}

}  // namespace
