// ZEKMain in the stand-in host: version refusal, registration, later messages.
#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "bridge/bridge_state.h"
#include "bridge/host_catalogue.h"
#include "bridge/host_exports.h"
#include "bridge/zek_init.h"
#include "flow/core/flow_errors.h"
#include "flow/core/flow_messages.h"
#include "host/host_waves.h"

#include "host/module_resources.h"
#include "tests/module_fixture.h"

namespace {

class ModuleEntry : public ModuleTest {};

TEST_F(ModuleEntry, HostBefore800IsRefusedWith10001)
{
    HostConfig config;
    config.versionWord = 7990;
    Load(config);
    EXPECT_EQ(zekMainReturn, 1);
    EXPECT_EQ(zekResult, 10001);
    EXPECT_EQ(HostErrorMessage(10001), "Drevlin requires Tavra 8.00 or later.");
    EXPECT_TRUE(HostCallsWithMessage(187).empty());
    EXPECT_TRUE(HostRegisteredOperations().empty());
    ZEKEntryProc entry = HostRecord()->entry;  // copied: the packed field is not aligned
    EXPECT_NE(entry, nullptr);                 // the message routine is installed first
}

TEST_F(ModuleEntry, Host800RegistersBothOperations)
{
    HostConfig config;
    config.versionWord = 8000;
    Load(config);
    EXPECT_EQ(zekMainReturn, 0);
    EXPECT_EQ(zekResult, 0);
    std::vector<HostCall> registrations = HostCallsWithMessage(187);
    ASSERT_EQ(registrations.size(), 2u);
    const char* expected[] = {
        "DrevlinFarneback /PS=number:pyr_scale /L=number:levels /W=number:winsize /N=number:iterations /G "
        "/POLY={number:poly_n, number:poly_sigma} /PXL wave:waveH",
        "DrevlinDIS /PRST=number:preset /PXL wave:waveH"};
    const uint64_t sizes[] = {124, 44};
    for (size_t i = 0; i < 2; ++i) {
        const HostCall& call = registrations[i];
        EXPECT_EQ(call.road, HOST_ROAD_BLOCK);
        ASSERT_EQ(call.argCount, 6);
        EXPECT_STREQ(reinterpret_cast<const char*>(call.args[0]), expected[i]);
        EXPECT_STREQ(reinterpret_cast<const char*>(call.args[1]), "");
        EXPECT_STREQ(reinterpret_cast<const char*>(call.args[2]), "");
        EXPECT_EQ(call.args[3], sizes[i]);
        EXPECT_NE(call.args[4], 0u);
        EXPECT_EQ(call.args[5], 0u);
    }
    std::vector<HostOperationInfo> ops = HostRegisteredOperations();
    ASSERT_EQ(ops.size(), 2u);
    EXPECT_EQ(ops[0].name, "DrevlinFarneback");
    EXPECT_EQ(ops[1].name, "DrevlinDIS");
}

TEST_F(ModuleEntry, RegistrationFailuresStopAtTheFirstCode)
{
    struct Case {
        int32_t refuse;
        size_t calls;
        size_t registered;
    };
    for (const Case& c : {Case{1, 1, 0}, Case{2, 2, 1}}) {
        HostConfig config;
        config.refuseRegistration = c.refuse;
        config.registrationError = 4321;
        Load(config);
        EXPECT_EQ(zekMainReturn, 1);
        EXPECT_EQ(zekResult, 4321);
        EXPECT_EQ(HostCallsWithMessage(187).size(), c.calls);
        EXPECT_EQ(HostRegisteredOperations().size(), c.registered);  // nothing is undone
    }
}

// A host whose callback fails in a way no C host could: the exception runs into ZEKMain.
int64_t ThrowingCallback(void*) { throw std::runtime_error("the host fell over"); }

TEST_F(ModuleEntry, AnExceptionDuringStartUpHasItsOwnCode)
{
    HostReset();
    HostRecord()->callback = &ThrowingCallback;
    std::string error;
    ASSERT_EQ(HostLoadModule(DREVLIN_ZEK_PATH, &zekMainReturn, &zekResult, &error), 0) << error;
    EXPECT_EQ(zekMainReturn, 1);
    EXPECT_EQ(zekResult, FLOW_ERR_STARTUP);
    EXPECT_EQ(HostErrorMessage(FLOW_ERR_STARTUP), "Drevlin could not start; the notice output says why.");
    EXPECT_TRUE(HostRegisteredOperations().empty());
}

// The link record's bytes as they stand.
std::vector<unsigned char> RecordBytes()
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(HostRecord());
    return std::vector<unsigned char>(bytes, bytes + sizeof(HostLinkRecord));
}

