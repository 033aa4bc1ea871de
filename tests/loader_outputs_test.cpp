// The loader's wave maker and output variables, end to end against the stand-in host's
// folders, waves, variables and operations.
#include <cstring>
#include <string>
#include <vector>

#include <optional>

#include "bridge/error_codes.h"
#include "bridge/host_catalogue.h"
#include "bridge/message_codes.h"
#include "bridge/variable_services.h"
#include "host/host_data_folders.h"
#include "host/host_names.h"
#include "host/host_operations.h"
#include "host/host_paths.h"
#include "host/host_variables.h"
#include "host/host_waves.h"
#include "numconv/numeric_types.h"
#include "support/loader_outputs.h"
#include "tests/file_fixture.h"
#include "waves/wave_messages.h"

namespace {

// Root holds the wave wave0, the wave of 255 a's, the numeric variable V_x and the string
// X_taken.
class LoaderWaves : public BridgeTest {
protected:
    void SetUp() override
    {
        BridgeTest::SetUp();
        // Populate is also called once per case in the wave test, and each call restarts the host,
        // so every case starts from the same root contents.
        Populate(HostConfig());
    }

    // StartHost discards whatever the previous host held, so this builds the root contents from
    // nothing. An ASSERT failure here returns only from this helper, not from the test.
    void Populate(const HostConfig& config)
    {
        StartHost(config);
        MakeWave("wave0");
        // A string of the longest name, so that a wave of that name is refused and retried.
        ASSERT_EQ(HostCreateVariable(HostRootFolder(), std::string(255, 'a'), 0), 0);
        // Type word 4 makes a numeric variable and 0 a string, the same words the creation calls
        // carry in the variable tests.
        ASSERT_EQ(HostCreateVariable(HostRootFolder(), "V_x", 4), 0);
        ASSERT_EQ(HostCreateVariable(HostRootFolder(), "X_taken", 0), 0);
        // Cleared last, so the tests' call counts see only the loader's own calls and none of this
        // setup.
        HostClearCallLog();
    }

