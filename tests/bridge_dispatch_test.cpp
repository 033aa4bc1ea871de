// The two call mechanisms, byte for byte, and the choice between them.
#include <cstring>
#include <thread>

#include "bridge/host_dispatch.h"
#include "bridge/link_record_access.h"
#include "bridge/main_thread.h"
#include "host/module_loader.h"
#include "tests/bridge_fixture.h"

namespace {

// Fields of the packed link record are compared as values (unary +): they are not aligned.

// The pattern left in item slot i, which the block mechanism must not touch.
int64_t SlotPattern(int i) { return 0x0101010101010101 * (i + 1); }

// Builds a host config from a version in hundredths; the host is given ten times that as its
// version word, so 800 becomes 8000, which the bridge reads back as version 800. acceptsBlock sets
// whether the host takes the callback block.
HostConfig HostOfVersion(int32_t hundredths, bool acceptsBlock = true)
{
    HostConfig config;
    config.versionWord = hundredths * 10;
    config.acceptCallbackBlock = acceptsBlock;
    return config;
}

// Reads a T out of the captured block bytes with memcpy, because fields sit at offsets such as 4
// and 20 that are not aligned for eight-byte types.
template <typename T>
T BlockField(const HostCall& call, size_t offset)
{
    T value;
    std::memcpy(&value, call.blockBytes + offset, sizeof value);
    return value;
}

// Fixture whose MarkRecord lets a test prove that a call left the shared link record alone.
class BridgeDispatch : public BridgeTest {
protected:
    // Fills the record's message and item slots with a pattern the block mechanism must not touch.
    void MarkRecord()
    {
        HostLinkRecord* record = HostRecord();
        record->message = 0x5A5A;
        record->itemCount = 7;
        for (int i = 0; i < LINK_RECORD_ITEM_SLOTS; ++i) record->items[i] = SlotPattern(i);
    }
};

// A version-800 host that accepts blocks turns useCallbackBlock on. The block then carries 1000 at
// offset 0, the record handle at 4, the message at 12, the argument count at 16 and a non-null
// argument address at 20. The four words at 28, 36, 44 and 52 must be zero.
TEST_F(BridgeDispatch, BlockMechanismSendsA68ByteVersion1000Block)
{
    StartHost(HostOfVersion(800));
    ASSERT_EQ(useCallbackBlock, 1);
    MarkRecord();
    HostClearCallLog();
    // Three argument words of different origin: -5 must arrive sign-extended, 0xFFFFFFFF
    // zero-extended, and an address unchanged.
    InvokeHost3(1234, WordFromInt(-5), WordFromUInt(0xFFFFFFFFu), WordFromAddress(&hostVersion));

    std::vector<HostCall> calls = HostCallLog();
    ASSERT_EQ(calls.size(), 1u);
    const HostCall& call = calls[0];
    EXPECT_EQ(call.road, HOST_ROAD_BLOCK);
    EXPECT_EQ(BlockField<int32_t>(call, 0), 1000);
    EXPECT_EQ(BlockField<HostLinkHandle>(call, 4), HostLinkRecordHandle());
    EXPECT_EQ(BlockField<int32_t>(call, 12), 1234);
    EXPECT_EQ(BlockField<int32_t>(call, 16), 3);
    EXPECT_NE(BlockField<uint64_t>(call, 20), 0u);
    for (size_t offset = 28; offset < 60; offset += 8)
        EXPECT_EQ(BlockField<uint64_t>(call, offset), 0u) << offset;
    EXPECT_EQ(call.args[0], 0xFFFFFFFFFFFFFFFBull);  // sign-extended
    EXPECT_EQ(call.args[1], 0x00000000FFFFFFFFull);  // zero-extended
    EXPECT_EQ(call.args[2], reinterpret_cast<uintptr_t>(&hostVersion));

    // The block call must leave the record's message, count and every item slot as MarkRecord set
    // them.
    HostLinkRecord* record = HostRecord();
    EXPECT_EQ(+record->message, 0x5A5A);
    EXPECT_EQ(+record->itemCount, 7);
    for (int i = 0; i < LINK_RECORD_ITEM_SLOTS; ++i) EXPECT_EQ(+record->items[i], SlotPattern(i));
}

// With no arguments the block's count is 0 and its argument address is null rather than a pointer
// to an empty array.
TEST_F(BridgeDispatch, BlockWithoutArgumentsHasNullArgumentAddress)
{
    StartHost(HostOfVersion(800));
    HostClearCallLog();
    EXPECT_EQ(InvokeHost0(48), 0);
    std::vector<HostCall> calls = HostCallLog();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(BlockField<int32_t>(calls[0], 16), 0);
    EXPECT_EQ(BlockField<uint64_t>(calls[0], 20), 0u);
}

// At version 610, below 620, message 221 is never sent and calls go through the record. Each pass
// sends n words, from 0 to 8. Only slots 0 to n-1 may change; the rest must keep MarkRecord's
// pattern.
TEST_F(BridgeDispatch, RecordMechanismFillsExactlyNSlots)
{
    StartHost(HostOfVersion(610));
    EXPECT_TRUE(HostCallsWithMessage(221).empty());
    ASSERT_EQ(useCallbackBlock, 0);
    for (int n = 0; n <= 8; ++n) {
        MarkRecord();
        HostClearCallLog();
        uint64_t w[8];
        // Slot i must come back as -(i+1), so slot 0 holds -1 and slot 7 holds -8.
        for (int i = 0; i < 8; ++i) w[i] = WordFromInt(-(i + 1));
        InvokeHostWords(0x12345, w, n);  // only the low 16 bits travel through the record
        std::vector<HostCall> calls = HostCallLog();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].road, HOST_ROAD_RECORD);
        // 0x12345 keeps only its low 16 bits, giving 0x2345.
        EXPECT_EQ(calls[0].message, 0x2345);
        HostLinkRecord* record = HostRecord();
        EXPECT_EQ(+record->itemCount, n);
        for (int i = 0; i < n; ++i) EXPECT_EQ(+record->items[i], -(i + 1)) << "n=" << n << " slot " << i;
        for (int i = n; i < 8; ++i) EXPECT_EQ(+record->items[i], SlotPattern(i)) << "n=" << n;
        EXPECT_EQ(+record->result, HOST_ERR_UNSERVED_MESSAGE);  // the host's answer comes back
    }
}

