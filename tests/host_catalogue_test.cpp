// The catalogue, row by row through the stand-in host's call log: message code, exact argument
// words, the main-thread rule from a second thread, and the outputs cleared before the call.
#include <cstring>
#include <functional>
#include <thread>

#include "bridge/bridge_memory.h"
#include "bridge/destination_wave.h"
#include "bridge/host_catalogue.h"
#include "host/host_general_services.h"
#include "tests/bridge_fixture.h"

namespace {

// How each row's function behaves when called off the main thread, as
// MainThreadRuleFromASecondThread checks it. None sends the call anyway. Refuse978 and Refuse0
// send nothing, raise one alert, and return 978 or 0. Nothing is for a void function, whose
// CALL_VOID result of 0 is what gets compared.
enum class Rule { None, Refuse978, Refuse0, Nothing };

// A marker that is never compared as a value. At any position where a row's expected words hold
// it, the word check skips that position and ReadReals instead reads a double through the address
// the host received.
constexpr uint64_t REAL = 0xFEEDFACECAFEBEEFu;  // marks a word that must be the address of a real

// Values whose words show sign and zero extension.
constexpr int32_t NEG = -2;                   // word 0xFFFFFFFFFFFFFFFE
// HIGH has its top bit set in 32 bits. An expected word of 0x80000001, rather than one with all
// high bits set, shows the argument is zero-extended, while NEG shows sign extension.
constexpr uint32_t HIGH = 0x80000001u;        // word 0x0000000080000001
// W1 to W4 have different patterns in their high and low halves. A truncated, swapped or reordered
// argument therefore shows as a mismatch, which is why many rows pass them in permuted orders.
constexpr uint64_t W1 = 0x1122334455667788u;  // words passed unchanged
constexpr uint64_t W2 = 0x8000000000000001u;
constexpr uint64_t W3 = 3;
constexpr uint64_t W4 = 0xFFFFFFFF00000000u;
// The words for NEG and HIGH are written out in full, so rows compare against exact 64-bit values
// rather than against a conversion done by the test itself.
constexpr uint64_t NEG_WORD = 0xFFFFFFFFFFFFFFFEu;
constexpr uint64_t HIGH_WORD = 0x80000001u;

// Text arguments are expected to arrive as this array's own address. Rows also pass TEXT + 1, TEXT
// + 2 and TEXT + 3 and expect exactly those addresses, so each word must be the caller's pointer
// itself.
const char TEXT[] = "some text";
uint64_t TextWord() { return reinterpret_cast<uintptr_t>(TEXT); }

// Outputs the rows arm with junk and expect cleared.
int32_t outInt;
// The outputs are globals so that the captureless lambdas made by CALL and the cleared checks can
// name them. Every row shares them, so each row that checks them arms them first.
uint64_t outWord;
// ArmAll fills all but the last byte with 'J' and terminates the string. An untouched buffer
// therefore reads as a 255-character string, and a cleared one shows as outBuffer[0] == 0.
char outBuffer[256];
Handle outHandle;

// Gives the word an output pointer must travel as. Expected words for outputs are built with it,
// which checks that the catalogue passes the caller's own address.
template <typename T>
uint64_t AddressWord(T* p)
{
    return reinterpret_cast<uintptr_t>(p);
}

// One catalogue function per row: its name, used for traces and the alert text; the message code
// the host must receive; its thread rule; and a lambda making the call. The trailing members have
// defaults, so short rows give only name, code, rule, call and words.
struct Row {
    const char* name;
    int32_t code;
    Rule rule;
    // The result is widened to int64_t. Pointer results are turned into numbers inside CALL, and
    // void calls yield 0 through CALL_VOID.
    std::function<int64_t()> call;       // calls the function with the row's arguments
    std::vector<uint64_t> words = {};    // expected; REAL where a real travels by address
    std::vector<double> reals = {};      // the values those addresses must hold during the call
    std::function<void()> arm = {};      // fills the outputs with junk
    std::function<bool()> cleared = {};  // true when the outputs were cleared
    // False only for DoUpdate, TavraError and ObtainDestinationWave, whose results are not
    // compared with ANSWER.
    bool passesResult = true;            // returns the host's 64-bit result unchanged
};

// Returns one lambda that fills all four outputs with repeated 0x5A bytes or 'J' characters. A
// row's cleared check can then pass only if the function itself wrote the expected value.
std::function<void()> ArmAll()
{
    return [] {
        outInt = 0x5A5A5A5A;
        outWord = 0x5A5A5A5A5A5A5A5Au;
        std::memset(outBuffer, 'J', sizeof outBuffer - 1);
        outBuffer[sizeof outBuffer - 1] = 0;
        outHandle = reinterpret_cast<Handle>(uintptr_t(0x5A5A5A5A));
    };
}

// CALL_VOID uses the comma operator to run a void call and then yield 0. Neither macro captures
// anything, so the rows may use only globals and constants.
#define CALL(expr)      [] { return static_cast<int64_t>(expr); }
#define CALL_VOID(expr) [] { return (expr), int64_t(0); }

// Rebuilt on every call, in a fixed order that each test walks. t is read once, so every text word
// in the table is the same address.
std::vector<Row> Rows()
{
    const uint64_t t = TextWord();
    // Some rows share a code and differ only in their words. PutCmdLine and FinishDialogCmd both
    // send 49, with FinishDialogCmd's mode 1 travelling as 3. ArrowCursor and WatchCursor both
    // send 33, with 1 and 2.
    return {
        {"ZEKCommand", 9, Rule::Refuse978, CALL(ZEKCommand(TEXT)), {t}},
        {"ZEKSilentCommand", 70, Rule::Refuse978, CALL(ZEKSilentCommand(TEXT)), {t}},
        {"ZEKCommand2", 181, Rule::Refuse978, CALL(ZEKCommand2(TEXT, NEG, 7)), {t, NEG_WORD, 7}},
        {"ZEKCommand3", 215, Rule::Refuse978, CALL(ZEKCommand3(TEXT, 7, NEG, W2)), {t, 7, NEG_WORD, W2}},
        {"PutCmdLine", 49, Rule::Refuse0, CALL(PutCmdLine(TEXT, NEG)), {t, NEG_WORD}},
        {"FinishDialogCmd", 49, Rule::Refuse0, CALL(FinishDialogCmd(TEXT, 1)), {t, 3}},
        {"DoUpdate", 71, Rule::Refuse978, CALL(DoUpdate()), {}, {}, {}, {}, false},
        {"PauseUpdate", 29, Rule::Refuse0, CALL(PauseUpdate(W1)), {W1}},
        {"ResumeUpdate", 30, Rule::Refuse0, CALL(ResumeUpdate(W2)), {W2}},
        {"ArrowCursor", 33, Rule::Refuse0, CALL(ArrowCursor()), {1}},
        {"WatchCursor", 33, Rule::Refuse0, CALL(WatchCursor()), {2}},
        {"DoWindowRecreationDialog", 176, Rule::Refuse0, CALL(DoWindowRecreationDialog(W1)), {W1}},
        {"WinInfo", 65, Rule::Refuse0, CALL(WinInfo(NEG, 5, W1, W2)), {NEG_WORD, 5, W1, W2}},
        {"WaveList", 56, Rule::Refuse978, CALL(WaveList(W1, W2, W3, W4)), {W1, W2, W3, W4}},
        {"WinList", 57, Rule::Refuse978, CALL(WinList(W4, W3, W2, W1)), {W4, W3, W2, W1}},
        {"PathList", 58, Rule::Refuse978, CALL(PathList(W1, W1, W2, W2)), {W1, W1, W2, W2}},
        {"VariableList", 74, Rule::Refuse978, CALL(VariableList(W1, W2, W3, NEG)), {W1, W2, W3, NEG_WORD}},
        {"StringList", 75, Rule::Refuse978, CALL(StringList(W3, W2, W1)), {W3, W2, W1}},
        {"GetTavraProcedureList", 177, Rule::Refuse978, CALL(GetTavraProcedureList(W1, NEG)), {W1, NEG_WORD}},
        {"GetTavraProcedure", 178, Rule::Refuse978, CALL(GetTavraProcedure(W1, W2, NEG)), {W1, W2, NEG_WORD}},
        {"SetTavraProcedure", 179, Rule::Refuse978, CALL(SetTavraProcedure(W2, W1, 9)), {W2, W1, 9}},
        {"GetTavraCallerInfo",
         214,
         Rule::Refuse978,
         CALL(GetTavraCallerInfo(W1, W2, W3, W4)),
         {W1, W2, W3, W4}},
        {"GetTavraRTStackInfo", 216, Rule::Refuse978, CALL(GetTavraRTStackInfo(NEG, W4)), {NEG_WORD, W4}},
        {"GetNamedFIFO", 67, Rule::Refuse0, CALL(GetNamedFIFO(W1)), {W1}},
        {"MarkFIFOUpdated", 68, Rule::Refuse0, CALL(MarkFIFOUpdated(W2)), {W2}},
        {"GetZEKPrefsHandle",
         162,
         Rule::Refuse978,
         CALL(GetZEKPrefsHandle(&outHandle)),
         {AddressWord(&outHandle)},
         {},
         ArmAll(),
         [] { return outHandle == nullptr; }},
        {"SaveZEKPrefsHandle",
         161,
         Rule::Refuse978,
         CALL(SaveZEKPrefsHandle(reinterpret_cast<Handle>(W1))),
         {W1}},
        {"ZEKDisplayHelpTopic",
         175,
         Rule::Refuse978,
         CALL(ZEKDisplayHelpTopic(W1, W2, NEG)),
         {W1, W2, NEG_WORD}},
        {"ZEKSetContextualHelpMessage",
         185,
         Rule::Refuse978,
         CALL(ZEKSetContextualHelpMessage(W1, W2, W3)),
         {W1, W2, W3}},
        {"ZEKGetClipboardData",
         290,
         Rule::Refuse978,
         CALL(ZEKGetClipboardData(HIGH, NEG, W1, W2)),
         {HIGH_WORD, NEG_WORD, W1, W2}},
        {"ZEKSetClipboardData",
         291,
         Rule::Refuse978,
         CALL(ZEKSetClipboardData(HIGH, 0, W2, W3)),
         {HIGH_WORD, 0, W2, W3}},
        {"PostNotice", 8, Rule::None, CALL(PostNotice(TEXT)), {t}},
        {"TavraError", 46, Rule::Nothing, CALL_VOID(TavraError(TEXT, NEG)), {t, NEG_WORD}, {}, {}, {}, false},
        {"GetTavraErrorMessage",
         180,
         Rule::Refuse978,
         CALL(GetTavraErrorMessage(NEG, outBuffer)),
         {NEG_WORD, AddressWord(outBuffer)},
         {},
         ArmAll(),
         [] { return outBuffer[0] == 0; }},
        {"GetPathInfo2", 168, Rule::None, CALL(GetPathInfo2(TEXT, outBuffer)), {t, AddressWord(outBuffer)}},
        {"FindLastCharInText",
         174,
         Rule::None,
         CALL(reinterpret_cast<uintptr_t>(FindLastCharInText(TEXT, NEG))),
         {t, NEG_WORD}},
        {"RegisterOperation",
         187,
         Rule::Refuse978,
         CALL(RegisterOperation(TEXT, TEXT + 1, TEXT + 2, 24, &outWord, NEG)),
         {t, t + 1, t + 2, 24, AddressWord(&outWord), NEG_WORD}},
        {"SetOperationOutputNumber",
         188,
         Rule::None,
         CALL(SetOperationOutputNumber(TEXT, -2.5)),
         {t, REAL},
         {-2.5}},
        {"SetOperationOutputString",
         189,
         Rule::None,
         CALL(SetOperationOutputString(TEXT, TEXT + 1)),
         {t, t + 1}},
        {"WriteNumericVariable",
         5,
         Rule::None,
         CALL(WriteNumericVariable(TEXT, reinterpret_cast<const double*>(W1),
                                   reinterpret_cast<const double*>(W2))),
         {t, W1, W2}},
        {"WriteStringVariable", 6, Rule::None, CALL(WriteStringVariable(TEXT, TEXT + 3)), {t, t + 3}},
        {"CreateVariable", 45, Rule::None, CALL(CreateVariable(TEXT, 0x4005)), {t, 0x4005}},
        {"TestObjectNameConflict",
         150,
         Rule::None,
         CALL(TestObjectNameConflict(reinterpret_cast<DataFolderHandle>(W1), NEG, TEXT)),
         {W1, NEG_WORD, t}},
        {"SanitizeObjectName",
         152,
         Rule::None,
         CALL(SanitizeObjectName(NEG, outBuffer, 255)),
         {NEG_WORD, AddressWord(outBuffer), 255}},
        {"GenerateUniqueName",
         76,
         Rule::None,
         CALL(GenerateUniqueName(5, TEXT, outBuffer, &outInt)),
         {5, t, AddressWord(outBuffer), AddressWord(&outInt)}},
        {"ObtainDestinationWave",
         223,
         Rule::None,
         CALL(ObtainDestinationWave(reinterpret_cast<DataFolderHandle>(W1), TEXT, NEG, 0x11,
                                    reinterpret_cast<const int64_t*>(W2), -1, &outHandle, &outInt)),
         {W1, t, NEG_WORD, 0x11, W2, ~uint64_t(0), AddressWord(&outHandle), AddressWord(&outInt)},
         {},
         {},
         {},
         false},
        {"HostService3", 3, Rule::None, CALL(HostService3(W1, W2, W3)), {W1, W2, W3}},
        {"HostService4", 4, Rule::None, CALL(HostService4(W1, W2)), {W1, W2}},
        {"HostService22", 22, Rule::None, CALL(HostService22(W2, W1)), {W2, W1}},
        {"HostService41", 41, Rule::None, CALL(HostService41(W4)), {W4}},
        {"HostService59", 59, Rule::None, CALL(HostService59(W3)), {W3}},
        {"HostService151", 151, Rule::None, CALL(HostService151(TEXT)), {t}},
        {"HostService163",
         163,
         Rule::None,
         CALL(HostService163(&outInt)),
         {AddressWord(&outInt)},
         {},
         ArmAll(),
         [] { return outInt == 1; }},
        {"HostService164",
         164,
         Rule::None,
         CALL(HostService164(NEG, outBuffer)),
         {NEG_WORD, AddressWord(outBuffer)},
         {},
         ArmAll(),
         [] { return outBuffer[0] == 0; }},
        {"HostService165",
         165,
         Rule::None,
         CALL(HostService165(W1, &outWord)),
         {W1, AddressWord(&outWord)},
         {},
         ArmAll(),
         [] { return outWord == 0; }},
        {"HostService166",
         166,
         Rule::None,
         CALL(HostService166(W1, outBuffer, &outInt)),
         {W1, AddressWord(outBuffer), AddressWord(&outInt)},
         {},
         ArmAll(),
         [] { return outBuffer[0] == 0 && outInt == 0; }},
        {"HostService167",
         167,
         Rule::None,
         CALL(HostService167(W1, NEG, 2, NEG, W2)),
         {W1, NEG_WORD, 2, NEG_WORD, W2}},
        {"HostService173", 173, Rule::None, CALL(HostService173(W1, NEG)), {W1, NEG_WORD}},
        {"HostService190", 190, Rule::None, CALL(HostService190(W1, W2)), {W1, W2}},
        {"HostService191",
         191,
         Rule::None,
         CALL(HostService191(W1, 1.5, -0.25)),
         {W1, REAL, REAL},
         {1.5, -0.25}},
        {"HostService192", 192, Rule::None, CALL(HostService192(W1, W2, W3)), {W1, W2, W3}},
        {"HostService193", 193, Rule::None, CALL(HostService193(W1, W2)), {W1, W2}},
        {"HostService194",
         194,
         Rule::None,
         CALL(HostService194(W1, NEG, W2, W3, 4)),
         {W1, NEG_WORD, W2, W3, 4}},
        {"HostService195", 195, Rule::None, CALL(HostService195(W1, W2, W3)), {W1, W2, W3}},
        {"HostService198", 198, Rule::None, CALL(HostService198(W1, W2, W3, W4, W1)), {W1, W2, W3, W4, W1}},
        {"HostService199", 199, Rule::None, CALL(HostService199(W1, W2, W3)), {W1, W2, W3}},
        {"HostService200", 200, Rule::None, CALL(HostService200(W1, W2, W3, W4)), {W1, W2, W3, W4}},
        {"HostService201", 201, Rule::None, CALL(HostService201(W1, W2, W3)), {W1, W2, W3}},
        {"HostService202", 202, Rule::None, CALL(HostService202(W1, W2)), {W1, W2}},
        {"HostService203", 203, Rule::None, CALL(HostService203(W1, W2)), {W1, W2}},
        {"HostService204", 204, Rule::None, CALL(HostService204(W1, W2)), {W1, W2}},
        {"HostService209", 209, Rule::None, CALL(HostService209(W1, NEG)), {W1, NEG_WORD}},
        {"HostService213", 213, Rule::None, CALL(HostService213(W1, HIGH)), {W1, HIGH_WORD}},
        {"HostService217", 217, Rule::None, CALL(HostService217(W1, W2, W3)), {W1, W2, W3}},
        {"HostService218", 218, Rule::None, CALL(HostService218(W1, W2)), {W1, W2}},
        {"HostService219", 219, Rule::None, CALL(HostService219(W1, W2, W3)), {W1, W2, W3}},
        {"HostService220", 220, Rule::None, CALL(HostService220(W1, W2, HIGH)), {W1, W2, HIGH_WORD}},
        {"HostService222", 222, Rule::None, CALL(HostService222(W1, W2, NEG, W3)), {W1, W2, NEG_WORD, W3}},
        {"HostService233", 233, Rule::None, CALL(HostService233(NEG, W1)), {NEG_WORD, W1}},
        {"HostService234",
         234,
         Rule::None,
         CALL(HostService234(NEG, 3, &outWord)),
         {NEG_WORD, 3, AddressWord(&outWord)},
         {},
         ArmAll(),
         [] { return outWord == 0; }},
    };
}

// The row being checked, so the observer can read what real words point to during the call.
const Row* currentRow = nullptr;
// seenReals collects, in argument order, the doubles ReadReals copies while the call runs.
// Afterwards it is compared with row.reals, so each REAL word must point at the row's value at the
// moment the host handles it.
std::vector<double> seenReals;

// Runs as the call observer while the host handles a call. It ignores calls made when no row is
// current and calls with a different message, so unrelated messages add nothing to seenReals.
void ReadReals(const HostCall& call)
{
    if (!currentRow || call.message != currentRow->code) return;
    // The loop is bounded by both lists, so a call with fewer arguments than expected is never
    // read past its args. The count mismatch itself fails at the argCount assertion.
    for (size_t i = 0; i < currentRow->words.size() && i < size_t(call.argCount); ++i)
        if (currentRow->words[i] == REAL) {
            double value;
            // memcpy reads the double through the received address without assuming it is aligned.
            std::memcpy(&value, reinterpret_cast<const void*>(call.args[i]), sizeof value);
            seenReals.push_back(value);
        }
}

// Every test starts a host with the default configuration and ReadReals installed. CatalogueRoads
// installs the observer again after its own StartHost.
class Catalogue : public BridgeTest {
protected:
    void SetUp() override
    {
        BridgeTest::SetUp();
        StartHost(HostConfig());
        HostSetCallObserver(ReadReals);
    }
};

// Its bytes differ across all 64 bits, so a result cut to 32 bits, or sign-extended from them,
// cannot equal it.
constexpr int64_t ANSWER = 0x0123456789ABCDEF;  // a host result that needs all 64 bits
// A nonzero code the host answers with, so a test can check that failures pass through unchanged.
constexpr int64_t FAILURE = 0x1D;               // an error the host reports

// Host 8.00 takes the calls as callback blocks, host 6.10 through the link record's slots.
class CatalogueRoads : public Catalogue, public ::testing::WithParamInterface<int32_t> {};

// For each row the test sets the answer, clears the log and seenReals, arms the outputs and calls.
// It then requires exactly one call with the row's code, on the expected road, with exactly as
// many words as listed and every non-REAL word equal.
TEST_P(CatalogueRoads, EachFunctionSendsItsCodeAndExactWords)
{
    HostConfig config;
    config.versionWord = GetParam();
    StartHost(config);
    HostSetCallObserver(ReadReals);
    // 8000 is at or above 6200, so it takes the block road; 6100 takes the record road.
    const HostCallRoad road = GetParam() >= 6200 ? HOST_ROAD_BLOCK : HOST_ROAD_RECORD;
    for (const Row& row : Rows()) {
        if (row.code == 223 && road == HOST_ROAD_RECORD) continue;  // below 6.20 the module does that work
        SCOPED_TRACE(row.name);
        // Answers are set per code, so each row sets its own answer before calling.
        HostSetServiceAnswer(row.code, ANSWER);
        // Clearing the log makes HostCallsWithMessage count only this row's call.
        HostClearCallLog();
        seenReals.clear();
        // currentRow is set only around the call, so observer callbacks outside it are ignored.
        currentRow = &row;
        if (row.arm) row.arm();
        int64_t result = row.call();
        currentRow = nullptr;
        std::vector<HostCall> calls = HostCallsWithMessage(row.code);
        // Assertions here and on argCount stop the row before args is indexed with a wrong or
        // empty count.
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].road, road);
        ASSERT_EQ(calls[0].argCount, int32_t(row.words.size()));
        for (size_t i = 0; i < row.words.size(); ++i) {
            if (row.words[i] != REAL) {
                EXPECT_EQ(calls[0].args[i], row.words[i]) << "word " << i;
            }
        }
        // For rows with no REAL word both lists are empty. A REAL word read twice or not at all
        // makes them differ.
        EXPECT_EQ(seenReals, row.reals);
        if (row.passesResult) {
            EXPECT_EQ(result, ANSWER);
        }
    }
}