TEST_F(ModuleEntry, LaterMessagesAreAnsweredWithZeroAndNothingElse)
{
    Load();
    const std::vector<int64_t> items = {5, 6};
    for (int16_t message : {int16_t(1), int16_t(2), int16_t(17), int16_t(-3)}) {
        // The record as the host will leave it before calling the routine, with a stale result.
        HostLinkRecord* record = HostRecord();
        record->message = message;
        record->itemCount = 2;
        record->items[0] = items[0];
        record->items[1] = items[1];
        record->result = 99;
        std::vector<unsigned char> expected = RecordBytes();
        const int64_t zero = 0;
        std::memcpy(expected.data() + offsetof(HostLinkRecord, result), &zero, sizeof zero);
        const size_t waves = size_t(HostWaveCount());
        HostClearCallLog();
        EXPECT_EQ(HostSendModuleMessage(message, items), 0) << message;
        EXPECT_EQ(RecordBytes(), expected) << "only the result changes, message " << message;
        EXPECT_TRUE(HostCallLog().empty()) << message;
        EXPECT_EQ(size_t(HostWaveCount()), waves);
    }
}

TEST_F(ModuleEntry, EachLoadStartsWithFreshModuleState)
{
    Load();  // an 8.00 host that takes blocks
    ASSERT_EQ(zekResult, 0);
    HostConfig old;
    old.versionWord = 6100;
    Load(old);  // stale bridge state would keep sending blocks, which this host refuses
    EXPECT_EQ(zekResult, 10001);
    for (const HostCall& call : HostCallLog()) {
        if (call.message < 0) continue;  // exports and table functions
        EXPECT_EQ(call.road, HOST_ROAD_RECORD) << call.message;
    }
}

TEST_F(ModuleEntry, HostReadsTheModulesTextList)
{
    Load();
    char buffer[256];
    struct Case {
        int32_t list, index;
        const char* text;
    };
    for (const Case& c : {Case{1100, 1, "Drevlin requires Tavra 8.00 or later."}, Case{1100, 0, ""},
                          Case{1100, 999, ""}, Case{1101, 1, ""}}) {
        std::strcpy(buffer, "stale");
        GetWinIndString(HostLoadedModuleHandle(), buffer, c.list, c.index);
        EXPECT_STREQ(buffer, c.text) << c.list << "/" << c.index;
    }
    EXPECT_EQ(LoadedModuleResources().moduleInfo, (std::vector<uint16_t>{4, 0, 2, 0, 802}));
    ASSERT_EQ(LoadedModuleResources().operations.size(), 2u);
    EXPECT_EQ(LoadedModuleResources().operations[1].flags, 0x62);
}

// Front ends without a host take the texts from the flow core; they are the module's, word for word.
TEST_F(ModuleEntry, FlowCoreTextsAreTheModulesTexts)
{
    Load();
    char buffer[256];
    for (int32_t code = ERR_HOST_TOO_OLD; code <= FLOW_ERR_LAST; ++code) {
        GetWinIndString(HostLoadedModuleHandle(), buffer, 1100, code - ERR_HOST_TOO_OLD + 1);
        ASSERT_NE(FlowErrorText(code), nullptr) << code;
        EXPECT_STREQ(FlowErrorText(code), buffer) << code;
    }
}

// The bridge's text services name the module by its own handle and pass list and index in their
// places: with the module loaded they give its real texts (with none loaded every answer is "").
// Off the main thread they give nothing and do not reach the host.
TEST_F(ModuleEntry, ResourceTextServicesGiveTheModulesTexts)
{
    Load();
    ResetBridgeState();
    ZEKInit(HostLinkRecordHandle());  // the tests' own bridge, beside the module's
    HostSetTick(0);                   // the main-thread warning stays below its first showing
    char buffer[256] = "junk";
    GetZEKIndString(buffer, 1100, 1);
    EXPECT_STREQ(buffer, "Drevlin requires Tavra 8.00 or later.");
    std::strcpy(buffer, "junk");
    GetZEKIndString(buffer, 1, 1100);  // list and index the other way round
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(ZEKResNotice(1100, 1), 0);
    EXPECT_EQ(HostNotices(), (std::vector<std::string>{"Drevlin requires Tavra 8.00 or later."}));

    HostClearCallLog();
    std::strcpy(buffer, "junk");
    int64_t noticeResult = -1;
    std::thread([&] {
        GetZEKIndString(buffer, 1100, 1);
        noticeResult = ZEKResNotice(1100, 1);
    }).join();
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(noticeResult, 0);
    EXPECT_TRUE(HostCallsOfFunction("GetWinIndString").empty());
    EXPECT_EQ(HostNotices().size(), 1u);
    ResetBridgeState();
}

}  // namespace