    // A two-point float wave made in root without overwriting. The name is streamed into the
    // failure message so a failed setup shows which wave it was.
    static void MakeWave(const char* name)
    {
        WaveHandle wave = nullptr;
        const int64_t sizes[] = {2};
        ASSERT_EQ(HostMakeWaveIn(HostRootFolder(), &wave, name, TYPE_FLOAT32, sizes, 1, false), 0) << name;
    }
};

// One row per case. failResult is turned into the host's configured refusal of the make message,
// and the remaining fields are what the loader must return, send, leave in the buffer and notify.
struct LoaderWaveCase {
    const char* what;
    std::string name;
    int32_t flags;
    int32_t failResult;  // the host refuses the first make with this result (0: it does not)
    int32_t expected;
    int32_t attempts;       // makes sent to the host
    std::string finalName;  // the caller's buffer afterwards
    std::string madeName;   // the wave made ("" when none was)
    std::vector<std::string> notices;
};

TEST_F(LoaderWaves, MakesRetriesOnceAndTellsTheUser)
{
    const std::string a255(255, 'a');
    // Prefixing "X_" to a 255-character name and keeping 253 of its characters holds the retry
    // name at 255.
    const std::string x255 = "X_" + std::string(253, 'a');
    // The full notice is 21 + 255 + 18 + 255 = 549 characters, so the expected text is the first
    // 382 of them, without the ending the shorter notices carry.
    const std::string longNotice =
        ("Name conflict making " + a255 + ", name changed to " + x255).substr(0, 382);
    // clang-format off
    const LoaderWaveCase cases[] = {
        {"free name", "col0", 0, 0, 0, 1, "col0", "col0", {}},
        {"double precision", "col0", LOADFLAG_FLOAT64, 0, 0, 1, "col0", "col0", {}},
        {"replaces an existing wave", "wave0", LOADFLAG_REPLACE | LOADFLAG_FLOAT64, 0, 0, 1, "wave0", "wave0", {}},
        {"existing wave without replace: the host's 27 is final", "wave0", 0, 0, 27, 1, "wave0", "",
         {"Error making wave0\r"}},
        {"silent", "V_x", LOADFLAG_SILENT | LOADFLAG_FLOAT64, 0, 0, 2, "X_V_x", "X_V_x", {}},
        {"a name of the host's own", "sin", 0, 0, 0, 2, "X_sin", "X_sin",
         {"Name conflict making sin, name changed to X_sin\r"}},
        {"illegal name made standard", "1st:col", 0, 0, 0, 2, "X_1st_col", "X_1st_col",
         {"Name conflict making 1st:col, name changed to X_1st_col\r"}},
        {"a variable's name, replace set", "V_x", LOADFLAG_REPLACE, 0, 0, 2, "X_V_x", "X_V_x",
         {"Name conflict making V_x, name changed to X_V_x\r"}},
        {"255 characters", a255, 0, 0, 0, 2, x255, x255, {longNotice}},  // the notice is cut to 382
        {"result 1 is final", "col0", 0, 1, 1, 1, "col0", "", {"Error making col0\r"}},
        {"result 27 is final", "col0", 0, 27, 27, 1, "col0", "", {"Error making col0\r"}},
        {"result 27, silent", "col0", LOADFLAG_SILENT, 27, 27, 1, "col0", "", {}},
        {"another refusal is retried", "col0", 0, 9021, 0, 2, "X_col0", "X_col0",
         {"Name conflict making col0, name changed to X_col0\r"}},
        {"second attempt fails", "taken", LOADFLAG_REPLACE, 9021, HOST_ERR_NAME_TAKEN, 2, "taken", "",
         {"Name conflict making taken, name changed to X_taken\r", "Error making taken\r"}},
        {"second attempt fails, silent", "taken", LOADFLAG_SILENT, 9021, HOST_ERR_NAME_TAKEN, 2, "taken", "", {}},
    };
    // clang-format on
    for (const LoaderWaveCase& c : cases) {
        SCOPED_TRACE(c.what);
        HostConfig config;
        // With failMessage 0 the host refuses nothing; otherwise the make is refused with
        // failResult, which the rows' own note limits to the first make.
        config.failMessage = c.failResult ? MSG_MAKE_WAVE_WITH_POINTS : 0;
        config.failMessageError = c.failResult;
        Populate(config);
        // 256 bytes hold the longest name plus its terminator; the loader rewrites this buffer in
        // place with the retry name.
        char name[256];
        std::memcpy(name, c.name.c_str(), c.name.size() + 1);
        // Preset to a non-null value that no real wave has, so the checks below catch a call that
        // leaves the handle untouched instead of clearing it on failure or setting it on success.
        WaveHandle wave = reinterpret_cast<WaveHandle>(&name);  // must be cleared or set
        // The 10 is the point count: it reappears as each make's args[2] and as the made wave's
        // one dimension.
        EXPECT_EQ(MakeLoaderWave(4, name, 10, c.flags, &wave), c.expected);
        EXPECT_EQ(std::string(name), c.finalName);
        EXPECT_EQ(HostNotices(), c.notices);
        const std::vector<HostCall> makes = HostCallsWithMessage(MSG_MAKE_WAVE_WITH_POINTS);
        ASSERT_EQ(makes.size(), static_cast<size_t>(c.attempts));
        const int32_t type = (c.flags & LOADFLAG_FLOAT64) ? TYPE_FLOAT64 : TYPE_FLOAT32;
        // Compared with the masked flag bit as it stands, not with 0 or 1.
        for (const HostCall& make : makes) {  // the same count, type and overwrite flag both times
            EXPECT_EQ(make.args[2], 10u);
            EXPECT_EQ(make.args[3], static_cast<uint64_t>(type));
            EXPECT_EQ(make.args[4], static_cast<uint64_t>(c.flags & LOADFLAG_REPLACE));
        }
        // A failed case must have nulled the handle; nothing else about a wave can be checked.
        if (c.madeName.empty()) {
            EXPECT_EQ(wave, nullptr);
            continue;
        }
        ASSERT_NE(wave, nullptr);
        // The made wave is found in root under its final name, which is the same name the caller's
        // buffer now holds.
        EXPECT_EQ(HostFindWaveIn(HostRootFolder(), c.madeName.c_str()), wave);
        EXPECT_EQ(HostWaveName(wave), c.madeName);
        EXPECT_EQ(HostWaveType(wave), type);
        int64_t sizes[4] = {};
        // The returned count of dimensions is 1, and only sizes[0] is filled in.
        EXPECT_EQ(HostWaveDimensions(wave, sizes), 1);
        EXPECT_EQ(sizes[0], 10);
    }
}

// The four output variables against a scratch folder that exists on disk.
class LoaderResults : public FileTest {
protected:
    void SetUp() override
    {
        FileTest::SetUp();
        // The trailing slash makes the conversion yield the folder form that S_path is expected to
        // hold.
        ASSERT_EQ(HostNativeToHostForm(folder + "/", &hostFolder), 0);
    }

