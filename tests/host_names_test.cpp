// The host's naming rules through messages 150, 152 and 76, and the data-folder services.
#include <cstring>
#include <thread>

#include "bridge/destination_wave.h"
#include "bridge/host_catalogue.h"
#include "bridge/variable_services.h"
#include "host/host_folder_changes.h"
#include "host/host_general_services.h"
#include "host/host_names.h"
#include "host/host_variables.h"
#include "host/host_waves.h"
#include "numconv/numeric_types.h"
#include "tests/bridge_fixture.h"
#include "waves/data_folders.h"
#include "waves/wave_extra_services.h"
#include "waves/wave_services.h"

namespace {

// Each test runs on a freshly started host with the default configuration.
class Names : public BridgeTest {
protected:
    void SetUp() override
    {
        BridgeTest::SetUp();
        StartHost(HostConfig());
    }

    // Makes a 3-point float32 wave, in the current folder when none is given. It uses EXPECT
    // rather than ASSERT because the function returns a value.
    static WaveHandle MakeWave(const char* name, HostFolder* folder = nullptr)
    {
        WaveHandle wave = nullptr;
        const int64_t sizes[] = {3};
        EXPECT_EQ(
            HostMakeWaveIn(folder ? folder : HostCurrentFolder(), &wave, name, TYPE_FLOAT32, sizes, 1, false),
            0);
        return wave;
    }
};

TEST_F(Names, ANameReportedTakenReallyIs)
{
    MakeWave("wave0");
    ASSERT_EQ(HostCreateVariable(HostCurrentFolder(), "V_x", 4), 0);
    HostFolder* sub = nullptr;
    ASSERT_EQ(HostNewFolder(HostRootFolder(), "sub", &sub), 0);
    // 256 characters, one past the 255 that SanitizeObjectName cuts names to further down.
    const std::string longName(256, 'a');
    struct Case {
        int32_t kind;
        const char* name;
        int64_t expected;
    };
    const Case cases[] = {
        {1, "wave1", 0},
        {1, "WAVE0", HOST_ERR_NAME_TAKEN},  // a wave holds it, case aside
        {4, "v_x", HOST_ERR_NAME_TAKEN},    // a variable holds it
        {3, "make", HOST_ERR_NAME_TAKEN},   // an operation of the host's
        {1, "sin", HOST_ERR_NAME_TAKEN},    // a function of the host's
        {11, "sin", 0},                     // folders have a name space of their own
        {11, "sub", HOST_ERR_NAME_TAKEN},
        {1, "sub", 0},
        {1, "my wave", 0},                      // liberal names for waves and folders
        {3, "my wave", HOST_ERR_ILLEGAL_NAME},  // standard names for variables
        {1, "a:b", HOST_ERR_ILLEGAL_NAME},
        {1, "", HOST_ERR_ILLEGAL_NAME},
        {1, longName.c_str(), HOST_ERR_ILLEGAL_NAME},
        {17, "free", HOST_ERR_BAD_NAME_SPACE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A null folder means the current one, here root, which holds wave0, V_x and sub.
        EXPECT_EQ(TestObjectNameConflict(nullptr, c.kind, c.name), c.expected);
    }
    // The folder argument is honoured: "wave0" is free in sub.
    EXPECT_EQ(TestObjectNameConflict(sub, 1, "wave0"), 0);
}

// Messages 42, 77 and 223 make a wave only under a name message 150 allows for a wave, and answer
// an existing wave with Tavra's 27 unless told to replace it. They once took any liberal name (a
// wave "sin" was made) and answered an existing wave with a code of their own.
TEST_F(Names, EveryServiceThatMakesAWaveFollowsTheSameRule)
{
    // wave0 and V_x exist throughout, so each service meets the same names.
    MakeWave("wave0");
    ASSERT_EQ(HostCreateVariable(HostCurrentFolder(), "V_x", 4), 0);
    using Make = int64_t (*)(char* name, int32_t replace);
    struct Service {
        const char* what;
        Make make;
    };
    // The services take a writable name, so each case copies its literal into a buffer. replace
    // reaches ObtainDestinationWave as the flag word 0x05, or as 0.
    const Service services[] = {
        {"MakeWaveWithPoints (42)",
         [](char* name, int32_t replace) -> int64_t {
             WaveHandle wave = nullptr;
             return MakeWaveWithPoints(&wave, name, 3, TYPE_FLOAT32, replace);
         }},
        {"MakeDimensionedWave (77)",
         [](char* name, int32_t replace) -> int64_t {
             WaveHandle wave = nullptr;
             const int64_t dims[11] = {3};
             return MakeDimensionedWave(&wave, name, nullptr, dims, TYPE_FLOAT32, replace);
         }},
        {"ObtainDestinationWave (223)",
         [](char* name, int32_t replace) -> int64_t {
             WaveHandle wave = nullptr;
             const int64_t dims[11] = {3};
             return ObtainDestinationWave(nullptr, name, 0, replace ? 0x05 : 0x00, dims, TYPE_FLOAT32, &wave,
                                          nullptr);
         }},
    };
    struct Case {
        const char* name;
        int32_t replace;
        int64_t expected;
    };
    const Case cases[] = {
        {"wave1", 0, 0},
        {"my wave", 0, 0},                   // a liberal name
        {"WAVE0", 0, HOST_ERR_WAVE_EXISTS},  // a wave holds it, case aside
        {"WAVE0", 1, 0},                     // … and may be replaced
        {"v_x", 1, HOST_ERR_NAME_TAKEN},     // a variable holds it, replace or not
        {"sin", 0, HOST_ERR_NAME_TAKEN},     // a function of the host's
        {"a:b", 0, HOST_ERR_ILLEGAL_NAME},
    };
    for (const Service& service : services) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(service.what) + ": " + c.name);
            char name[256];
            std::strcpy(name, c.name);
            EXPECT_EQ(service.make(name, c.replace), c.expected);
            // A new wave exists only when the call succeeded on a free name. It is killed so the
            // next service finds the name free again.
            const bool madeNew = c.expected == 0 && std::string(c.name) != "WAVE0";
            // HostFindWave matches "WAVE0" to wave0 regardless of case, so that wave is found in
            // every case.
            EXPECT_EQ(HostFindWave(c.name) != nullptr, madeNew || std::string(c.name) == "WAVE0");
            if (madeNew) {
                EXPECT_EQ(HostKillWave(HostFindWave(c.name)), 0);
            }
        }
    }
}