// One version on each side of the 6200 threshold, so each road is exercised once.
INSTANTIATE_TEST_SUITE_P(Roads, CatalogueRoads, ::testing::Values(8000, 6100));

// Only rows with a cleared check run here. With FAILURE as the answer, each call must return 0x1D
// unchanged and still leave its outputs cleared. For example, HostService165, with outWord armed
// to 0x5A5A5A5A5A5A5A5A, must return 0x1D and leave outWord at 0.
TEST_F(Catalogue, OutputsAreClearedEvenWhenTheHostFails)
{
    for (const Row& row : Rows()) {
        if (!row.cleared) continue;
        SCOPED_TRACE(row.name);
        HostSetServiceAnswer(row.code, FAILURE);
        row.arm();
        EXPECT_EQ(row.call(), FAILURE);
        EXPECT_TRUE(row.cleared());
    }
}

TEST_F(Catalogue, MainThreadRuleFromASecondThread)
{
    // The first row runs at tick 14000, the next at 18000, and so on, each 4000 after the last.
    uint32_t tick = 10000;
    for (const Row& row : Rows()) {
        SCOPED_TRACE(row.name);
        HostSetServiceAnswer(row.code, ANSWER);  // no real service runs off the main thread
        HostSetTick(tick += 4000);               // a fresh throttle interval for every row
        HostClearCallLog();
        CapturedAlerts().clear();
        if (row.arm) row.arm();
        int64_t result = 0;
        // The thread is joined before result is read, so the write made by the reference-capturing
        // lambda has finished.
        std::thread([&] { result = row.call(); }).join();
        size_t sent = HostCallsWithMessage(row.code).size();
        if (row.rule == Rule::None) {
            EXPECT_EQ(sent, 1u);
            EXPECT_TRUE(CapturedAlerts().empty());
            continue;
        }
        // A refused row sends no message, raises exactly one alert of the form "BUG: <name> is not
        // threadsafe.\r", and returns 978 or 0 according to its rule.
        EXPECT_EQ(sent, 0u);
        ASSERT_EQ(CapturedAlerts().size(), 1u);
        EXPECT_EQ(CapturedAlerts()[0].text, std::string("BUG: ") + row.name + " is not threadsafe.\r");
        EXPECT_EQ(result, row.rule == Rule::Refuse978 ? 978 : 0);
        // Outputs cleared before the check stay cleared when the call is refused.
        if (row.cleared) {
            EXPECT_TRUE(row.cleared());
        }
        // A second call in the same interval is refused without a second warning.
        std::thread([&] { row.call(); }).join();
        // The second call runs at the same tick, so the alert count must stay at one.
        EXPECT_EQ(CapturedAlerts().size(), 1u);
    }
}

