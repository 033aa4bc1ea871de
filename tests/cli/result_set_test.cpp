// drevlin-flow's result sets in one output folder: committed whole through a kill or a failure at any
// step, never mixed by two runs at once, never robbed of files by another run while alive, and owning
// their names (stale siblings removed, the range, conversion and a clashing extension in the names).
#include <sys/file.h>

#include <chrono>
#include <thread>

#include "program_runner.h"

namespace {

// A set as the tests compare it: every name below a folder but the folder lock, with the bytes of each
// file; a manifest's "time" line is left out, as it is the one line two runs of one set differ in.
using FileSet = std::map<std::string, std::string>;

constexpr const char* PREFIX = "s_DIS-preset1_";

class ResultSetTest : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        std::filesystem::create_directories(Path("a"));
        std::filesystem::create_directories(Path("b"));
        // Two stacks of one name with other contents and lengths: their sets have the same names.
        WriteMovingStack("a/s.tif", 48, 32, 4);
        WriteMovingStack("b/s.tif", 48, 32, 5);
        WriteMovingStack("other.tif", 32, 24, 3);
    }

    FileSet Set(const std::string& sub) const
    {
        FileSet set;
        for (auto [name, bytes] : Contents(sub)) {
            if (name == ".drevlin.lock") continue;
            const size_t time = bytes.find("\ntime ");
            if (name.ends_with("_manifest.txt") && time != std::string::npos)
                bytes.erase(time + 1, bytes.find('\n', time + 1) - time);
            set[name] = bytes;
        }
        return set;
    }

    // The files of `set` whose names start with `prefix`.
    static FileSet WithPrefix(const FileSet& set, const std::string& prefix)
    {
        FileSet chosen;
        for (const auto& [name, bytes] : set) {
            if (name.starts_with(prefix)) chosen[name] = bytes;
        }
        return chosen;
    }

    // Run A (speed, wheel and arrows) and B (wheel only) each into a fresh folder; keep their sets.
    void MakeReferenceSets()
    {
        // Made in "out", where the tests' runs write, since a manifest names its command line.
        ASSERT_EQ(Run(runA("out")), 0) << err;
        std::filesystem::rename(Path("out"), Path("refA"));
        ASSERT_EQ(Run(runB("out")), 0) << err;
        std::filesystem::rename(Path("out"), Path("refB"));
        setA = Set("refA");
        setB = Set("refB");
        ASSERT_EQ(setA.size(), 6u) << ::testing::PrintToString(setA.size());
        ASSERT_EQ(setB.size(), 4u);
    }

    static std::vector<std::string> runA(const std::string& out)
    {
        return {"-o", out, "--derive", "speed", "--picture", "wheel,arrows", "dis", "a/s.tif"};
    }
    static std::vector<std::string> runB(const std::string& out) { return {"-o", out, "dis", "b/s.tif"}; }

    // Put A's set into "out", as a completed earlier run left it.
    void RestoreA()
    {
        std::filesystem::remove_all(Path("out"));
        std::filesystem::copy(Path("refA"), Path("out"), std::filesystem::copy_options::recursive);
    }

    // Run `words` in the scratch folder in a PID namespace of its own, with its own /proc, as a second
    // container sharing the folder would; its output goes to .stdoutns and .stderrns. Return its exit
    // status, or -1.
    int RunInNewPidNamespace(const std::vector<std::string>& words)
    {
        std::vector<std::string> all = {"unshare", "-p", "-f", "--mount-proc"};
        all.insert(all.end(), words.begin(), words.end());
        std::vector<char*> argv;
        for (std::string& word : all) argv.push_back(word.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        posix_spawn_file_actions_addopen(&actions, 1, ".stdoutns", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, ".stderrns", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = -1;
        const int error = posix_spawnp(&pid, "unshare", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        int raw = 0;
        if (error != 0 || waitpid(pid, &raw, 0) != pid) return -1;
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }

    FileSet setA;
    FileSet setB;
};

// B's commit replaces four names of A's set and removes its other two: one journal, six backups, four
// renames, two removals and the journal's removal, the steps counted by the test-only fault variables.
constexpr int COMMIT_STEPS = 14;

// Regression: a kill at the fourth rename left an older file moved aside under a part name, which the
// next run swept for good, leaving the older Y beside the killed run's picture.
TEST_F(ResultSetTest, AKillAtAnyCommitStepLeavesWholeSetsAndTheNextRunFinishesIt)
{
    MakeReferenceSets();
    for (int step = 1; step <= COMMIT_STEPS + 1; ++step) {
        SCOPED_TRACE("killed at step " + std::to_string(step));
        RestoreA();
        extraEnvironment = {"DREVLIN_TEST_KILL_AT_COMMIT_STEP=" + std::to_string(step)};
        const int status = Run(runB("out"));
        extraEnvironment.clear();
        EXPECT_EQ(status, step <= COMMIT_STEPS ? -1 : 0) << err;
        // Right after the kill: every name of both sets holds A's file or B's, and no name of A's is lost
        // unless B's set, complete, does without it.
        const FileSet killed = WithPrefix(Set("out"), PREFIX);
        for (const auto& [name, bytes] : setB) {
            ASSERT_EQ(killed.count(name), 1u) << name;
            EXPECT_TRUE(bytes == killed.at(name) || setA.at(name) == killed.at(name)) << name;
        }
        // The next run into the folder, of another input, finishes the killed commit first.
        ASSERT_EQ(Run({"-o", "out", "--picture", "none", "dis", "other.tif"}), 0) << err;
        const FileSet after = Set("out");
        EXPECT_TRUE(WithPrefix(after, PREFIX) == (step == 1 ? setA : setB))
            << ::testing::PrintToString(WithPrefix(after, PREFIX).size());
        for (const auto& [name, bytes] : after)
            EXPECT_TRUE(name.starts_with("s_") || name.starts_with("other_")) << name;
    }
}

TEST_F(ResultSetTest, AFailureAtAnyCommitStepLeavesTheOlderSetAsItWas)
{
    MakeReferenceSets();
    for (int step = 1; step <= COMMIT_STEPS; ++step) {
        SCOPED_TRACE("failed at step " + std::to_string(step));
        RestoreA();
        FileSet before = Contents("out");
        before.erase(".drevlin.lock");
        extraEnvironment = {"DREVLIN_TEST_FAIL_AT_COMMIT_STEP=" + std::to_string(step)};
        EXPECT_EQ(Run(runB("out")), 8);
        extraEnvironment.clear();
        EXPECT_NE(err.find("Input/output error"), std::string::npos) << err;
        FileSet after = Contents("out");
        after.erase(".drevlin.lock");
        EXPECT_TRUE(after == before) << ::testing::PrintToString(after.size());
    }
}

// Regression: two runs of different stacks with the same result names, started together, left sets
// mixed from both, mostly with both exiting 0.
TEST_F(ResultSetTest, RunsStartedTogetherLeaveOneWholeSetAndBothSucceed)
{
    MakeReferenceSets();
    for (int trial = 0; trial < 20; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        const pid_t first = Start(runA("out"), "a");
        const pid_t second = Start(runB("out"), "b");
        int rawA = 0;
        int rawB = 0;
        ASSERT_EQ(waitpid(first, &rawA, 0), first);
        ASSERT_EQ(waitpid(second, &rawB, 0), second);
        EXPECT_TRUE(WIFEXITED(rawA) && WEXITSTATUS(rawA) == 0) << ReadAll(Path(".stderra"));
        EXPECT_TRUE(WIFEXITED(rawB) && WEXITSTATUS(rawB) == 0) << ReadAll(Path(".stderrb"));
        const FileSet set = Set("out");
        EXPECT_TRUE(set == setA || set == setB) << ::testing::PrintToString(set.size());
    }
}

// Parts of a run are removed by another run only when the run's lock is free: a lock the test holds
// keeps its parts, whatever process ids say; a run without a lock is gone and its parts are swept.
TEST_F(ResultSetTest, TheSweepKeepsPartsOfRunsHoldingTheirLockAndRemovesTheRest)
{
    std::filesystem::create_directory(Path("out"));
    const std::string live = "LiveRun00001";
    const int lock = open(Path("out/.drevlin-run-" + live + ".lock").c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    const std::vector<std::string> kept = {".drevlin-part-" + live + "-Ab3xYz",
                                           ".drevlin-part-" + live + "-b1", ".drevlin-part-short-abc",
                                           "cells.part123456", ".x.drevlin-part-1-abcdef"};
    const std::vector<std::string> stale = {".drevlin-part-DeadRun00001-abcDEF",
                                            ".drevlin-part-DeadRun00002-journal",
                                            ".drevlin-run-DeadRun00002.lock"};
    for (const std::string& name : kept) std::ofstream(Path("out/" + name)) << "x";
    for (const std::string& name : stale) std::ofstream(Path("out/" + name)) << "x";
    ASSERT_EQ(Run({"-o", "out", "--picture", "none", "dis", "other.tif"}), 0) << err;
    EXPECT_NE(err.find("removed 2 partial files left in out by an interrupted run"), std::string::npos)
        << err;
    const FileSet after = Contents("out");
    for (const std::string& name : kept) EXPECT_EQ(after.count(name), 1u) << name;
    for (const std::string& name : stale) EXPECT_EQ(after.count(name), 0u) << name;
    close(lock);
}

// Regression: a run started in another PID namespace (as from a second container sharing the folder)
// removed the part files of a run still computing, which then failed after all its pairs.
TEST_F(ResultSetTest, ARunInAnotherPidNamespaceLeavesALiveRunsFilesAlone)
{
    if (getuid() != 0 || RunInNewPidNamespace({"true"}) != 0)
        GTEST_SKIP() << "cannot make a PID namespace here (needs root and unshare)";
    WriteMovingStack("long.tif", 160, 120, 120);
    const pid_t live = Start({"-o", "out", "--chunk", "3", "--picture", "none", "-c",
                              "DrevlinFarneback /W=25 /N=6 stack", "long.tif"},
                             "live");
    // Wait for the live run's first part files.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    size_t parts = 0;
    while (parts == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        for (const auto& [name, bytes] : Contents("out")) parts += name.starts_with(".drevlin-part-") ? 1 : 0;
    }
    ASSERT_GT(parts, 0u) << "the live run wrote no part file";
    EXPECT_EQ(RunInNewPidNamespace({DREVLIN_FLOW_PATH, "-o", "out", "--picture", "none", "dis", "other.tif"}),
              0)
        << ReadAll(Path(".stderrns"));
    EXPECT_EQ(ReadAll(Path(".stderrns")).find("removed"), std::string::npos) << ReadAll(Path(".stderrns"));
    int raw = 0;
    ASSERT_EQ(waitpid(live, &raw, 0), live);
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << ReadAll(Path(".stderrlive"));
    EXPECT_EQ(Contents("out").count("long_Farneback-W25-N6_X.tif"), 1u);
}

// Regression: a run with fewer results left the older run's other files under the same prefix, and
// --frames, --convert and a second input of the same stem wrote the names of another run.
TEST_F(ResultSetTest, ASetOwnsItsNames)
{
    const std::vector<std::string> first = {"-o",        "out",          "--derive", "speed",
                                            "--picture", "wheel,arrows", "dis",      "a/s.tif"};
    ASSERT_EQ(Run(first), 0) << err;
    const FileSet full = Set("out");
    // A range has names of its own and leaves the whole stack's set alone.
    ASSERT_EQ(Run({"-o", "out", "--frames", "0:2", "dis", "a/s.tif"}), 0) << err;
    const FileSet ranged = WithPrefix(Set("out"), "s_f0-2_DIS-preset1_");
    EXPECT_EQ(ranged.size(), 4u);
    EXPECT_TRUE(WithPrefix(Set("out"), PREFIX) == full);
    EXPECT_NE(ranged.at("s_f0-2_DIS-preset1_manifest.txt").find("frames 0:2:1 (3 frames)"),
              std::string::npos);
    // The same input without --derive and arrows: the speed field and arrows of the older set go.
    ASSERT_EQ(Run({"-o", "out", "dis", "a/s.tif"}), 0) << err;
    FileSet names;
    for (const auto& [name, bytes] : WithPrefix(Set("out"), PREFIX)) names[name] = "";
    EXPECT_TRUE(names == FileSet({{"s_DIS-preset1_X.tif", ""},
                                  {"s_DIS-preset1_Y.tif", ""},
                                  {"s_DIS-preset1_flow.png", ""},
                                  {"s_DIS-preset1_manifest.txt", ""}}))
        << ::testing::PrintToString(names);
    EXPECT_TRUE(WithPrefix(Set("out"), "s_f0-2_") == ranged);
    // A file the older manifest names but that belongs to no set (a name of another prefix) is never removed.
    std::ofstream(Path("out/s_DIS-preset1_manifest.txt"), std::ios::app) << "file notes.txt\n";
    std::ofstream(Path("out/notes.txt")) << "mine";
    ASSERT_EQ(Run({"-o", "out", "dis", "a/s.tif"}), 0) << err;
    EXPECT_EQ(ReadAll(Path("out/notes.txt")), "mine");
    // Two inputs of one stem in one folder write names of their own, extension kept.
    std::filesystem::copy_file(Path("a/s.tif"), Path("b/s.tiff"));
    ASSERT_EQ(Run({"-o", "both", "--picture", "none", "dis", "b/s.tif"}), 0) << err;
    ASSERT_EQ(Run({"-o", "both", "--picture", "none", "dis", "b/s.tiff"}), 0) << err;
    const FileSet both = Set("both");
    EXPECT_EQ(both.count("s.tif_DIS-preset1_X.tif"), 1u) << ::testing::PrintToString(both.size());
    EXPECT_EQ(both.count("s.tiff_DIS-preset1_X.tif"), 1u);
}

// Regression: an input name of 207 to 236 bytes failed after computing every pair, when the temporary
// name grew past the folder's limit.
TEST_F(ResultSetTest, ANameTooLongIsRefusedBeforeComputing)
{
    const std::string stem(231, 'n');  // with "_DIS-preset1_manifest.txt" one byte over 255
    std::filesystem::copy_file(Path("other.tif"), Path(stem + ".tif"));
    EXPECT_EQ(Run({"-o", "out", "--picture", "none", "dis", stem + ".tif"}), 8);
    EXPECT_NE(err.find("256 bytes long"), std::string::npos) << err;
    EXPECT_EQ(err.find("failed"), std::string::npos) << err;
    EXPECT_TRUE(Set("out").empty());
    // One byte shorter fits, and is written.
    std::filesystem::rename(Path(stem + ".tif"), Path(stem.substr(1) + ".tif"));
    EXPECT_EQ(Run({"-o", "out", "--picture", "none", "dis", stem.substr(1) + ".tif"}), 0) << err;
    EXPECT_EQ(Set("out").count(stem.substr(1) + "_DIS-preset1_manifest.txt"), 1u);
}

// Regression: with standard output closed or full the run exited 0 and the summary was lost.
TEST_F(ResultSetTest, ALostSummaryFailsTheRunAfterTheResultsAreCommitted)
{
    for (const char* target : {"-", "/dev/full"}) {
        SCOPED_TRACE(target);
        stdoutTarget = target;
        EXPECT_EQ(Run({"-o", target[0] == '-' ? "closed" : "full", "--picture", "none", "dis", "other.tif"}),
                  11);
        EXPECT_NE(err.find("the summary cannot be written to standard output"), std::string::npos) << err;
        EXPECT_NE(err.find("the results are committed"), std::string::npos) << err;
        EXPECT_EQ(Set(target[0] == '-' ? "closed" : "full").size(), 3u);
    }
    stdoutTarget.clear();
    // Quiet, nothing is lost.
    stdoutTarget = "/dev/full";
    EXPECT_EQ(Run({"-q", "-o", "quiet", "--picture", "none", "dis", "other.tif"}), 0) << err;
}

}  // namespace
