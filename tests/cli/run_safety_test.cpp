// drevlin-flow under failure and interruption: a failing run leaves earlier results byte for byte, and
// an interrupted one leaves nothing.
#include <chrono>
#include <thread>

#include "program_runner.h"

namespace {

using RunSafetyTest = ProgramTest;

// Regression: each command's files were renamed over the older ones as it finished, and a later
// command's failure then unlinked them, so neither the older nor the newer results remained. Derived
// fields and arrow pictures belong to the same batch.
TEST_F(RunSafetyTest, ALaterCommandsFailureLeavesEarlierResultsByteIdentical)
{
    WriteMovingStack("s.tif", 96, 64, 5);
    const std::vector<std::string> arguments = {"-q",
                                                "-o",
                                                "kept",
                                                "--derive",
                                                "speed",
                                                "--picture",
                                                "wheel,arrows",
                                                "-c",
                                                "DrevlinFarneback /W=9 stack",
                                                "-c",
                                                "DrevlinDIS stack",
                                                "s.tif"};
    ASSERT_EQ(Run(arguments), 0) << err;
    const std::map<std::string, std::string> before = Contents("kept");
    ASSERT_EQ(before.size(), 13u);  // five files and a manifest per command, and the folder lock
    // A longer stack of the same name: the same file names, other contents.
    WriteMovingStack("s.tif", 96, 64, 6);
    // A folder in the way of the last file the run commits, then of the first of the second command.
    for (const char* blocked : {"s_DIS-preset1_Y.tif", "s_DIS-preset1_speed.tif", "s_DIS-preset1_flow.png",
                                "s_DIS-preset1_arrows.png"}) {
        SCOPED_TRACE(blocked);
        std::filesystem::remove(Path(std::string("kept/") + blocked));
        std::filesystem::create_directory(Path(std::string("kept/") + blocked));
        std::map<std::string, std::string> expected = Contents("kept");
        EXPECT_EQ(Run(arguments), 8);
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
    const pid_t pid = Start({"-o", "out/new", "--picture", "all", "--derive", "speed", "--chunk", "3", "-c",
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

}  // namespace