// Message 221 is sent from version 620 on, whatever the host accepts. The block is used only when
// the host also accepts it: 620 and 800 without acceptance stay on the record, and 619 never asks.
TEST_F(BridgeDispatch, MechanismSwitchesAt620WhenTheHostAccepts)
{
    struct Case {
        int32_t version;
        bool accepts;
        bool asks221;
        int32_t expectBlock;
    };
    const Case cases[] = {
        {619, true, false, 0}, {620, true, true, 1}, {620, false, true, 0},
        {800, false, true, 0}, {800, true, true, 1},
    };
    for (const Case& c : cases) {
        StartHost(HostOfVersion(c.version, c.accepts));
        std::vector<HostCall> asked = HostCallsWithMessage(221);
        EXPECT_EQ(asked.size(), c.asks221 ? 1u : 0u) << c.version;
        if (c.asks221) {
            EXPECT_EQ(asked[0].road, HOST_ROAD_RECORD);  // still through the record
            EXPECT_EQ(asked[0].argCount, 1);
            EXPECT_EQ(asked[0].args[0], 1u);
        }
        EXPECT_EQ(useCallbackBlock, c.expectBlock) << c.version;
        HostClearCallLog();
        InvokeHost0(48);
        EXPECT_EQ(HostCallLog().at(0).road, c.expectBlock ? HOST_ROAD_BLOCK : HOST_ROAD_RECORD);
    }
}

