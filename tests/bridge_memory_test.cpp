// Host memory: the table from 8.00, the exports otherwise, MemError on the export road.
#include <cstring>
#include <iterator>

#include "bridge/bridge_memory.h"
#include "tests/bridge_fixture.h"

namespace {

// Fixture for the host memory functions. Each test starts its own host with the version or table
// mask it needs.
class BridgeMemory : public BridgeTest {};

// A 7999 word reads as version 799, so 292 is never sent and the table stays zero. At 8000 the
// bridge sends 292 once, with the table's name, 0, 800 and the table's address. The host then
// fills every entry.
TEST_F(BridgeMemory, TableIsRequestedFrom800Only)
{
    HostConfig config;
    config.versionWord = 7999;
    StartHost(config);
    EXPECT_TRUE(HostCallsWithMessage(292).empty());
    for (uint64_t entry : hostMemoryTable) EXPECT_EQ(entry, 0u);

    config.versionWord = 8000;
    StartHost(config);
    std::vector<HostCall> asked = HostCallsWithMessage(292);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].argCount, 4);
    EXPECT_STREQ(reinterpret_cast<const char*>(asked[0].args[0]), "QVMemoryFunctions");
    EXPECT_EQ(asked[0].args[1], 0u);
    EXPECT_EQ(asked[0].args[2], 800u);
    EXPECT_EQ(asked[0].args[3], reinterpret_cast<uintptr_t>(hostMemoryTable));
    for (uint64_t entry : hostMemoryTable) EXPECT_NE(entry, 0u);
}

TEST_F(BridgeMemory, EachFunctionTakesTheTableWhenItHasAnEntry)
{
    HostConfig config;
    // Bit i of the mask fills table entry i. Clearing bit 2 leaves SetHandleSize without an entry,
    // so that call alone must fall back to the export.
    config.memoryTableMask = HOST_MEMORY_TABLE_ALL & ~(1u << 2);  // no SetHandleSize entry
    StartHost(config);
    HostClearCallLog();
    Handle h = BridgeNewHandle(16);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(BridgeGetHandleSize(h), 16);
    EXPECT_EQ(BridgeSetHandleSize(h, 32), 0);
    Handle copy = h;
    // HandToHand replaces the handle it is given with a new one, so copy must differ from h
    // afterwards.
    EXPECT_EQ(BridgeHandToHand(&copy), 0);
    EXPECT_NE(copy, h);
    BridgeDisposeHandle(copy);
    BridgeDisposeHandle(h);
    Ptr p = BridgeNewPtr(8);
    EXPECT_EQ(BridgeGetPtrSize(p), 8);
    EXPECT_EQ(BridgeSetPtrSize(p, 4), 0);
    BridgeDisposePtr(p);

    // Calls that have a table entry go through the table. SetHandleSize goes to the export, and so
    // does the single MemError query that follows it.
    for (const HostCall& call : HostCallLog()) {
        bool exportRoad = call.function == "SetHandleSize" || call.function == "MemError";
        EXPECT_EQ(call.road, exportRoad ? HOST_ROAD_EXPORT : HOST_ROAD_MEMORY_TABLE) << call.function;
    }
    EXPECT_EQ(HostCallsOfFunction("SetHandleSize").size(), 1u);
    EXPECT_EQ(HostCallsOfFunction("MemError").size(), 1u);
}

// One row per table entry, in the host's order, written out here rather than taken from the
// list the module and the stand-in host share, so that a shifted index fails.
struct TableRow {
    // The bit set in memoryTableMask for this row, and so the entry position the host fills.
    int32_t index;
    const char* hostFunction;
    bool (*call)(Handle h, Ptr p);  // calls the module function and checks what it did
};

// Each lambda gets an eight-byte handle holding "handle.." and an eight-byte pointer holding
// "pointer.". HandAndHand appends h's 8 bytes to a 2-byte handle, giving 10 bytes "<>handle..".
// PtrAndHand appends 3 bytes of p to h, growing it from 8 to 11 bytes "handle..poi".
const TableRow TABLE_ROWS[] = {
    {0, "NewHandle",
     [](Handle, Ptr) {
         Handle n = BridgeNewHandle(4);
         return n && BridgeGetHandleSize(n) == 4;
     }},
    {1, "GetHandleSize", [](Handle h, Ptr) { return BridgeGetHandleSize(h) == 8; }},
    {2, "SetHandleSize", [](Handle h, Ptr) { return BridgeSetHandleSize(h, 16) == 0; }},
    {3, "HandToHand",
     [](Handle h, Ptr) {
         Handle copy = h;
         return BridgeHandToHand(&copy) == 0 && copy != h && std::memcmp(*copy, "handle..", 8) == 0;
     }},
    {4, "HandAndHand",
     [](Handle h, Ptr) {
         Handle dst = BridgeNewHandle(2);
         std::memcpy(*dst, "<>", 2);
         return BridgeHandAndHand(h, dst) == 0 && BridgeGetHandleSize(dst) == 10 &&
                std::memcmp(*dst, "<>handle..", 10) == 0;
     }},
    {5, "DisposeHandle", [](Handle h, Ptr) { return BridgeDisposeHandle(h), true; }},
    {6, "NewPtr",
     [](Handle, Ptr) {
         Ptr n = BridgeNewPtr(4);
         return n && BridgeGetPtrSize(n) == 4;
     }},
    {7, "GetPtrSize", [](Handle, Ptr p) { return BridgeGetPtrSize(p) == 8; }},
    {8, "SetPtrSize", [](Handle, Ptr p) { return BridgeSetPtrSize(p, 4) == 0 && BridgeGetPtrSize(p) == 4; }},
    {9, "PtrToHand",
     [](Handle, Ptr p) {
         Handle made = nullptr;
         return BridgePtrToHand(p, &made, 8) == 0 && made && BridgeGetHandleSize(made) == 8 &&
                std::memcmp(*made, "pointer.", 8) == 0;
     }},
    {10, "PtrAndHand",
     [](Handle h, Ptr p) {
         return BridgePtrAndHand(p, h, 3) == 0 && BridgeGetHandleSize(h) == 11 &&
                std::memcmp(*h, "handle..poi", 11) == 0;
     }},
    {11, "DisposePtr", [](Handle, Ptr p) { return BridgeDisposePtr(p), true; }},
};

