// drevlin-flow under failure and interruption: a failing run leaves earlier results byte for byte, an
// interrupted one leaves nothing, and partial files of killed runs are swept.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include <opencv2/imgproc.hpp>

#include "cli_test_support.h"

extern char** environ;

namespace {

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class RunSafetyTest : public ScratchFolder {
protected:
    // Start the program in the scratch folder, its output in .stdout and .stderr there.
    pid_t Start(const std::vector<std::string>& arguments)
    {
        std::vector<std::string> words = {DREVLIN_FLOW_PATH};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        posix_spawn_file_actions_addopen(&actions, 1, ".stdout", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, ".stderr", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = -1;
        const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(error, 0);
        return pid;
    }

    // Run to the end; return the exit status, or -1 if the program did not exit normally.
    int Run(const std::vector<std::string>& arguments)
    {
        const pid_t pid = Start(arguments);
        int raw = 0;
        waitpid(pid, &raw, 0);
        err = ReadAll(Path(".stderr"));
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }

    // Every name below `sub`, hidden ones included, with the bytes of each file.
    std::map<std::string, std::string> Contents(const std::string& sub) const
    {
        std::map<std::string, std::string> contents;
        std::error_code error;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(Path(sub), error)) {
            const std::string name = std::filesystem::relative(entry.path(), Path(sub)).string();
            contents[name] =
                entry.is_regular_file() ? ReadAll(entry.path().string()) : std::string("<folder>");
        }
        return contents;
    }

    // A textured 8-bit stack moving right, as one TIFF.
    void WriteMovingStack(const std::string& name, int width, int height, int frames)
    {
        cv::RNG random(5);
        cv::Mat noise(height + 2 * frames, width + 2 * frames, CV_8U);
        random.fill(noise, cv::RNG::UNIFORM, 0, 255);
        cv::GaussianBlur(noise, noise, cv::Size(0, 0), 2.0);
        std::vector<std::vector<uint8_t>> pages;
        for (int k = 0; k < frames; ++k) {
            const cv::Mat frame = noise(cv::Rect(frames - k, frames, width, height)).clone();
            pages.emplace_back(frame.datastart, frame.dataend);
        }
        TestTiffLayout layout;
        layout.rowsPerStrip = static_cast<uint32_t>(height);
        const std::vector<std::pair<uint32_t, uint32_t>> sizes(static_cast<size_t>(frames),
                                                               {uint32_t(width), uint32_t(height)});
        WriteTestTiff(Path(name), pages, sizes, layout);
    }

    std::string err;
};

// Regression: each command's files were renamed over the older ones as it finished, and a later
// command's failure then unlinked them, so neither the older nor the newer results remained.
TEST_F(RunSafetyTest, ALaterCommandsFailureLeavesEarlierResultsByteIdentical)
{
    ASSERT_EQ(Run({"-o", "kept", "-c", "DrevlinFarneback /W=9 stack", "-c", "DrevlinDIS stack"}), 0) << err;
    const std::map<std::string, std::string> before = Contents("kept");
    ASSERT_EQ(before.size(), 6u);
    // A folder in the way of the last file the run commits, then of the first of the second command.
    for (const char* blocked : {"sample_DrevlinDIS_Y.tif", "sample_DrevlinDIS_flow.png"}) {
        SCOPED_TRACE(blocked);
        std::filesystem::remove(Path(std::string("kept/") + blocked));
        std::filesystem::create_directory(Path(std::string("kept/") + blocked));
        std::map<std::string, std::string> expected = Contents("kept");
        EXPECT_EQ(Run({"-o", "kept", "-c", "DrevlinFarneback /W=21 stack", "-c", "DrevlinDIS /PRST=2 stack"}),
                  8);
        EXPECT_NE(err.find(blocked), std::string::npos) << err;
        EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
        EXPECT_TRUE(Contents("kept") == expected) << ::testing::PrintToString(Contents("kept").size());
        std::filesystem::remove(Path(std::string("kept/") + blocked));
        std::ofstream(Path(std::string("kept/") + blocked), std::ios::binary) << before.at(blocked);
    }
    EXPECT_TRUE(Contents("kept") == before);
}

// Regression: SIGINT left full-size hidden partial files, and with --picture all the finished pictures.
TEST_F(RunSafetyTest, AnInterruptedRunLeavesNothingBehind)
{
    WriteMovingStack("long.tif", 320, 240, 200);
    const pid_t pid = Start({"-o", "out/new", "--picture", "all", "--chunk", "3", "-c",
                             "DrevlinFarneback /W=25 /N=6 stack", "long.tif"});
    // Wait until the run has written pictures of its own, then interrupt it as Ctrl-C would.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    size_t seen = 0;
    while (seen < 4 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        seen = Contents("out/new").size();
    }
    ASSERT_GE(seen, 4u) << "the run wrote no pictures";
    ASSERT_EQ(kill(pid, SIGINT), 0);
    int raw = 0;
    ASSERT_EQ(waitpid(pid, &raw, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == SIGINT) << raw;
    EXPECT_NE(ReadAll(Path(".stderr")).find("interrupted by SIGINT"), std::string::npos);
    // The folders the run made are gone with the files.
    EXPECT_FALSE(std::filesystem::exists(Path("out"))) << ::testing::PrintToString(Contents("out"));
}

TEST_F(RunSafetyTest, PartialFilesOfKilledRunsAreSweptAndOthersKept)
{
    std::filesystem::create_directory(Path("out"));
    const std::string live = ".sample_DrevlinDIS_X.tif.drevlin-part-" + std::to_string(getpid()) + "-Ab3xYz";
    const std::vector<std::string> kept = {live, ".notes.drevlin-part-12-short", "cells.part123456",
                                           ".x.partAB12CD"};
    const std::vector<std::string> stale = {".sample_DrevlinDIS_X.tif.drevlin-part-999999999-abcDEF",
                                            ".sample_DrevlinDIS_flow.png.drevlin-part-2147483647-Q1w2e3"};
    for (const std::string& name : kept) std::ofstream(Path("out/" + name)) << "x";
    for (const std::string& name : stale) std::ofstream(Path("out/" + name)) << "x";
    ASSERT_EQ(Run({"-o", "out", "DrevlinDIS stack"}), 0) << err;
    EXPECT_NE(err.find("removed 2 partial files left in out by an interrupted run"), std::string::npos)
        << err;
    const std::map<std::string, std::string> after = Contents("out");
    for (const std::string& name : kept) EXPECT_EQ(after.count(name), 1u) << name;
    for (const std::string& name : stale) EXPECT_EQ(after.count(name), 0u) << name;
    EXPECT_EQ(after.size(), kept.size() + 3);
}

}  // namespace
