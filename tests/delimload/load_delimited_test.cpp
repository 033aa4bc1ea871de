// LoadDelimited end to end: DelimLoad-64.zek loaded into the stand-in host runs command lines on
// real files; the waves and output variables are read back from the host.
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "host/host_paths.h"
#include "tests/delimload/delimload_fixture.h"

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// Equal, NaN matching NaN.
bool SameValues(const std::vector<double>& a, const std::vector<double>& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!(a[i] == b[i] || (std::isnan(a[i]) && std::isnan(b[i])))) return false;
    return true;
}

struct LoadedWave {
    const char* name;
    std::vector<double> values;
};

struct LoadCase {
    const char* what;
    std::string bytes;
    const char* flags;
    std::vector<LoadedWave> waves;
    int32_t type;
};

class LoadDelimited : public DelimLoadTest {};

TEST_F(LoadDelimited, FilesOfEveryShapeBecomeOneWavePerColumn)
{
    const LoadCase cases[] = {
        {"CSV with a header",
         "time,volts\n0,1.5\n1,-2.25\n",
         "",
         {{"time", {0, 1}}, {"volts", {1.5, -2.25}}},
         TYPE_FLOAT32},
        {"white space without a header",
         "  1 2   3\n4\t 5   6  \n",
         "",
         {{"wave0", {1, 4}}, {"wave1", {2, 5}}, {"wave2", {3, 6}}},
         TYPE_FLOAT32},
        {"tabs with a header", "a b\tc\n1\t2\n", "", {{"a_b", {1}}, {"c", {2}}}, TYPE_FLOAT32},
        {"cells that are not numbers",
         "x,y\n1,\n,abc\nnan,-inf\n+2,1e999\n",
         "",
         {{"x", {1, NaN, NaN, 2}}, {"y", {NaN, NaN, -INF, INF}}},
         TYPE_FLOAT32},
        {"CR LF line ends", "p,q\r\n1,2\r\n3,4\r\n", "", {{"p", {1, 3}}, {"q", {2, 4}}}, TYPE_FLOAT32},
        {"CR line ends, last line unended",
         "p,q\r1,2\r3,4",
         "",
         {{"p", {1, 3}}, {"q", {2, 4}}},
         TYPE_FLOAT32},
        {"byte order mark and blank lines",
         "\xEF\xBB\xBF"
         "a,b\n\n1,2\n  \n3,4\n",
         "",
         {{"a", {1, 3}}, {"b", {2, 4}}},
         TYPE_FLOAT32},
        {"numbers read exactly in double precision",
         "v\n0.1\n4.9e-324\n-1.7976931348623157e308\n",
         "/D",
         {{"v", {0.1, 4.9e-324, -1.7976931348623157e308}}},
         TYPE_FLOAT64},
        {"a written NaN is a number, so the file is no file of words",
         "v\nnan\n",
         "",
         {{"v", {NaN}}},
         TYPE_FLOAT32},
        {"single precision rounds to the nearest float",
         "v\n0.1\n1e300\n",
         "",
         {{"v", {static_cast<double>(0.1f), INF}}},
         TYPE_FLOAT32},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = WriteFile("data.txt", c.bytes);
        ASSERT_EQ(Run("LoadDelimited " + std::string(c.flags) + " \"" + path + "\""), 0) << lastError;
        std::string names;
        for (const LoadedWave& w : c.waves) {
            EXPECT_TRUE(SameValues(Values(w.name), w.values)) << w.name;
            ASSERT_NE(HostFindWave(w.name), nullptr);
            EXPECT_EQ(HostWaveType(HostFindWave(w.name)), c.type) << w.name;
            names += std::string(w.name) + ";";
        }
        EXPECT_EQ(HostWaveCount(), static_cast<int32_t>(c.waves.size()));
        EXPECT_EQ(NumberOutput("V_flag"), static_cast<double>(c.waves.size()));
        EXPECT_EQ(StringOutput("S_waveNames"), names);
        EXPECT_EQ(StringOutput("S_fileName"), "data.txt");
        std::string hostFolder;
        ASSERT_EQ(HostNativeToHostForm(folder, &hostFolder), 0);
        EXPECT_EQ(StringOutput("S_path").rfind(hostFolder, 0), 0u) << StringOutput("S_path");
        TearDown();  // a fresh host and folder for the next case
        SetUp();
    }
}