// On the default host the table runs GetPathInfo2 under rule None. On host 7000, called from a
// second thread, it returns 978 and sends nothing. The same call on the main thread sends message
// 168 once.
TEST_F(Catalogue, GetPathInfo2ChecksTheThreadBelow800Only)
{
    HostConfig old;
    old.versionWord = 7000;
    StartHost(old);
    HostSetTick(5000);
    int64_t result = 0;
    char path[2001];
    std::thread([&] { result = GetPathInfo2("home", path); }).join();
    EXPECT_EQ(result, 978);
    EXPECT_TRUE(HostCallsWithMessage(168).empty());
    EXPECT_NE(GetPathInfo2("home", path), 978);
    EXPECT_EQ(HostCallsWithMessage(168).size(), 1u);
}

// The host's FAILURE is sent but DoUpdate still returns 0, which is why its row sets passesResult
// to false.
TEST_F(Catalogue, DoUpdateDropsTheHostsResult)
{
    HostSetServiceAnswer(71, FAILURE);
    EXPECT_EQ(DoUpdate(), 0);
    EXPECT_EQ(HostCallsWithMessage(71).size(), 1u);
}

// These are globals so the captureless lambda given to PlatformSetBeepSink can write them.
uint32_t beeps = 0;
uint32_t beepType = 0;