TEST_F(Names, SanitizeMakesLegalNames)
{
    struct Case {
        int32_t liberal;
        const char* in;
        int32_t maximum;
        const char* out;
    };
    // Standard names get an "X" in front of a leading non-letter, "_" for other illegal characters
    // and "X" for an empty name, and maximum cuts the result. Liberal names keep blanks but still
    // replace ":", ";" and both quotes.
    const Case cases[] = {
        {0, "abc", 255, "abc"},
        {0, "2abc", 255, "X2abc"},
        {0, "a b-c", 255, "a_b_c"},
        {0, "#abc", 255, "X_abc"},
        {0, "", 255, "X"},
        {0, "abcdef", 3, "abc"},
        {1, "my wave", 255, "my wave"},
        {1, "a:b;c'd\"e", 255, "a_b_c_d_e"},
        {1, "", 255, "X"},
    };
    for (const Case& c : cases) {
        char buffer[300];
        std::strcpy(buffer, c.in);
        EXPECT_EQ(SanitizeObjectName(c.liberal, buffer, c.maximum), 0) << c.in;
        EXPECT_STREQ(buffer, c.out) << c.in;
    }
    char longName[400];
    std::memset(longName, 'q', 399);
    longName[399] = 0;
    // The limit stays 255 whatever maximum is passed, so 399 characters end up as 255.
    EXPECT_EQ(SanitizeObjectName(0, longName, 1000), 0);
    EXPECT_EQ(std::strlen(longName), 255u);
}

TEST_F(Names, UniqueNamesNumberFromTheCounter)
{
    MakeWave("wave0");
    MakeWave("wave1");
    MakeWave("wave3");
    char result[256];
    int32_t counter = 0;
    // wave0 and wave1 are taken, so counting from 0 gives wave2 and leaves the counter at 3, one
    // past the number used. The next call skips the taken wave3 and leaves the counter at 5.
    EXPECT_EQ(GenerateUniqueName(1, "wave", result, &counter), 0);
    EXPECT_STREQ(result, "wave2");
    EXPECT_EQ(counter, 3);
    EXPECT_EQ(GenerateUniqueName(1, "wave", result, &counter), 0);
    EXPECT_STREQ(result, "wave4");
    EXPECT_EQ(counter, 5);
    // The folder name space ignores the waves; a base long enough is cut to leave room.
    counter = 0;
    EXPECT_EQ(GenerateUniqueName(5, "wave", result, &counter), 0);
    EXPECT_STREQ(result, "wave0");
    counter = 123;
    EXPECT_EQ(GenerateUniqueName(1, std::string(255, 'b').c_str(), result, &counter), 0);
    // 252 characters of base plus "123" makes 255, the name limit.
    EXPECT_EQ(std::string(result), std::string(252, 'b') + "123");
    // Name space 2 is refused by GenerateUniqueName.
    EXPECT_EQ(GenerateUniqueName(2, "x", result, &counter), HOST_ERR_BAD_NAME_SPACE);
}