TEST_F(LoadDelimited, AFileInASymbolicPath)
{
    WriteFile("run1.csv", "a\n7\n");
    HostSetSymbolicPath("runs", folder);
    ASSERT_EQ(Run("LoadDelimited /P=\"runs\" \"run1.csv\""), 0) << lastError;
    EXPECT_TRUE(SameValues(Values("a"), {7}));
    EXPECT_EQ(StringOutput("S_fileName"), "run1.csv");
    EXPECT_EQ(Run("LoadDelimited /P=\"runs\" \"absent.csv\""), 606);
    EXPECT_EQ(Run("LoadDelimited /P=\"nowhere\" \"run1.csv\""), HOST_ERR_NO_SYMBOLIC_PATH);
}

TEST_F(LoadDelimited, ANameInUseIsMadeUniqueWithANoticeAndTheOldWaveStays)
{
    WaveHandle old = nullptr;
    const int64_t sizes[] = {3, 0};
    ASSERT_EQ(HostMakeWave(&old, "volts", TYPE_FLOAT64, sizes, 1, false), 0);
    const std::string path = WriteFile("v.csv", "volts\n1\n2\n");
    const size_t noticesBefore = HostNotices().size();
    ASSERT_EQ(Run("LoadDelimited \"" + path + "\""), 0) << lastError;
    EXPECT_TRUE(SameValues(Values("volts"), {0, 0, 0}));  // untouched
    const std::string names = StringOutput("S_waveNames");
    ASSERT_FALSE(names.empty());
    const std::string made = names.substr(0, names.size() - 1);
    EXPECT_NE(made, "volts");
    EXPECT_TRUE(SameValues(Values(made.c_str()), {1, 2}));
    ASSERT_EQ(HostNotices().size(), noticesBefore + 1);
    EXPECT_EQ(HostNotices().back(), "Wave 'volts' changed to '" + made + "' because of a conflict.\r");
    // Quiet: the same again, with no notice.
    ASSERT_EQ(Run("LoadDelimited/Q \"" + path + "\""), 0) << lastError;
    EXPECT_EQ(HostNotices().size(), noticesBefore + 1);
}

TEST_F(LoadDelimited, ReplaceOverwritesWavesButNeverTwoColumnsIntoOne)
{
    WaveHandle old = nullptr;
    const int64_t sizes[] = {5, 0};
    ASSERT_EQ(HostMakeWave(&old, "a", TYPE_FLOAT64, sizes, 1, false), 0);
    const std::string path = WriteFile("aa.csv", "a,a\n1,2\n");
    ASSERT_EQ(Run("LoadDelimited/O \"" + path + "\""), 0) << lastError;
    EXPECT_TRUE(SameValues(Values("a"), {1}));
    const std::string names = StringOutput("S_waveNames");
    ASSERT_EQ(names.rfind("a;", 0), 0u) << names;
    const std::string second = names.substr(2, names.size() - 3);
    EXPECT_NE(second, "a");
    EXPECT_TRUE(SameValues(Values(second.c_str()), {2}));
    EXPECT_EQ(NumberOutput("V_flag"), 2);
}

