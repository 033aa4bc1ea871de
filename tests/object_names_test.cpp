// Names for new objects, end to end against the stand-in host's folders, objects and naming
// rules, and the standard-name fixer.
#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "bridge/error_codes.h"
#include "host/host_data_folders.h"
#include "host/host_folder_changes.h"
#include "host/host_general_services.h"
#include "host/host_names.h"
#include "host/host_variables.h"
#include "host/host_waves.h"
#include "numconv/numeric_types.h"
#include "support/object_names.h"
#include "tests/bridge_fixture.h"

namespace {

// The naming calls in the order they reached the host: the code and the name or folder path.
std::vector<std::string>& Trace()
{
    static std::vector<std::string> trace;
    return trace;
}

// Turns an argument word back into a C string; a zero word is shown as "(null)" instead of being
// read.
std::string TextAt(uint64_t word) { return word ? reinterpret_cast<const char*>(word) : "(null)"; }

// Observer installed by StartTrace. It sees every host call but appends only the codes tested
// here, so expected traces list just these, each as the bare code or the code followed by the text
// or folder path it carried.
void RecordNamingCall(const HostCall& call)
{
    const int32_t m = call.message;
    if (m == 106) Trace().push_back("106");
    if (m == 107) {
        // The first argument word of 107 is read as a folder handle; a word the host does not know
        // as a folder is shown as "(not a folder)", which FolderThatCannotBeMadeCurrentEndsAtOnce
        // expects.
        HostFolder* folder = HostFolderFromHandle(reinterpret_cast<DataFolderHandle>(call.args[0]));
        Trace().push_back("107 " + (folder ? HostFolderPath(folder) : std::string("(not a folder)")));
    }
    if (m == 152) Trace().push_back("152 " + TextAt(call.args[1]));
    if (m == 159) Trace().push_back("159 " + TextAt(call.args[1]));
    // For 150 the name is the third argument word, not the second as for 152, 159 and 76.
    if (m == 150) Trace().push_back("150 " + TextAt(call.args[2]));
    if (m == 76) Trace().push_back("76 " + TextAt(call.args[1]));
    if (m == 8) Trace().push_back("8");
}

// Requests of 300 characters come back cut to 255, so A255 is the longest name the cases keep
// whole. A250 leaves room for a numbered suffix without cutting.
const std::string A250(250, 'a');
const std::string A255(255, 'a');
const std::string A300(300, 'a');
const std::string B300(300, 'b');
// Result buffers start with this text, so a call that must not write can be checked with one
// string comparison.
constexpr const char* UNTOUCHED = "untouched";

// Root, the current folder, holds waves wave0, data, run7, cos5 and a255 (255 a's), the
// numeric variables V_x and sin5, the string S_s and the sub-folder sub.
class ObjectNames : public BridgeTest {
protected:
    // Set by HostNewFolder in Populate; each later Populate replaces it with the new host's
    // folder.
    HostFolder* sub = nullptr;

    void SetUp() override
    {
        BridgeTest::SetUp();
        Populate(HostConfig());
    }

    // A fresh host with the objects above.
    void Populate(const HostConfig& config)
    {
        // Tests that call Populate again depend on this fresh start.
        // NoticeNamesTheKindAndBothNames, for example, expects exactly one notice after each case.
        StartHost(config);
        for (const std::string& name :
             {std::string("wave0"), std::string("data"), std::string("run7"), std::string("cos5"), A255})
            MakeWave(HostRootFolder(), name.c_str());
        // V_x and sin5 are made with 4 and S_s with 0 as the third argument; the cases below treat
        // S_s as the string and V_x as the number.
        ASSERT_EQ(HostCreateVariable(HostRootFolder(), "V_x", 4), 0);
        ASSERT_EQ(HostCreateVariable(HostRootFolder(), "sin5", 4), 0);
        ASSERT_EQ(HostCreateVariable(HostRootFolder(), "S_s", 0), 0);
        ASSERT_EQ(HostNewFolder(HostRootFolder(), "sub", &sub), 0);
        // The trace begins only after the objects exist, so setup calls never appear in expected
        // traces.
        StartTrace();
    }

    void TearDown() override
    {
        // Removed before the base teardown so no later host call lands in the shared static trace.
        HostSetCallObserver(nullptr);
        BridgeTest::TearDown();
    }

    static void StartTrace()
    {
        Trace().clear();
        // Clearing the call log as well makes HostCallLog and HostCallsWithMessage count only
        // calls made after this point.
        HostClearCallLog();
        HostSetCallObserver(RecordNamingCall);
    }