// On the main thread ZEKBeep sounds one beep of type 0x30 without sending a host message. From a
// second thread it sounds nothing and raises one alert. The sink is reset at the end so later
// tests do not write these globals.
TEST_F(Catalogue, ZEKBeepSoundsTheExclamationBeepOnTheMainThreadOnly)
{
    PlatformSetBeepSink([](uint32_t type) {
        ++beeps;
        beepType = type;
    });
    beeps = 0;
    HostClearCallLog();
    ZEKBeep();
    EXPECT_EQ(beeps, 1u);
    EXPECT_EQ(beepType, 0x30u);
    HostSetTick(9000);
    std::thread([] { ZEKBeep(); }).join();
    EXPECT_EQ(beeps, 1u);
    ASSERT_EQ(CapturedAlerts().size(), 1u);
    EXPECT_EQ(CapturedAlerts()[0].text, "BUG: ZEKBeep is not threadsafe.\r");
    EXPECT_TRUE(HostCallLog().empty());
    PlatformSetBeepSink(nullptr);
}

// The 56-byte record of message 277, as the host sees it during the call.
uint8_t record277[56];

// The observer copies the record while the call runs, because only the address of the record is
// available, in args[0]. This replaces ReadReals for the test. The record is checked field by
// field: int32 100 at 0, words at 8, 24 and 48, and int32 values at 16, 20, 32, 36, 40 and 44.
// Offsets 4 to 7 are not checked. The output is cleared even though the host answers FAILURE.
TEST_F(Catalogue, HostService277PacksItsRecord)
{
    HostSetCallObserver([](const HostCall& call) {
        if (call.message == 277) std::memcpy(record277, reinterpret_cast<const void*>(call.args[0]), 56);
    });
    HostSetServiceAnswer(277, FAILURE);
    int32_t result = 0x5A5A;
    EXPECT_EQ(HostService277(W1, NEG, 2, W2, 3, NEG, 5, 6, &result), FAILURE);
    EXPECT_EQ(result, 0);  // cleared before the call
    // Reads a value of the type of its second argument from the given offset; memcpy avoids any
    // alignment assumption.
    auto at = [](size_t offset, auto value) {
        decltype(value) stored;
        std::memcpy(&stored, record277 + offset, sizeof stored);
        return stored;
    };
    EXPECT_EQ(at(0, int32_t()), 100);
    EXPECT_EQ(at(8, uint64_t()), W1);
    EXPECT_EQ(at(16, int32_t()), NEG);
    EXPECT_EQ(at(20, int32_t()), 2);
    EXPECT_EQ(at(24, uint64_t()), W2);
    EXPECT_EQ(at(32, int32_t()), 3);
    EXPECT_EQ(at(36, int32_t()), NEG);
    EXPECT_EQ(at(40, int32_t()), 5);
    EXPECT_EQ(at(44, int32_t()), 6);
    EXPECT_EQ(at(48, uint64_t()), AddressWord(&result));
}

