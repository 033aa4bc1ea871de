// drevlin-flow refuses what cannot give a sound result before it computes anything: runs larger than the
// memory they may use, settings that give no flow, sizes and counts in file headers that do not hold.
#include <opencv2/imgcodecs.hpp>

#include "program_runner.h"

namespace {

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