    static void MakeWave(HostFolder* folder, const char* name)
    {
        WaveHandle wave = nullptr;
        const int64_t sizes[] = {2};
        // An ASSERT here returns only from this helper, not from the test. The test goes on even
        // if the wave was not made, with the name streamed into the message.
        ASSERT_EQ(HostMakeWaveIn(folder, &wave, name, TYPE_FLOAT32, sizes, 1, false), 0) << name;
    }
};

// One call's inputs and what it must give.
struct NameCase {
    const char* what;
    std::string requested;
    // objectType passed to the call: the labels and notice texts show 1 for waves, 3 for numeric
    // variables, 4 for strings and 11 for data folders.
    int32_t kind;
    // Honoured only for waves and folders; kinds 3 and 4 get "my_wave" even with it set.
    int32_t liberal;
    int32_t overwrite;
    // Nonzero makes the call append the counter even to a free name, as "base" with counter 7
    // becomes "base7".
    int32_t base;
    // Value the counter holds going in. counterAfter is its value coming out, one past the last
    // number tried.
    int32_t counter;
    std::string expected;
    int32_t changed;
    int32_t overwriteOut;
    int32_t counterAfter;
    bool notice;  // reportChange is 1 in every case
};

TEST_F(ObjectNames, RequestedNamesBecomeFinalNames)
{
    // Worked examples. "wave0" for a variable is held by a wave, so counter 3 gives wave03 and
    // leaves 4. Counter INT_MAX yields base2147483647 and wraps to INT_MIN. Counter -4 appears as
    // "_4" and steps to -3. "9" plus 300 a's gains an X and is cut to 255: "X9" plus 253 a's. A
    // base of 250 with six digits drops one a, giving 249 + 6 = 255.
    const NameCase cases[] = {
        {"free standard name", "fresh", 1, 0, 0, 0, 0, "fresh", 0, 0, 0, false},
        {"free liberal wave name", "my wave", 1, 1, 0, 0, 0, "my wave", 0, 0, 0, false},
        {"liberal name not allowed", "my wave", 1, 0, 0, 0, 0, "my_wave", 1, 0, 0, false},
        {"liberal flag ignored for variables", "my wave", 3, 1, 0, 0, 0, "my_wave", 1, 0, 0, false},
        {"liberal flag ignored for strings", "my wave", 4, 1, 0, 0, 0, "my_wave", 1, 0, 0, false},
        {"liberal folder name", "my folder", 11, 1, 0, 0, 0, "my folder", 0, 0, 0, false},
        {"existing wave, may overwrite", "wave0", 1, 0, 1, 0, 0, "wave0", 0, 1, 0, false},
        {"existing wave in other case", "WAVE0", 1, 0, 1, 0, 0, "WAVE0", 0, 1, 0, false},
        {"existing wave, no overwrite", "wave0", 1, 0, 0, 0, 0, "wave00", 1, 0, 1, true},
        {"wave's name for a variable", "wave0", 3, 0, 1, 0, 3, "wave03", 1, 0, 4, true},
        {"existing variable", "V_x", 3, 0, 1, 0, 0, "V_x", 0, 1, 0, false},
        {"string's name for a number", "S_s", 3, 0, 1, 0, 0, "S_s0", 1, 0, 1, true},
        {"existing string", "S_s", 4, 0, 1, 0, 0, "S_s", 0, 1, 0, false},
        {"existing folder", "sub", 11, 0, 1, 0, 0, "sub", 0, 1, 0, false},
        {"existing folder, no overwrite", "sub", 11, 0, 0, 0, 0, "sub0", 1, 0, 1, true},
        {"folder's name for a wave", "sub", 1, 0, 1, 0, 0, "sub0", 1, 0, 1, true},
        {"wave's name for a folder", "wave0", 11, 0, 1, 0, 0, "wave00", 1, 0, 1, true},
        {"reserved name numbered past a variable", "sin", 1, 0, 1, 0, 5, "sin6", 1, 0, 7, false},
        {"reserved name numbered onto a wave", "cos", 1, 0, 1, 0, 5, "cos5", 1, 1, 6, false},
        {"reserved name, no overwrite", "sin", 1, 0, 0, 0, 5, "sin6", 1, 0, 7, true},
        {"base name, may overwrite", "base", 1, 0, 1, 1, 7, "base7", 1, 0, 8, false},
        {"base name onto a wave", "run", 1, 0, 1, 1, 7, "run7", 1, 1, 8, false},
        {"base name, no overwrite", "run", 1, 0, 0, 1, 7, "run8", 1, 0, 9, false},
        {"base name, counter at its top", "base", 1, 0, 1, 1, INT_MAX, "base2147483647", 1, 0, INT_MIN,
         false},
        {"base name, negative counter", "base", 3, 0, 1, 1, -4, "base_4", 1, 0, -3, false},
        {"250 characters", A250, 1, 0, 0, 0, 0, A250, 0, 0, 0, false},
        {"255 characters, existing wave", A255, 1, 0, 1, 0, 0, A255, 0, 1, 0, false},
        {"300 characters", B300, 3, 0, 0, 0, 0, std::string(255, 'b'), 1, 0, 0, false},
        {"300 characters, a wave holds the cut name", A300, 3, 0, 0, 0, 0, std::string(254, 'a') + "0", 1, 0,
         1, true},
        {"300 characters onto a wave", A300, 1, 0, 1, 0, 0, A255, 1, 1, 0, false},
        {"300 characters from a digit", "9" + A300, 3, 0, 0, 0, 0, "X9" + std::string(253, 'a'), 1, 0, 0,
         false},
        {"base name of 300", A300, 1, 0, 1, 1, 7, A250 + "7", 1, 0, 8, false},
        {"base of 250, six digits", A250, 1, 0, 1, 1, 123456, std::string(249, 'a') + "123456", 1, 0, 123457,
         false},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A case whose call wrote nothing would show up as "untouched" and fail the comparison.
        char result[256] = "untouched";
        int32_t counter = c.counter;
        // The -1 starting values prove both flags are written in every case, including when they
        // come out 0.
        int32_t changed = -1;
        int32_t overwrite = -1;
        // Notices pile up across cases here because Populate is not called per case, so only the
        // growth is compared.
        const size_t notices = HostNotices().size();
        ASSERT_EQ(CreateValidDataObjectName(nullptr, c.requested.c_str(), result, &counter, c.kind, c.liberal,
                                            c.overwrite, c.base, 1, &changed, &overwrite),
                  0);
        EXPECT_EQ(std::string(result), c.expected);
        EXPECT_EQ(changed, c.changed);
        EXPECT_EQ(overwrite, c.overwriteOut);
        EXPECT_EQ(counter, c.counterAfter);
        EXPECT_EQ(HostNotices().size(), notices + (c.notice ? 1u : 0u));
        // The name is one a new object may take, or one an object of the same kind holds.
        if (c.overwriteOut) {
            int32_t heldBy = 0;
            EXPECT_EQ(HostLookUpName(HostRootFolder(), result, &heldBy), 0);
            EXPECT_EQ(heldBy, c.kind);
        } else {
            EXPECT_EQ(HostCheckNewName(HostRootFolder(), c.kind, result), 0);
        }
        // With a null folder the current folder must still be root after every case.
        EXPECT_EQ(HostCurrentFolder(), HostRootFolder());
    }
}

TEST_F(ObjectNames, NumberedSearchTriesCounterValuesInOrder)
{
    char result[256];
    int32_t counter = 5;
    int32_t changed = 0;
    int32_t overwrite = 0;
    // sin is tried once whole and then numbered from counter 5.
    ASSERT_EQ(
        CreateValidDataObjectName(nullptr, "sin", result, &counter, 1, 0, 1, 0, 1, &changed, &overwrite), 0);
    // sin is one of the host's functions; sin5 is a variable, so a wave may not take it.
    const std::vector<std::string> expected = {"152 sin",  "159 sin",  "150 sin", "159 sin5",
                                               "150 sin5", "159 sin6", "150 sin6"};
    EXPECT_EQ(Trace(), expected);
    EXPECT_STREQ(result, "sin6");
    EXPECT_EQ(counter, 7);
    // The search makes no call with code 8.
    EXPECT_TRUE(HostCallsWithMessage(8).empty());
}

TEST_F(ObjectNames, NumberedSearchCutsTheBaseForTheNumber)
{
    // The host refuses the 250-character name for a reason of its own; the first number has six
    // digits, so the base loses one character and keeps that length.
    HostSettings().failMessage = 150;
    // Only the first 150 call fails, so the numbered candidate is accepted at the first number.
    // The base is given as 250 a's and base 0, so numbering starts only after the refusal.
    HostSettings().failMessageCall = 1;
    char result[256];
    int32_t counter = 999999;
    int32_t changed = 0;
    int32_t overwrite = 0;
    ASSERT_EQ(CreateValidDataObjectName(nullptr, A250.c_str(), result, &counter, 1, 0, 1, 0, 0, &changed,
                                        &overwrite),
              0);
    // 999999 has six digits, so 249 + 6 = 255 characters; the counter then steps to 1000000.
    EXPECT_EQ(std::string(result), std::string(249, 'a') + "999999");
    EXPECT_EQ(counter, 1000000);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(overwrite, 0);
}

TEST_F(ObjectNames, NoticeNamesTheKindAndBothNames)
{
    struct Case {
        int32_t kind;
        const char* requested;
        const char* notice;
    };
    const Case cases[] = {
        {1, "wave0", "Wave 'wave0' changed to 'wave00' because of a conflict.\r"},
        {3, "wave0", "Variable 'wave0' changed to 'wave00' because of a conflict.\r"},
        {4, "wave0", "String 'wave0' changed to 'wave00' because of a conflict.\r"},
        {11, "sub", "Data folder 'sub' changed to 'sub0' because of a conflict.\r"},
        {2, "wave0",
         "BUG: CreateValidDataObjectName, objectType=2 'wave0' changed to 'wave00' because of a "
         "conflict.\r"},
        {16, "wave0",
         "BUG: CreateValidDataObjectName, objectType=16 'wave0' changed to 'wave00' because of a "
         "conflict.\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // A fresh host per case means each call must post exactly one notice and nothing left from
        // earlier cases.
        Populate(HostConfig());
        char result[256];
        int32_t counter = 0;
        int32_t changed = 0;
        int32_t overwrite = 0;
        ASSERT_EQ(CreateValidDataObjectName(nullptr, c.requested, result, &counter, c.kind, 0, 0, 0, 1,
                                            &changed, &overwrite),
                  0);
        // Kinds 2 and 16 are accepted but have no word of their own, so the notice names the
        // function and the objectType number instead. Every notice ends with '\r'.
        EXPECT_EQ(HostNotices(), std::vector<std::string>{c.notice});
    }

    // The notice quotes the requested name as cut, and nothing is posted without reportChange.
    Populate(HostConfig());
    char result[256];
    int32_t counter = 0;
    int32_t changed = 0;
    int32_t overwrite = 0;
    // The 300 a's are cut to 255, which clashes with the existing a255 wave. With overwrite 0 the
    // name loses one more character for the digit: 254 a's + "0".
    ASSERT_EQ(CreateValidDataObjectName(nullptr, A300.c_str(), result, &counter, 1, 0, 0, 0, 1, &changed,
                                        &overwrite),
              0);
    const std::string made = std::string(254, 'a') + "0";
    EXPECT_EQ(std::string(result), made);
    EXPECT_EQ(HostNotices(), std::vector<std::string>{"Wave '" + A255 + "' changed to '" + made +
                                                      "' because of a conflict.\r"});
    // The counter is now 1 from the call above, so the next name is 254 a's + "1". reportChange is
    // 0, so the notice count stays at 1.
    ASSERT_EQ(CreateValidDataObjectName(nullptr, A300.c_str(), result, &counter, 1, 0, 0, 0, 0, &changed,
                                        &overwrite),
              0);
    EXPECT_EQ(std::string(result), std::string(254, 'a') + "1");
    EXPECT_EQ(HostNotices().size(), 1u);
}

TEST_F(ObjectNames, GivenFolderIsCurrentWhileNamingAndRestoredAfter)
{
    // Made before StartTrace, so its calls stay out of the expected trace.
    MakeWave(sub, "inSub");
    StartTrace();
    char result[256];
    int32_t counter = 0;
    int32_t changed = -1;
    int32_t overwrite = -1;
    // wave0 lives in root, so it is free in sub; inSub lives in sub and may be overwritten there.
    ASSERT_EQ(CreateValidDataObjectName(sub, "wave0", result, &counter, 1, 0, 1, 0, 1, &changed, &overwrite),
              0);
    EXPECT_STREQ(result, "wave0");
    EXPECT_EQ(overwrite, 0);
    // 106 comes first, then 107 with sub before any naming. A closing 107 back to root follows the
    // naming calls.
    const std::vector<std::string> expected = {"106",       "107 root:sub:", "152 wave0",
                                               "159 wave0", "150 wave0",     "107 root:"};
    EXPECT_EQ(Trace(), expected);
    EXPECT_EQ(HostCurrentFolder(), HostRootFolder());

    // inSub is a wave in sub, so with sub current it is found and may be overwritten.
    ASSERT_EQ(CreateValidDataObjectName(sub, "inSub", result, &counter, 1, 0, 1, 0, 1, &changed, &overwrite),
              0);
    EXPECT_STREQ(result, "inSub");
    EXPECT_EQ(overwrite, 1);
    EXPECT_EQ(HostCurrentFolder(), HostRootFolder());

    // Without a folder the current one is neither asked for nor set.
    StartTrace();
    // With no folder the lookup runs in root, where inSub does not exist, so overwrite comes back
    // 0.
    ASSERT_EQ(
        CreateValidDataObjectName(nullptr, "inSub", result, &counter, 1, 0, 1, 0, 1, &changed, &overwrite),
        0);
    EXPECT_EQ(overwrite, 0);
    EXPECT_TRUE(HostCallsWithMessage(106).empty());
    EXPECT_TRUE(HostCallsWithMessage(107).empty());
}

TEST_F(ObjectNames, KindOutsideTheRangeTouchesNothing)
{
    // 0, 17 and -1 lie outside the kinds the call accepts; 16 is accepted in the notice test.
    for (int32_t kind : {0, 17, -1}) {
        SCOPED_TRACE(kind);
        HostClearCallLog();
        char result[256] = "untouched";
        int32_t counter = 4;
        int32_t changed = 1;
        int32_t overwrite = 1;
        EXPECT_EQ(
            CreateValidDataObjectName(sub, "fresh", result, &counter, kind, 0, 1, 0, 1, &changed, &overwrite),
            ERR_OBJECT_KIND);
        EXPECT_EQ(changed, 0);
        EXPECT_EQ(overwrite, 0);
        EXPECT_EQ(counter, 4);
        EXPECT_STREQ(result, UNTOUCHED);
        EXPECT_TRUE(HostCallLog().empty());
    }
}

// A failure at any step leaves the result and flags alone, posts nothing and puts root back.
TEST_F(ObjectNames, FailuresRestoreTheFolderAndLeaveTheResult)
{
    struct Case {
        const char* what;
        int32_t failMessage;
        int32_t failCall;
        const char* requested;
        int32_t overwrite;
        int32_t base;
        std::vector<std::string> trace;
    };
    // Each case fails one step with that step's first call: cleaning (152), or the unique-name
    // call (76) reached straight from a base or after "inSub" is found taken. Every trace ends
    // with 107 back to root.
    const Case cases[] = {
        {"cleaning fails", 152, 1, "fresh", 1, 0, {"106", "107 root:sub:", "152 fresh", "107 root:"}},
        {"unique name for a base fails", 76, 1, "run", 0, 1, {"106", "107 root:sub:", "76 run", "107 root:"}},
        {"unique name for a taken name fails",
         76,
         1,
         "inSub",
         0,
         0,
         {"106", "107 root:sub:", "152 inSub", "159 inSub", "76 inSub", "107 root:"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HostConfig config;
        config.failMessage = c.failMessage;
        config.failMessageCall = c.failCall;
        // The call must return the host's error number unchanged, so a number no other path
        // produces is used.
        config.failMessageError = 9021;
        // The failure settings are part of the host config, so each case needs its own fresh host.
        Populate(config);
        // Gives the third case a name already taken in sub.
        MakeWave(sub, "inSub");
        StartTrace();
        char result[256] = "untouched";
        int32_t counter = 0;
        int32_t changed = -1;
        int32_t overwrite = -1;
        EXPECT_EQ(CreateValidDataObjectName(sub, c.requested, result, &counter, 1, 0, c.overwrite, c.base, 1,
                                            &changed, &overwrite),
                  9021);
        EXPECT_STREQ(result, UNTOUCHED);
        EXPECT_EQ(changed, 0);
        EXPECT_EQ(overwrite, 0);
        EXPECT_EQ(Trace(), c.trace);
        EXPECT_EQ(HostCurrentFolder(), HostRootFolder());
        EXPECT_TRUE(HostNotices().empty());
    }
}

TEST_F(ObjectNames, FolderThatCannotBeMadeCurrentEndsAtOnce)
{
    char result[256] = "untouched";
    int32_t counter = 0;
    int32_t changed = -1;
    int32_t overwrite = -1;
    // The address of an int is passed as the folder, so the host knows no such folder.
    int32_t notAFolder = 0;
    EXPECT_EQ(CreateValidDataObjectName(&notAFolder, "fresh", result, &counter, 1, 0, 0, 0, 1, &changed,
                                        &overwrite),
              HOST_ERR_NO_SUCH_FOLDER);
    // The failed 107 ends the call before naming starts. No second 107 follows, since the current
    // folder never changed.
    EXPECT_EQ(Trace(), (std::vector<std::string>{"106", "107 (not a folder)"}));
    EXPECT_STREQ(result, UNTOUCHED);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(overwrite, 0);
    EXPECT_EQ(HostCurrentFolder(), HostRootFolder());
}

TEST_F(ObjectNames, UnknownCurrentFolderIsNotRestored)
{
    // With 106 failing the original current folder is unknown. The call still makes sub current
    // and names in it, but has nothing to restore, so sub stays current afterwards.
    HostSettings().failMessage = 106;
    char result[256];
    int32_t counter = 0;
    int32_t changed = 0;
    int32_t overwrite = 0;
    ASSERT_EQ(CreateValidDataObjectName(sub, "fresh", result, &counter, 1, 0, 0, 0, 1, &changed, &overwrite),
              0);
    EXPECT_EQ(Trace(),
              (std::vector<std::string>{"106", "107 root:sub:", "152 fresh", "159 fresh", "150 fresh"}));
    EXPECT_EQ(HostCurrentFolder(), sub);
}

TEST_F(ObjectNames, SearchGivesUpAfterAMillionAndOneAttempts)
{
    // A host that refuses every name: the search runs its full length and reports 1506.
    HostSettings().logCalls = false;
    HostSetCallObserver(nullptr);
    // Every 150 call answers that the name is taken, so no candidate is ever accepted.
    HostSetServiceAnswer(150, HOST_ERR_NAME_TAKEN);
    char result[256] = "untouched";
    int32_t counter = 0;
    int32_t changed = -1;
    int32_t overwrite = -1;
    EXPECT_EQ(CreateValidDataObjectName(sub, "fresh", result, &counter, 1, 0, 1, 0, 1, &changed, &overwrite),
              ERR_NAME_SEARCH_EXHAUSTED);
    EXPECT_EQ(counter, 1000001);  // one number an attempt; the counter keeps them
    EXPECT_STREQ(result, UNTOUCHED);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(overwrite, 0);
    EXPECT_TRUE(HostNotices().empty());
    EXPECT_EQ(HostCurrentFolder(), HostRootFolder());
}

TEST(LegalizeStandardName, RewritesIntoAStandardName)
{
    struct Case {
        std::string in;
        int32_t number;
        std::string out;
        int32_t changed;
    };
    const std::string letters300(300, 'b');
    // 255 bytes starting with a digit. The added X makes 256, so one c is dropped: "X9" plus 253
    // c's.
    const std::string nine255 = '9' + std::string(254, 'c');
    const Case cases[] = {
        {"", 3, "NoName3", 1},
        {"", -12, "NoName-12", 1},  // not a standard name: the number is taken as it is
        {"abc", 3, "abc", 0},
        {"Wave7", 3, "Wave7", 0},
        {"my_wave", 3, "my_wave", 1},  // an underscore is set again, and counts
        {"2abc", 3, "X2abc", 1},
        {"#abc", 3, "X_abc", 1},
        {"_a", 3, "X_a", 1},
        {"a b-c", 3, "a_b_c", 1},
        {"1st col", 3, "X1st_col", 1},
        {"caf\xC3\xA9", 3, "caf__", 1},  // bytes above 0x7F are not letters
        {"\xC3\xA9t\xC3\xA9", 3, "X__t__", 1},
        {letters300, 3, std::string(255, 'b'), 1},
        {std::string(255, 'b'), 3, std::string(255, 'b'), 0},
        {nine255, 3, "X9" + std::string(253, 'c'), 1},
        {"9" + letters300, 3, "X9" + std::string(253, 'b'), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        // At least 256 bytes, since a result may reach 255 characters plus the terminator and the
        // X prefix can lengthen a short input. Longer inputs get their own size plus one.
        std::vector<char> buffer(std::max<size_t>(c.in.size() + 1, 256), 0);
        std::memcpy(buffer.data(), c.in.c_str(), c.in.size() + 1);
        EXPECT_EQ(LegalizeStandardName(buffer.data(), c.number), c.changed);
        EXPECT_EQ(std::string(buffer.data()), c.out);
        // A negative number gives text such as "NoName-12", which is not a standard name, so the
        // check is skipped.
        if (c.number >= 0) {
            EXPECT_TRUE(HostIsStandardName(buffer.data()));
        }
    }
}

}  // namespace