// "def" is appended in place to "abc". The host then receives the address of the appended part,
// buffer + 3, rather than the start of the buffer.
TEST_F(Catalogue, AppendThenHostService151PassesTheAppendedPart)
{
    char buffer[32] = "abc";
    HostSetServiceAnswer(151, ANSWER);
    EXPECT_EQ(AppendThenHostService151(buffer, "def"), ANSWER);
    EXPECT_STREQ(buffer, "abcdef");
    std::vector<HostCall> calls = HostCallsWithMessage(151);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args[0], AddressWord(buffer + 3));
}

// Mode 1 puts the command on the command line with mode 3, and mode 2 with mode 1. Mode 3 sends
// message 291 with a type word, 0 and the text length, without SetScrapData; mode 4 returns 1 and
// sends nothing. On host 6300, mode 3 goes through SetScrapData instead.
TEST_F(Catalogue, FinishDialogCmdModes)
{
    EXPECT_EQ(FinishDialogCmd("Make/N=3 w", 1), 0);
    EXPECT_EQ(HostCommandLine().text, "Make/N=3 w");
    EXPECT_EQ(HostCommandLine().mode, 3);
    EXPECT_EQ(FinishDialogCmd("Print 1", 2), 0);
    EXPECT_EQ(HostCommandLine().mode, 1);

    HostClearCallLog();
    EXPECT_EQ(FinishDialogCmd("Display w", 3), 0);
    std::vector<HostCall> clip = HostCallsWithMessage(291);
    ASSERT_EQ(clip.size(), 1u);
    EXPECT_EQ(clip[0].args[0], 0x54455854u);
    EXPECT_EQ(clip[0].args[1], 0u);
    // 9 is the length of "Display w".
    EXPECT_EQ(clip[0].args[3], 9u);
    EXPECT_TRUE(HostCallsOfFunction("SetScrapData").empty());
    std::string bytes;
    ASSERT_TRUE(HostClipboardData(0x54455854u, &bytes));
    EXPECT_EQ(bytes, "Display w");

    HostClearCallLog();
    EXPECT_EQ(FinishDialogCmd("x", 4), 1);
    EXPECT_TRUE(HostCallLog().empty());

    HostConfig old;
    old.versionWord = 6300;
    StartHost(old);
    EXPECT_EQ(FinishDialogCmd("Edit w", 3), 0);
    EXPECT_TRUE(HostCallsWithMessage(291).empty());
    EXPECT_EQ(HostCallsOfFunction("SetScrapData").size(), 1u);
    ASSERT_TRUE(HostClipboardData(0x54455854u, &bytes));
    EXPECT_EQ(bytes, "Edit w");
}