// GetZEKItem returns 0 for any index outside 0 to itemCount-1. Slot 2 holds 33 but reads as 0 with
// a count of 2, and so does index -1.
TEST_F(BridgeDispatch, RecordItemsAreReadWithinTheirCount)
{
    StartHost(HostOfVersion(800));
    HostLinkRecord* record = HostRecord();
    record->itemCount = 2;
    record->items[0] = 11;
    record->items[1] = 22;
    record->items[2] = 33;
    EXPECT_EQ(GetZEKItem(0), 11);
    EXPECT_EQ(GetZEKItem(1), 22);
    EXPECT_EQ(GetZEKItem(2), 0);
    EXPECT_EQ(GetZEKItem(-1), 0);
    record->message = -2;
    EXPECT_EQ(GetZEKMessage(), -2);
    record->status = 77;
    EXPECT_EQ(GetZEKStatus(), 77);
    SetZEKType(9);
    EXPECT_EQ(+record->moduleType, 9);
}

// The first ZEKInit runs on a 610 host, so the bridge uses the record. The word is then raised to
// 8000 and ZEKInit runs again on another thread. The version becomes 800 and the bridge switches
// late: 221 still goes through the record, and 292, sent after the switch, goes as a block.
TEST_F(BridgeDispatch, ASecondZEKInitKeepsTheMainThreadAndAsksAgain)
{
    StartHost(HostOfVersion(610));  // served through the record, no memory table
    ASSERT_EQ(useCallbackBlock, 0);
    const uint64_t mainThread = mainThreadId;
    HostSettings().versionWord = 8000;  // the host now reports 8.00 and takes blocks
    HostClearCallLog();
    // Cleared so that the check below proves the second ZEKInit stored the handle again.
    linkRecordHandle = nullptr;
    std::thread([] { ZEKInit(HostLinkRecordHandle()); }).join();
    EXPECT_EQ(linkRecordHandle, HostLinkRecordHandle());
    EXPECT_EQ(mainThreadId, mainThread);  // the first ZEKInit's thread stays the main thread
    EXPECT_EQ(IsMainThread(), 1);
    EXPECT_EQ(hostVersion, 800);
    EXPECT_EQ(useCallbackBlock, 1);  // the late switch
    std::vector<HostCall> switched = HostCallsWithMessage(221);
    ASSERT_EQ(switched.size(), 1u);
    EXPECT_EQ(switched[0].road, HOST_ROAD_RECORD);
    std::vector<HostCall> table = HostCallsWithMessage(292);
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0].road, HOST_ROAD_BLOCK);
    for (uint64_t entry : hostMemoryTable) EXPECT_NE(entry, 0u);
}

// What the message routine below read of the record's item slots.
int64_t itemsSeen[12];

// Reads twelve slots while only ten are sent, so reads at indexes 10 and 11 show the itemCount
// bound.
void ReadTwelveItems()
{
    for (int32_t i = 0; i < 12; ++i) itemsSeen[i] = GetZEKItem(i);
}

// Sends ten items, more than the eight the record test fills. It checks the raw bytes at 60 + 8·i
// rather than items[i]: slot 9 must lie at byte 132.
TEST_F(BridgeDispatch, ItemSlotsBeyondTheEighthAreReadAtTheirByteOffsets)
{
    StartHost(HostOfVersion(800));
    // The host calls this routine when it delivers the module message below.
    SetZEKEntry(&ReadTwelveItems);
    std::vector<int64_t> items;
    for (int64_t i = 0; i < 10; ++i) items.push_back(SlotPattern(int(i)));
    HostSendModuleMessage(3, items);
    for (int32_t i = 0; i < 10; ++i) {
        int64_t atOffset = 0;  // slot i lies at byte 60 + 8·i of the record
        std::memcpy(&atOffset, reinterpret_cast<const char*>(HostRecord()) + 60 + 8 * i, sizeof atOffset);
        EXPECT_EQ(atOffset, SlotPattern(i)) << "host slot " << i;
        EXPECT_EQ(itemsSeen[i], SlotPattern(i)) << "module slot " << i;
    }
    EXPECT_EQ(itemsSeen[10], 0);  // at itemCount
    EXPECT_EQ(itemsSeen[11], 0);
}

}  // namespace
