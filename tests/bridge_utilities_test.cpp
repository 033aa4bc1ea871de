// Escapes, handle texts, the case-folding comparison and the IEEE helpers.
#include <cmath>
#include <cstring>
#include <string>

#include "bridge/bridge_memory.h"
#include "bridge/bridge_utilities.h"
#include "tests/bridge_fixture.h"

namespace {

// Starts a default host before each test, so the memory functions these utilities use have a host
// to call.
class BridgeUtilities : public BridgeTest {
protected:
    void SetUp() override
    {
        BridgeTest::SetUp();
        StartHost(HostConfig());
    }
};

using Pass = int32_t (*)(const char*, int32_t, char*, int32_t, int32_t*);

struct EscapeCase {
    const char* what;
    Pass pass;
    std::string source;
    // The most bytes the pass may write. The guard byte just after it must stay untouched.
    int32_t capacity;
    // 0 when the whole source fits, 2006 when output stopped at the capacity.
    int32_t result;
    std::string output;  // the bytes written, counted by the output length
};

// "a\tb" escapes to four bytes: a, backslash, t, b. With capacity 2 only "a" is written, because
// the two-byte escape does not fit. An unknown escape such as \q is kept as its two bytes, and a
// final lone backslash is copied as it is.
const EscapeCase ESCAPE_CASES[] = {
    {"escapes each special byte", EscapeText, std::string("a\tb\nc\rd\"e\\f"), 40, 0,
     "a\\tb\\nc\\rd\\\"e\\\\f"},
    {"a, tab, b fits in 4", EscapeText, "a\tb", 4, 0, "a\\tb"},
    {"a, tab, b in 10", EscapeText, "a\tb", 10, 0, "a\\tb"},
    {"one byte left for a tab", EscapeText, "a\tb", 2, 2006, "a"},
    {"plain bytes at exact capacity", EscapeText, "abc", 3, 0, "abc"},
    {"one plain byte too many", EscapeText, "abcd", 3, 2006, "abc"},
    {"no room at all", EscapeText, "a", 0, 2006, ""},
    {"zero bytes pass through", EscapeText, std::string("a\0b", 3), 3, 0, std::string("a\0b", 3)},
    {"unknown escape stays", UnescapeText, "\\q", 2, 0, "\\q"},
    {"unknown escape needs two bytes", UnescapeText, "\\q", 1, 2006, ""},
    {"lone final backslash", UnescapeText, "ab\\", 3, 0, "ab\\"},
    {"backslash n", UnescapeText, "\\n", 1, 0, "\n"},
    {"each escape", UnescapeText, "\\t\\n\\r\\\"\\\\", 5, 0, "\t\n\r\"\\"},
    {"stops when full", UnescapeText, "ab\\tc", 3, 2006, "ab\t"},
};

// Runs each case twice, into a separate buffer and in place. The in-place pass starts with the
// source at the buffer's start and must give the same result and bytes.
TEST_F(BridgeUtilities, EscapesIntoAnotherBufferAndInPlace)
{
    for (const EscapeCase& c : ESCAPE_CASES) {
        SCOPED_TRACE(c.what);
        // Into a separate buffer, with a guard byte after the capacity.
        std::string destination(size_t(c.capacity) + 1, '#');
        int32_t length = -1;
        EXPECT_EQ(c.pass(c.source.data(), int32_t(c.source.size()), destination.data(), c.capacity, &length),
                  c.result);
        // The length written back counts the bytes produced, including on a 2006 stop.
        EXPECT_EQ(destination.substr(0, size_t(length)), c.output);
        EXPECT_EQ(destination.back(), '#');
        // In place: the caller's buffer has the capacity, the source at its start.
        std::string buffer = c.source;
        // The buffer is at least as long as the source even when the capacity is smaller, as in
        // "abcd" with capacity 3.
        buffer.resize(std::max(size_t(c.capacity), c.source.size()), '.');
        buffer.push_back('#');
        length = -1;
        EXPECT_EQ(c.pass(buffer.data(), int32_t(c.source.size()), buffer.data(), c.capacity, &length),
                  c.result);
        EXPECT_EQ(buffer.substr(0, size_t(length)), c.output);
        EXPECT_EQ(buffer.back(), '#');
    }
}

// Stands in for table entry 6, the host's NewPtr, so each allocation through the table returns
// null.
Ptr FailingNewPtr(int64_t) { return nullptr; }

// In place, the passes need a work buffer from NewPtr. When it fails they return 1, leave the text
// as it was and report length 0. A separate destination needs no allocation, so the same escape
// succeeds.
TEST_F(BridgeUtilities, InPlaceWithoutAWorkBufferTouchesNothing)
{
    hostMemoryTable[6] = reinterpret_cast<uintptr_t>(&FailingNewPtr);  // NewPtr fails from now on
    char text[8] = "a\tb";
    int32_t length = -1;
    EXPECT_EQ(EscapeText(text, 3, text, 8, &length), 1);
    EXPECT_STREQ(text, "a\tb");
    EXPECT_EQ(length, 0);
    EXPECT_EQ(UnescapeText(text, 3, text, 8, &length), 1);
    EXPECT_STREQ(text, "a\tb");
    char other[8];
    EXPECT_EQ(EscapeText(text, 3, other, 8, &length), 0);  // a separate destination needs none
}

// A null handle gives 185 and empties the buffer. With capacity 4, a 10-byte handle gives 2006 and
// "0123". The 16-byte buffer leaves room for the terminator after all ten bytes.
TEST_F(BridgeUtilities, HandlesAndTexts)
{
    char buffer[16] = "junk";
    EXPECT_EQ(HandleToCString(nullptr, buffer, 4), 185);
    EXPECT_STREQ(buffer, "");
    Handle h = BridgeNewHandle(10);
    std::memcpy(*h, "0123456789", 10);
    EXPECT_EQ(HandleToCString(h, buffer, 4), 2006);
    EXPECT_STREQ(buffer, "0123");
    EXPECT_EQ(HandleToCString(h, buffer, 10), 0);
    EXPECT_STREQ(buffer, "0123456789");

    // CStringToHandle sizes the handle to the text's length without a terminator, so "abc" leaves
    // 3 bytes.
    EXPECT_EQ(CStringToHandle("abc", nullptr), 185);
    EXPECT_EQ(CStringToHandle("abc", h), 0);
    EXPECT_EQ(BridgeGetHandleSize(h), 3);
    EXPECT_EQ(std::memcmp(*h, "abc", 3), 0);
    BridgeDisposeHandle(h);
}

// Only ASCII lowercase letters are folded, to uppercase. "Z" against "a" compares 0x5A with 0x41
// and gives 1. "[" (0x5B) against "{" (0x7B) gives -1, because '{' is not folded to '['. A text
// that is a prefix of the other sorts first.
TEST_F(BridgeUtilities, CompareTextNoCaseFoldsLowerCaseOnly)
{
    struct Case {
        const char* a;
        const char* b;
        int32_t result;
    };
    const Case cases[] = {
        {"abc", "ABD", -1}, {"Z", "a", 1}, {"abc", "ABC", 0},   {"ab", "abc", -1},
        {"abc", "ab", 1},   {"", "", 0},   {"\xE9", "\xC9", 1},  // bytes above 0x7F are not folded
        {"[", "{", -1},                                          // neither is '{'
    };
    for (const Case& c : cases) EXPECT_EQ(CompareTextNoCase(c.a, c.b), c.result) << c.a << " vs " << c.b;
}

// ZeroFill with count 0 writes nothing. The quad conversions swap each pair of elements: out[0]
// comes from in[1] and out[2] from in[3]. Narrowing keeps the low 16 bits, so 0x12345678 becomes
// 0x5678 and 70000 becomes 4464.
TEST_F(BridgeUtilities, ZeroFillAndQuads)
{
    char bytes[6] = {1, 2, 3, 4, 5, 6};
    ZeroFill(bytes + 1, 4);
    EXPECT_EQ(std::string(bytes, 6), std::string("\1\0\0\0\0\6", 6));
    ZeroFill(bytes, 0);
    EXPECT_EQ(bytes[0], 1);

    const int16_t quad16[4] = {-1, 2, -32768, 4};
    int32_t quad32[4];
    Quad16ToQuad32(quad16, quad32);
    EXPECT_EQ(quad32[0], 2);
    EXPECT_EQ(quad32[1], -1);
    EXPECT_EQ(quad32[2], 4);
    EXPECT_EQ(quad32[3], -32768);
    const int32_t wide[4] = {0x12345678, -1, 70000, -70000};
    int16_t narrow[4];
    Quad32ToQuad16(wide, narrow);
    EXPECT_EQ(narrow[0], -1);
    EXPECT_EQ(narrow[1], 0x5678);
    EXPECT_EQ(narrow[2], static_cast<int16_t>(-70000 & 0xFFFF));
    EXPECT_EQ(narrow[3], 70000 - 65536);
}

// Reinterprets the bits through memcpy, so the exact pattern, NaN payload included, reaches the
// functions under test.
double FromBits(uint64_t bits)
{
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

float FromBits32(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

TEST_F(BridgeUtilities, IeeeTestsAndSetters)
{
    struct Case64 {
        uint64_t bits;
        int32_t infinity;
        int32_t nan;
    };
    const Case64 cases64[] = {
        {0x7FF0000000000000u, 1, 0}, {0xFFF0000000000000u, 1, 0},
        {0x7FF0000000000001u, 1, 0},  // upper word only
        {0x7FF8000000000000u, 0, 1}, {0xFFF0000100000000u, 0, 1},
        {0x3FF0000000000000u, 0, 0},
    };
    for (const Case64& c : cases64) {
        double value = FromBits(c.bits);
        EXPECT_EQ(TestInfinity64(&value), c.infinity) << std::hex << c.bits;
        EXPECT_EQ(TestNotANumber64(&value), c.nan) << std::hex << c.bits;
    }
    struct Case32 {
        uint32_t bits;
        int32_t infinity;
        int32_t nan;
    };
    for (Case32 c : {Case32{0x7F800000u, 1, 0}, Case32{0xFF800000u, 1, 0}, Case32{0x7F800001u, 0, 1},
                     Case32{0xFFC00000u, 0, 1}, Case32{0x3F800000u, 0, 0}}) {
        float value = FromBits32(c.bits);
        EXPECT_EQ(TestInfinity32(&value), c.infinity) << std::hex << c.bits;
        EXPECT_EQ(TestNotANumber32(&value), c.nan) << std::hex << c.bits;
    }
    // Both setters write a positive quiet NaN, which the checks below compare bit for bit.
    float f = 1;
    double d = 1;
    MakeNotANumber32(&f);
    MakeNotANumber64(&d);
    uint32_t fb;
    uint64_t db;
    std::memcpy(&fb, &f, 4);
    std::memcpy(&db, &d, 8);
    EXPECT_EQ(fb, 0x7FC00000u);
    EXPECT_EQ(db, 0x7FF8000000000000u);
}

}  // namespace