TEST_F(Names, WorkingFolderAndLookUp)
{
    DataFolderHandle root = nullptr;
    ASSERT_EQ(GetWorkingDataFolder(&root), 0);
    EXPECT_EQ(root, HostRootFolder());
    HostFolder* sub = nullptr;
    ASSERT_EQ(HostNewFolder(HostRootFolder(), "sub", &sub), 0);
    ASSERT_EQ(SetWorkingDataFolder(sub), 0);
    EXPECT_EQ(HostFolderPath(HostCurrentFolder()), "root:sub:");

    // Objects made without a folder go to the current one, and a null folder looks there.
    ASSERT_EQ(SetIntegerVariable("V_n", 1, 0), 0);  // created through the catalogue
    ASSERT_EQ(HostCreateVariable(sub, "S_s", 0), 0);
    MakeWave("w");
    ASSERT_EQ(HostNewFolder(sub, "inner", nullptr), 0);
    struct Case {
        const char* name;
        int32_t kind;
    };
    // "s_S" finds S_s, so lookup ignores case; the reported kind tells variables, waves and
    // folders apart.
    for (Case c : {Case{"V_n", 3}, Case{"s_S", 4}, Case{"w", 1}, Case{"inner", 11}}) {
        int32_t kind = 0;
        EXPECT_EQ(LookUpFolderObject(nullptr, c.name, &kind, nullptr), 0) << c.name;
        EXPECT_EQ(kind, c.kind) << c.name;
    }
    int32_t kind = -7;
    EXPECT_NE(LookUpFolderObject(nullptr, "nothing", &kind, nullptr), 0);
    // V_n was made in sub, the working folder at the time, so looking in root misses it.
    EXPECT_NE(LookUpFolderObject(root, "V_n", &kind, nullptr), 0);  // not in root
    EXPECT_EQ(HostFindWave("w"), HostFindWaveIn(sub, "w"));
    EXPECT_EQ(HostFindWaveIn(HostRootFolder(), "w"), nullptr);

    EXPECT_EQ(SetWorkingDataFolder(root), 0);
    // An address that is not a folder is refused, and the working folder stays root.
    EXPECT_NE(SetWorkingDataFolder(reinterpret_cast<DataFolderHandle>(&kind)), 0);  // not a folder
    EXPECT_EQ(HostCurrentFolder(), HostRootFolder());
    // Path lookup and child lookup find the same folder, with the child name matched regardless of
    // case.
    EXPECT_EQ(HostFolderAtPath("root:sub:inner"), HostChildFolder(sub, "INNER"));
    EXPECT_EQ(HostKillFolder(sub), 0);
    // Killing sub also killed w, the only wave.
    EXPECT_EQ(HostWaveCount(), 0);
    EXPECT_EQ(SetWorkingDataFolder(sub), HOST_ERR_NO_SUCH_FOLDER);  // a killed folder's handle is stale
}

TEST_F(Names, FolderHoldsAndReleases)
{
    HostClearCallLog();
    // Null handles make no host call and answer 0.
    EXPECT_EQ(DataFolderService228(nullptr), 0);
    DataFolderHandle none = nullptr;
    EXPECT_EQ(DataFolderService229(&none), 0);
    EXPECT_EQ(DataFolderService229(nullptr), 0);
    EXPECT_TRUE(HostCallLog().empty());

    DataFolderHandle root = HostRootFolder();
    EXPECT_EQ(DataFolderService228(root), 0);
    std::vector<HostCall> hold = HostCallsWithMessage(228);
    ASSERT_EQ(hold.size(), 1u);
    // Message 228 gets the folder as a word, plus a nonzero second word.
    EXPECT_EQ(hold[0].args[0], WordFromAddress(root));
    EXPECT_NE(hold[0].args[1], 0u);  // the scratch word's address
    // Each hold counts on the folder, and a release takes one off.
    EXPECT_EQ(HostRootFolder()->holds, 1);
    DataFolderHandle variable = root;
    EXPECT_EQ(DataFolderService229(&variable), 0);
    EXPECT_EQ(HostCallsWithMessage(229)[0].args[0], WordFromAddress(&variable));
    EXPECT_EQ(variable, nullptr);  // the host released and cleared it
    EXPECT_EQ(HostRootFolder()->holds, 0);
}