// Code 978 has a message text. An unknown code returns nonzero and leaves the buffer empty rather
// than keeping "junk". TavraError records its text and code with the host.
TEST_F(Catalogue, ErrorMessagesAndReports)
{
    char buffer[256] = "junk";
    EXPECT_EQ(GetTavraErrorMessage(978, buffer), 0);
    EXPECT_STREQ(buffer, "this service must be called on the main thread");
    std::strcpy(buffer, "junk");
    EXPECT_NE(GetTavraErrorMessage(123456, buffer), 0);  // a code the host has no text for
    EXPECT_STREQ(buffer, "");

    TavraError("OpenFileDialog", 57);
    ASSERT_EQ(HostReportedErrors().size(), 1u);
    EXPECT_EQ(HostReportedErrors()[0].text, "OpenFileDialog");
    EXPECT_EQ(HostReportedErrors()[0].code, 57);
}

// With no module resources, GetZEKIndString still makes one GetWinIndString call and yields an
// empty string. ZEKResNotice returns 0 and still posts an empty notice.
TEST_F(Catalogue, ResourceTextsAreEmptyWithoutTheModuleAndStillPosted)
{
    char buffer[256] = "junk";
    GetZEKIndString(buffer, 1100, 1);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(HostCallsOfFunction("GetWinIndString").size(), 1u);
    EXPECT_EQ(ZEKResNotice(1100, 1), 0);
    ASSERT_EQ(HostNotices().size(), 1u);
    EXPECT_EQ(HostNotices()[0], "");
}