TEST_F(LoadDelimited, BadFilesGiveTheirCodeAndLeaveNoWave)
{
    struct Bad {
        const char* what;
        std::string bytes;
        int32_t code;
    };
    const Bad cases[] = {
        {"empty", "", 10005},
        {"blank lines only", "\n  \n\r\n", 10005},
        {"a header alone", "a,b\n", 10005},
        {"ragged rows", "a,b\n1,2\n3\n4,5\n", 10003},
        {"a zero byte",
         std::string("1,2\n3,\0"
                     "4\n",
                     8),
         10002},
        {"binary bytes", "1,2\n\x01\x02\x03\n", 10002},
        {"a line longer than any buffer", "1\n" + std::string((1u << 20) + 1, '7') + "\n", 10004},
        // Rows of words alone once loaded as all-NaN waves with no error.
        {"rows of words under a header", "a,b\nfoo,bar\n\nbaz,\n", 10009},
        {"words alone, the first line taken for a header", "x y\nz w\n", 10009},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = WriteFile("bad.txt", c.bytes);
        EXPECT_EQ(Run("LoadDelimited/Q \"" + path + "\""), c.code);
        EXPECT_EQ(HostWaveCount(), 0);
    }
    EXPECT_EQ(Run("LoadDelimited \"" + folder + "/absent.txt\""), 606);
    // The codes' texts come from the module's own list.
    EXPECT_EQ(
        HostErrorMessage(10003),
        "The file's rows have different numbers of columns; the notice output names the first such line.");
    EXPECT_EQ(HostErrorMessage(10004), "A line of the file is longer than 1048576 bytes.");
    EXPECT_EQ(HostErrorMessage(10009),
              "The file holds no number: every cell of its rows is a word or empty.");
}

// The limit is 1,048,576 bytes a line, terminator not counted; a line of exactly that many once
// met the reader's "does not fit" because the buffer had no room left for its terminator.
TEST_F(LoadDelimited, TheLineLimitHoldsToTheByte)
{
    const std::string longest(1u << 20, '7');
    struct Limit {
        const char* what;
        std::string bytes;
        int32_t code;
    };
    const Limit cases[] = {
        {"the longest line, LF", "v\n" + longest + "\n", 0},
        {"the longest line, CR LF", "v\r\n" + longest + "\r\n1\r\n", 0},
        {"the longest line, last and unended", "v\n1\n" + longest, 0},
        {"one byte more, LF", "v\n" + longest + "7\n", 10004},
        {"one byte more, last and unended", "v\n" + longest + "7", 10004},
    };
    for (const Limit& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = WriteFile("long.txt", c.bytes);
        EXPECT_EQ(Run("LoadDelimited/Q/O \"" + path + "\""), c.code) << lastError;
        EXPECT_EQ(HostWaveCount(), 1);  // v, made by the first case and overwritten after
    }
}