    // The value of a string variable of the current folder, or nothing when there is none.
    static std::optional<std::string> Text(const char* name)
    {
        std::string text;
        // Any failed read, such as a missing variable, gives nullopt, which lets the tests tell
        // "never set" from an empty string.
        if (HostReadStringVariable(HostCurrentFolder(), name, &text) != 0) return std::nullopt;
        return text;
    }

    static std::optional<double> Number(const char* name)
    {
        double real = 0;
        // Only the real part is read; the null pointer skips the imaginary part.
        if (HostReadNumericVariable(HostCurrentFolder(), name, &real, nullptr) != 0) return std::nullopt;
        return real;
    }

    // Each logged call reduced to its message code, in the order the calls were made.
    static std::vector<int32_t> Codes()
    {
        std::vector<int32_t> codes;
        for (const HostCall& call : HostCallLog()) codes.push_back(call.message);
        return codes;
    }

    std::string hostFolder;  // the scratch folder in the host's form, ending in ':'
};

TEST_F(LoaderResults, FileNameAndFolderOfEachPathForm)
{
    struct Case {
        const char* what;
        std::string path;
        std::string fileName;
        bool folderSet;  // S_path becomes the scratch folder, else it keeps "before"
        bool split;      // the path goes to the host's split
    };
    // With "/run1.txt" the path is 1 + 1995 + 9 = 2005 bytes. That is over 2000, so it is never
    // sent to the split, yet the file name is still found.
    const std::string longFolder = "/" + std::string(1995, 'd');
    const Case cases[] = {
        {"native path", folder + "/run1.txt", "run1.txt", true, true},
        {"native name with a colon", folder + "/a:b.txt", "a:b.txt", true, true},
        {"native name with a backslash", folder + "/a\\b.txt", "a\\b.txt", true, true},
        {"native folder path", folder + "/", "", true, true},
        {"native relative path", "no_such_drevlin_folder/run1.txt", "run1.txt", false, true},
        {"native path, no such folder", "/no_such_drevlin_folder/run1.txt", "run1.txt", false, true},
        {"native folder not convertible", folder + "/\xFF/run1.txt", "run1.txt", false, true},
        {"native path over 2000 bytes", longFolder + "/run1.txt", "run1.txt", false, false},
        {"host form", hostFolder + "run1.txt", "run1.txt", true, true},
        {"host form, no such folder", "hd:data:run1.txt", "run1.txt", false, true},
        {"drive letter and backslashes", "C:\\data\\run1.txt", "run1.txt", false, true},
        {"drive letter alone", "C:run1.txt", "run1.txt", false, true},
        {"bare name", "run1.txt", "run1.txt", false, false},
        {"empty path", "", "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh host. S_path is preset to "before" so a case that yields no
        // folder can be seen to leave it alone.
        StartHost(HostConfig());
        ASSERT_EQ(SetTextVariable("S_path", "before", 0), 0);
        // Cleared after the preset store, so the split and conversion counts below come from the
        // publishing call alone.
        HostClearCallLog();
        EXPECT_EQ(PublishLoaderResultsAsVariables(c.path.c_str(), -5, "wave0;wave1;"), 0);
        EXPECT_EQ(Text("S_fileName"), c.fileName);
        EXPECT_EQ(Text("S_path"), c.folderSet ? hostFolder : "before");
        EXPECT_EQ(Text("S_waveNames"), "wave0;wave1;");
        EXPECT_EQ(Number("V_flag"), -5.0);
        // The split is sent only in the cases marked for it. The host-form conversion happens
        // exactly when S_path is set, which ties the folder to the conversion.
        EXPECT_EQ(HostCallsWithMessage(MSG_SPLIT_FULL_PATH).size(), c.split ? 1u : 0u);
        EXPECT_EQ(HostCallsWithMessage(MSG_PATH_TO_HOST_FORM).size(), c.folderSet ? 1u : 0u);
    }
}

TEST_F(LoaderResults, PlainVariablesAreCreatedWhenMissing)
{
    const std::string path = folder + "/run1.txt";
    // The first argument 0 publishes plain variables; the operation tests pass 1 to go through
    // operation outputs instead.
    EXPECT_EQ(PublishLoaderResults(0, path.c_str(), 7, "w0;"), 0);
    // Each variable: a store that finds nothing, a creation with the kind's type word, a store.
    const std::vector<int32_t> codes = {MSG_SPLIT_FULL_PATH,
                                        MSG_PATH_TO_NATIVE,
                                        MSG_PATH_TO_HOST_FORM,
                                        6,
                                        45,
                                        6,
                                        6,
                                        45,
                                        6,
                                        6,
                                        45,
                                        6,
                                        5,
                                        45,
                                        5};
    EXPECT_EQ(Codes(), codes);
    std::vector<uint64_t> typeWords;
    for (const HostCall& call : HostCallsWithMessage(45)) typeWords.push_back(call.args[1]);
    // args[1] of each creation is the type word, in publishing order: three strings, then the
    // numeric V_flag.
    EXPECT_EQ(typeWords, (std::vector<uint64_t>{0, 0, 0, 4}));  // three strings and a real
    EXPECT_EQ(Text("S_path"), hostFolder);
    EXPECT_EQ(Text("S_fileName"), "run1.txt");
    EXPECT_EQ(Text("S_waveNames"), "w0;");
    EXPECT_EQ(Number("V_flag"), 7.0);

    // Now they exist: one store each, new values.
    HostClearCallLog();
    // INT32_MIN is exactly representable as a double, and the empty list stores an empty string.
    // No creation (45) appears because all four variables exist now, and S_path keeps the folder
    // from the first call.
    EXPECT_EQ(PublishLoaderResults(0, "hd:run2.txt", INT32_MIN, ""), 0);
    EXPECT_EQ(Codes(), (std::vector<int32_t>{174, MSG_SPLIT_FULL_PATH, MSG_PATH_TO_NATIVE, 6, 6, 5}));
    EXPECT_EQ(Text("S_path"), hostFolder);
    EXPECT_EQ(Text("S_fileName"), "run2.txt");
    EXPECT_EQ(Text("S_waveNames"), "");
    EXPECT_EQ(Number("V_flag"), static_cast<double>(INT32_MIN));
}

// Operation outputs are set from within a running operation; the test's operation publishes
// what these hold.
std::string publishedPath;
// Shared between the test and the operation body. Starting at -1 shows a run that never happened.
int32_t publishResult = -1;

// Always returns 0, so the command succeeds even when publishing fails; the test reads the
// publishing result from publishResult instead.
int32_t PublishAsOperation(void*)
{
    publishResult = PublishLoaderResults(1, publishedPath.c_str(), 3, "a;b;");
    return 0;
}

TEST_F(LoaderResults, OperationOutputsThroughTheOutputServices)
{
    // V_flag is the numeric output and the three S_ names the string outputs. The 12 is the block
    // a parameterless template takes, as in the variable tests.
    ASSERT_EQ(RegisterOperation("LoadAll", "V_flag;", "S_path;S_fileName;S_waveNames;", 12,
                                reinterpret_cast<const void*>(&PublishAsOperation), 0),
              0);
    publishedPath = folder + "/run1.txt";
    HostClearCallLog();
    ASSERT_EQ(ZEKCommand("LoadAll"), 0);
    EXPECT_EQ(publishResult, 0);
    EXPECT_EQ(Text("S_path"), hostFolder);
    EXPECT_EQ(Text("S_fileName"), "run1.txt");
    EXPECT_EQ(Text("S_waveNames"), "a;b;");
    EXPECT_EQ(Number("V_flag"), 3.0);
    // The counts match three string outputs and one numeric output, and none of the plain store or
    // create messages 5, 6 and 45 is sent.
    EXPECT_EQ(HostCallsWithMessage(189).size(), 3u);
    EXPECT_EQ(HostCallsWithMessage(188).size(), 1u);
    for (int32_t plain : {5, 6, 45}) EXPECT_TRUE(HostCallsWithMessage(plain).empty()) << plain;
}

TEST_F(LoaderResults, FirstFailureEndsThePublishing)
{
    // An operation that did not declare S_waveNames: the two before it are set, V_flag is not.
    ASSERT_EQ(RegisterOperation("LoadSome", "V_flag;", "S_path;S_fileName;", 12,
                                reinterpret_cast<const void*>(&PublishAsOperation), 0),
              0);
    publishedPath = folder + "/run1.txt";
    ASSERT_EQ(ZEKCommand("LoadSome"), 0);
    // The operation still returned 0, so only publishResult carries the undeclared-output error
    // from the S_waveNames step.
    EXPECT_EQ(publishResult, HOST_ERR_NOT_AN_OUTPUT);
    EXPECT_EQ(Text("S_path"), hostFolder);
    EXPECT_EQ(Text("S_fileName"), "run1.txt");
    // Publishing goes S_path, S_fileName, S_waveNames, V_flag and stops at the first failure, so
    // neither of the last two is set.
    EXPECT_EQ(Text("S_waveNames"), std::nullopt);
    EXPECT_EQ(Number("V_flag"), std::nullopt);
    EXPECT_TRUE(HostCallsWithMessage(188).empty());

    // Outside an operation even S_path fails, and nothing else is tried.
    HostClearCallLog();
    EXPECT_EQ(PublishLoaderResults(1, publishedPath.c_str(), 3, "a;"), HOST_ERR_NO_RUNNING_OPERATION);
    // The single string-output call is the failed S_path one; nothing after it was attempted.
    EXPECT_EQ(HostCallsWithMessage(189).size(), 1u);

    // A plain variable that cannot be made: S_waveNames is a number already.
    StartHost(HostConfig());
    // A numeric variable under a string's name makes the S_waveNames store fail with something
    // other than "no such variable".
    ASSERT_EQ(HostCreateVariable(HostCurrentFolder(), "S_waveNames", 4), 0);
    EXPECT_NE(PublishLoaderResultsAsVariables("run1.txt", 3, "a;"), 0);
    EXPECT_EQ(Text("S_fileName"), "run1.txt");
    EXPECT_EQ(Number("V_flag"), std::nullopt);
    // V_flag is never reached, so no numeric store (5) is sent.
    EXPECT_EQ(HostCallsWithMessage(5).size(), 0u);
}

TEST_F(LoaderResults, FailingSplitLeavesThePathAlone)
{
    HostConfig config;
    // The host refuses the split message, so no folder can be derived from the path.
    config.failMessage = MSG_SPLIT_FULL_PATH;
    StartHost(config);
    ASSERT_EQ(SetTextVariable("S_path", "before", 0), 0);
    const std::string path = folder + "/run1.txt";
    // The failed split still gives an overall result of 0. The file name is taken from the path
    // anyway, and V_flag is stored.
    EXPECT_EQ(PublishLoaderResultsAsVariables(path.c_str(), 1, "w;"), 0);
    EXPECT_EQ(Text("S_path"), "before");
    EXPECT_EQ(Text("S_fileName"), "run1.txt");
    EXPECT_EQ(Number("V_flag"), 1.0);
}

}  // namespace