// In "hd:data:run1.txt" the colons are at indexes 2 and 7, so the last one gives path + 7. An
// absent character gives null, and so does 0, so the terminator never counts as an occurrence.
TEST_F(Catalogue, FindLastCharInTextAnswersTheLastOccurrence)
{
    const char path[] = "hd:data:run1.txt";
    EXPECT_EQ(FindLastCharInText(path, ':'), path + 7);
    EXPECT_EQ(FindLastCharInText(path, '\\'), nullptr);
    EXPECT_EQ(FindLastCharInText(path, 0), nullptr);
}

// Before anything is saved, the read succeeds with a null handle. After a save, it yields a 5-byte
// handle with the same bytes, which the test disposes separately from the saved one.
TEST_F(Catalogue, PreferencesAndClipboardRoundTrip)
{
    Handle saved = BridgeNewHandle(5);
    std::memcpy(*saved, "prefs", 5);
    Handle read = nullptr;
    EXPECT_EQ(GetZEKPrefsHandle(&read), 0);
    EXPECT_EQ(read, nullptr);  // nothing saved yet
    EXPECT_EQ(SaveZEKPrefsHandle(saved), 0);
    EXPECT_EQ(GetZEKPrefsHandle(&read), 0);
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(BridgeGetHandleSize(read), 5);
    EXPECT_EQ(std::memcmp(*read, "prefs", 5), 0);
    BridgeDisposeHandle(read);
    BridgeDisposeHandle(saved);

    const char text[] = "clip";
    // The clipboard functions take plain words, so addresses are converted with WordFromAddress.
    EXPECT_EQ(ZEKSetClipboardData(0x54455854u, 0, WordFromAddress(text), 4), 0);
    Handle data = BridgeNewHandle(0);
    int64_t count = 0;
    // The data handle and the count's address travel as words. The count comes back as 4 and the
    // bytes as "clip".
    EXPECT_EQ(ZEKGetClipboardData(0x54455854u, 0, WordFromAddress(data), WordFromAddress(&count)), 0);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(std::memcmp(*data, "clip", 4), 0);
    EXPECT_NE(ZEKGetClipboardData(0x50494354u, 0, WordFromAddress(data), 0), 0);  // nothing of type 'PICT'
    BridgeDisposeHandle(data);
}

}  // namespace