// Anything but a regular file is refused before it is read: a FIFO without a writer once made
// the load wait for ever. Should the refusal break, a writer comes after two seconds, so the
// test fails on the code instead of hanging.
TEST_F(LoadDelimited, FilesThatAreNotRegularAreRefusedWithoutWaiting)
{
    const std::string fifo = folder + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::atomic<bool> done{false};
    std::thread rescuer([&] {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!done && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        while (!done) {
            const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) close(writer);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    for (const std::string& path : {fifo, folder, std::string("/dev/null")}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(Run("LoadDelimited \"" + path + "\""), 10010) << lastError;
    }
    done = true;
    rescuer.join();
    EXPECT_EQ(HostWaveCount(), 0);
}

// A header cell named like an output variable once made a wave that the variable could then
// not take: the load stopped with the host's "name in use" and left its waves behind.
TEST_F(LoadDelimited, HeaderCellsNamedLikeTheOutputsGetANumber)
{
    const std::string path = WriteFile("outputs.csv", "S_path,v_FLAG,S_WAVENAMES,s_filename,t\n1,2,3,4,5\n");
    for (const char* flags : {"", "/O"}) {  // the second time the output variables exist already
        SCOPED_TRACE(flags);
        const size_t noticesBefore = HostNotices().size();
        ASSERT_EQ(Run("LoadDelimited" + std::string(flags) + " \"" + path + "\""), 0) << lastError;
        EXPECT_EQ(NumberOutput("V_flag"), 5);
        EXPECT_EQ(StringOutput("S_fileName"), "outputs.csv");
        const std::string names = StringOutput("S_waveNames");
        std::vector<std::string> made;
        for (size_t at = 0, end = 0; (end = names.find(';', at)) != std::string::npos; at = end + 1)
            made.push_back(names.substr(at, end - at));
        ASSERT_EQ(made.size(), 5u) << names;
        for (size_t i = 0; i < made.size(); ++i) {
            for (const char* output : {"S_path", "S_fileName", "S_waveNames", "V_flag"})
                EXPECT_NE(strcasecmp(made[i].c_str(), output), 0) << made[i];
            EXPECT_TRUE(SameValues(Values(made[i].c_str()), {static_cast<double>(i + 1)})) << made[i];
        }
        EXPECT_EQ(made[4], "t");
        ASSERT_GE(HostNotices().size(), noticesBefore + 1);
        EXPECT_EQ(HostNotices()[noticesBefore],
                  "Wave 'S_path' changed to '" + made[0] + "' because of a conflict.\r");
    }
    EXPECT_EQ(HostWaveCount(), 9);  // t overwritten by the second load, the other four made anew
}

// A wave (or any object but a variable of the right kind) holding an output's name would make
// the outputs fail after the waves were made; the load is refused before it makes anything.
TEST_F(LoadDelimited, AnObjectHoldingAnOutputNameRefusesTheLoadUpFront)
{
    WaveHandle blocker = nullptr;
    const int64_t sizes[] = {1, 0};
    ASSERT_EQ(HostMakeWave(&blocker, "s_FileName", TYPE_FLOAT64, sizes, 1, false), 0);
    EXPECT_EQ(Run("LoadDelimited \"" + WriteFile("b.csv", "b,c\n1,2\n") + "\""), 10011);
    EXPECT_EQ(HostWaveCount(), 1);  // the blocker alone
    EXPECT_EQ(StringOutput("S_path"), "(not set)");
    EXPECT_EQ(StringOutput("S_waveNames"), "(not set)");
    ASSERT_FALSE(HostNotices().empty());
    EXPECT_EQ(HostNotices().back(),
              "LoadDelimited sets the variable S_fileName, but another kind of object in "
              "the current data folder has that name.\r");
}

// A failed load keeps the output variables of the load before it and every wave that was there:
// a wave /O would overwrite is changed only after the new waves stand, and is never removed.
TEST_F(LoadDelimited, AFailedLoadLeavesTheOldWavesAndOutputsAsTheyWere)
{
    ASSERT_EQ(Run("LoadDelimited \"" + WriteFile("first.csv", "a\n7\n") + "\""), 0) << lastError;
    const std::string path = WriteFile("three.csv", "a,b,c\n1,2,3\n");
    // The host refuses the second wave made (c; b is the first) with a code the loader does not retry.
    HostSettings().failMessage = 42;
    HostSettings().failMessageCall = 3;  // the first load made one wave
    HostSettings().failMessageError = 27;
    EXPECT_EQ(Run("LoadDelimited/O/Q \"" + path + "\""), 27);
    EXPECT_TRUE(SameValues(Values("a"), {7}));
    EXPECT_EQ(HostWaveCount(), 1);
    EXPECT_EQ(NumberOutput("V_flag"), 1);
    EXPECT_EQ(StringOutput("S_waveNames"), "a;");
    EXPECT_EQ(StringOutput("S_fileName"), "first.csv");
}

TEST_F(LoadDelimited, RaggedRowsAreNamedByLine)
{
    const std::string path = WriteFile("r.csv", "a,b\n1,2\n\n3\n");
    EXPECT_EQ(Run("LoadDelimited \"" + path + "\""), 10003);
    ASSERT_FALSE(HostNotices().empty());
    EXPECT_EQ(HostNotices().back(), "Line 4 has 1 columns where the first row has 2.\r");
}

TEST_F(LoadDelimited, WavesMadeBeforeAFailureAreRemoved)
{
    const std::string path = WriteFile("three.csv", "a,b,c\n1,2,3\n");
    // The host refuses the second wave with a code the loader does not retry.
    HostSettings().failMessage = 42;
    HostSettings().failMessageCall = 2;
    HostSettings().failMessageError = 27;
    EXPECT_EQ(Run("LoadDelimited/Q \"" + path + "\""), 27);
    EXPECT_EQ(HostWaveCount(), 0);
    EXPECT_EQ(NumberOutput("V_flag"), -1);  // not published
}

}  // namespace