TEST_F(Names, WaveReferencesFollowTheSameNullRules)
{
    HostClearCallLog();
    EXPECT_EQ(WaveService224(nullptr), 0);
    WaveHandle none = nullptr;
    EXPECT_EQ(WaveService225(&none), 0);
    EXPECT_EQ(WaveService225(nullptr), 0);
    EXPECT_TRUE(HostCallLog().empty());

    WaveHandle wave = MakeWave("w");
    // The service returns the host's answer, 5 here, unchanged.
    HostSetServiceAnswer(224, 5);
    EXPECT_EQ(WaveService224(wave), 5);
    std::vector<HostCall> hold = HostCallsWithMessage(224);
    ASSERT_EQ(hold.size(), 1u);
    EXPECT_EQ(hold[0].args[0], WordFromAddress(wave));
    EXPECT_NE(hold[0].args[1], 0u);
    WaveHandle variable = wave;
    EXPECT_EQ(WaveService225(&variable), 0);
    EXPECT_EQ(HostCallsWithMessage(225)[0].args[0], WordFromAddress(&variable));
}

TEST_F(Names, ChangeServicesRunOnTheMainThreadOnly)
{
    HostSetServiceAnswer(126, 12);
    // On the main thread the count is the host's answer to message 126.
    EXPECT_EQ(GetDataFolderChangesCount(), 12);
    // The tick is held at 8000 for the rest of the test.
    HostSetTick(8000);
    HostClearCallLog();
    int64_t results[3] = {-1, -1, -1};
    // Off the main thread each service answers 0 without calling the host.
    std::thread([&] {
        results[0] = ClearDataFolderFlags();
        results[1] = GetDataFolderChangesCount();
        results[2] = GetDataFolderChangeFlags(1, 2);
    }).join();
    EXPECT_EQ(results[0], 0);
    EXPECT_EQ(results[1], 0);
    EXPECT_EQ(results[2], 0);
    EXPECT_TRUE(HostCallLog().empty());
    ASSERT_EQ(CapturedAlerts().size(), 1u);  // one warning for the three
    // The single warning names only ClearDataFolderFlags, the first of the three called.
    EXPECT_EQ(CapturedAlerts()[0].text, "BUG: ClearDataFolderFlags is not threadsafe.\r");
    // Back on the main thread, message 127 is sent with both arguments as given.
    EXPECT_EQ(GetDataFolderChangeFlags(7, 8), 0);
    std::vector<HostCall> flags = HostCallsWithMessage(127);
    ASSERT_EQ(flags.size(), 1u);
    EXPECT_EQ(flags[0].args[0], 7u);
    EXPECT_EQ(flags[0].args[1], 8u);
}

TEST_F(Names, FurtherFolderServicesForwardTheirWords)
{
    const uint64_t w = 0x8877665544332211u;
    const uint64_t n = 0xFFFFFFFFFFFFFFFDu;  // -3 sign-extended
    struct Case {
        int32_t code;
        int64_t (*call)();
        std::vector<uint64_t> words;
    };
    const Case cases[] = {
        {100, [] { return DataFolderService100(0x8877665544332211u, -3, 5); }, {w, n, 5}},
        {105, [] { return DataFolderService105(-3, 0x8877665544332211u); }, {n, w}},
        {115, [] { return DataFolderService115(0x8877665544332211u); }, {w}},
        {120, [] { return DataFolderService120(1, -3, 4, 5, 0x8877665544332211u); }, {1, n, 4, 5, w}},
        {123, [] { return DataFolderService123(1, -3, 2, 3); }, {1, n, 2, 3}},
        {128, [] { return DataFolderService128(1, -3, 2, 3, 4, -3); }, {1, n, 2, 3, 4, n}},
        {160, [] { return DataFolderService160(1, 2, -3, 0x8877665544332211u); }, {1, 2, n, w}},
    };
    // Each service sends its arguments in order as 64-bit words, sign-extending negative ones, and
    // returns the host's answer whole. 0x1234567890 needs more than 32 bits, so a narrowed answer
    // would fail.
    for (const Case& c : cases) {
        HostSetServiceAnswer(c.code, 0x1234567890);
        HostClearCallLog();
        EXPECT_EQ(c.call(), 0x1234567890) << c.code;
        std::vector<HostCall> calls = HostCallsWithMessage(c.code);
        ASSERT_EQ(calls.size(), 1u) << c.code;
        EXPECT_EQ(std::vector<uint64_t>(calls[0].args, calls[0].args + calls[0].argCount), c.words) << c.code;
    }
}

}  // namespace