TEST_F(BridgeMemory, EachFunctionUsesItsOwnTableEntry)
{
    // Ties the row count to the number of table functions, so a function added to the table
    // without a row fails to build.
    static_assert(std::size(TABLE_ROWS) == HOST_MEMORY_FUNCTION_COUNT);
    for (const TableRow& row : TABLE_ROWS) {
        SCOPED_TRACE(row.hostFunction);
        HostConfig config;
        // With one entry filled, every other function uses the exports. The first table call can
        // only come from this row's index.
        config.memoryTableMask = 1u << row.index;  // the host fills this one entry only
        StartHost(config);
        Handle h = BridgeNewHandle(8);
        Ptr p = BridgeNewPtr(8);
        // NOLINTBEGIN(bugprone-not-null-terminated-result): eight marker bytes each, not texts
        std::memcpy(*h, "handle..", 8);
        std::memcpy(p, "pointer.", 8);
        // NOLINTEND(bugprone-not-null-terminated-result)
        HostClearCallLog();
        EXPECT_TRUE(row.call(h, p));
        std::vector<HostCall> tableCalls = HostCallLog();
        // Keeps only the calls that went through the table. The first of them must carry this
        // row's host name.
        std::erase_if(tableCalls, [](const HostCall& c) { return c.road != HOST_ROAD_MEMORY_TABLE; });
        ASSERT_FALSE(tableCalls.empty()) << "the entry at index " << row.index << " was not used";
        EXPECT_EQ(tableCalls[0].function, row.hostFunction);
    }
}

// Below 8.00 the table is never filled, so each call is logged on the export road. Growing a
// handle to 1000 keeps its bytes, a size of -1 fails with the memory-full code, and a pointer
// cannot grow.
TEST_F(BridgeMemory, BelowVersion800EverythingGoesToTheExports)
{
    HostConfig config;
    config.versionWord = 7000;
    StartHost(config);
    HostClearCallLog();
    Handle h = BridgeNewHandle(4);
    std::memcpy(*h, "abcd", 4);
    EXPECT_EQ(BridgeSetHandleSize(h, 1000), 0);
    EXPECT_EQ(std::memcmp(*h, "abcd", 4), 0);  // contents survive the move
    // A failing resize reports what MemError says right after it.
    EXPECT_EQ(BridgeSetHandleSize(h, -1), HOST_ERR_MEMORY_FULL);
    Ptr p = BridgeNewPtr(4);
    EXPECT_EQ(BridgeSetPtrSize(p, 8), HOST_ERR_MEMORY_FULL);  // pointers cannot grow in place
    BridgeDisposePtr(p);
    BridgeDisposeHandle(h);
    for (const HostCall& call : HostCallLog()) EXPECT_EQ(call.road, HOST_ROAD_EXPORT) << call.function;
    EXPECT_EQ(HostCallsOfFunction("MemError").size(), 3u);
}

// For both a full and an empty table, disposing null must log no host call at all.
TEST_F(BridgeMemory, DisposingNullCallsNothing)
{
    for (uint32_t mask : {HOST_MEMORY_TABLE_ALL, HOST_MEMORY_TABLE_NONE}) {
        HostConfig config;
        config.memoryTableMask = mask;
        StartHost(config);
        HostClearCallLog();
        BridgeDisposePtr(nullptr);
        BridgeDisposeHandle(nullptr);
        EXPECT_TRUE(HostCallLog().empty());
    }
}

// The host moves the block even when the size stays at 8, so the code must re-read *h after each
// resize.
TEST_F(BridgeMemory, HostMovesABlockOnResize)
{
    StartHost(HostConfig());
    Handle h = BridgeNewHandle(8);
    char* before = *h;
    ASSERT_EQ(BridgeSetHandleSize(h, 8), 0);
    EXPECT_NE(*h, before);  // a stale address would now point at freed memory
    BridgeDisposeHandle(h);
}

}  // namespace
