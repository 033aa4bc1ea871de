// Wave queries and creation: what a marker-1 header answers without the host, what every other
// layout asks of it, and which message each creation and reshaping service sends.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bridge/error_codes.h"
#include "host/host_waves.h"
#include "numconv/numeric_types.h"
#include "tests/bridge_fixture.h"
#include "waves/wave_messages.h"
#include "waves/wave_services.h"

namespace {

// W turns an address into the argument word the host call log records, so pointers can be compared
// with logged arguments and the wave's data start can be returned as a plain int64_t.
uint64_t W(const void* address) { return WordFromAddress(address); }

// A wave header in the test's own memory, for sizes no host would make (a gap, say).
struct HeaderOnly {
    WaveHeaderBlock header{};
    // The handle is the address of this pointer, so the services go through two levels of
    // indirection to reach the header. Because block points into this object's own header, a copy
    // would still point at the original's header; that is why copying is deleted below.
    char* block = reinterpret_cast<char*>(&header);

    // Sizes fill dimensionSizes from index 0, and entries past them stay zero from the
    // value-initialised header. This allows a header with a zero gap between non-zero sizes. The
    // element type is unsigned 8-bit.
    explicit HeaderOnly(std::vector<int64_t> sizes)
    {
        header.layoutMarker = WAVE_LAYOUT_DIRECT;
        header.numericType = TYPE_INT8 | TYPE_UNSIGNED;
        for (size_t i = 0; i < sizes.size(); ++i) header.dimensionSizes[i] = sizes[i];
    }
    HeaderOnly(const HeaderOnly&) = delete;
    HeaderOnly& operator=(const HeaderOnly&) = delete;
    WaveHandle Handle() { return &block; }
};

class WaveServices : public BridgeTest {
protected:
    // Starts an 8.00 host whose waves carry the given layout marker.
    void StartWithMarker(int16_t marker, int32_t versionWord = 8000)
    {
        HostConfig config;
        config.waveLayoutMarker = marker;
        config.versionWord = versionWord;
        StartHost(config);
    }

    // Asks the host to make the wave and expects status 0. If the host never sets the handle, the
    // returned wave is null.
    static WaveHandle MakeWave(int32_t type, std::vector<int64_t> sizes, const char* name = "w")
    {
        WaveHandle wave = nullptr;
        EXPECT_EQ(HostMakeWave(&wave, name, type, sizes.data(), static_cast<int32_t>(sizes.size()), true), 0);
        return wave;
    }

    // The service messages sent since the log was last cleared.
    static std::vector<int32_t> Messages()
    {
        // Only entries with a non-negative message code count, so log entries without a service
        // message are left out.
        std::vector<int32_t> codes;
        for (const HostCall& call : HostCallLog())
            if (call.message >= 0) codes.push_back(call.message);
        return codes;
    }
};

TEST_F(WaveServices, DimensionSizesOfAMarkerOneHeaderStopAtTheFirstZero)
{
    StartWithMarker(1);
    struct Case {
        std::vector<int64_t> header;
        int32_t count;
        std::vector<int64_t> entries;
    };
    // Counting stops at the first zero size. In {5, 0, 7, 0} only 5 is reported, so the count is
    // 1, and the 7 after the gap must come back as 0.
    const Case cases[] = {
        {{640, 480, 10, 0}, 3, {640, 480, 10}},
        {{5, 0, 7, 0}, 1, {5}},
        {{0, 4, 0, 0}, 0, {}},
        {{2, 3, 4, 5}, 4, {2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.header[0] << "," << c.header[1] << "," << c.header[2] << "," << c.header[3]);
        HeaderOnly wave(c.header);
        HostClearCallLog();
        DimensionSizeArray sizes;
        // -7 cannot be a legitimate output here, so any entry the service skipped shows up in the
        // comparison below.
        std::fill(std::begin(sizes), std::end(sizes), -7);  // every entry must be written
        int32_t count = -1;
        ASSERT_EQ(GetWaveDimensionSizes(wave.Handle(), &count, sizes), 0);
        EXPECT_EQ(count, c.count);
        std::vector<int64_t> expected = c.entries;
        // Entries past the count are expected to be zero, all the way to the end of the array.
        expected.resize(WAVE_DIMENSION_ARRAY_SIZE, 0);
        EXPECT_EQ(std::vector<int64_t>(std::begin(sizes), std::end(sizes)), expected);
        count = -1;
        // A null sizes array still yields the count.
        ASSERT_EQ(GetWaveDimensionSizes(wave.Handle(), &count, nullptr), 0);  // no sizes array
        EXPECT_EQ(count, c.count);
        EXPECT_TRUE(Messages().empty());  // read from the header alone
    }
}

TEST_F(WaveServices, EveryOtherLayoutAsksTheHost)
{
    StartWithMarker(2);
    WaveHandle wave = MakeWave(TYPE_FLOAT32, {3, 4});
    int32_t count = 0;
    DimensionSizeArray sizes;
    int64_t offset = 0;
    struct Case {
        int32_t message;
        std::function<int64_t()> call;
        int64_t answer;
    };
    // The two status-returning services fold status * 1000 + output into one number, so 400 means
    // status 0 with offset 400. A {3, 4} wave gives 12 points and, for the sizes service, 2
    // meaning status 0 with count 2.
    const Case cases[] = {
        {MSG_WAVE_NUMERIC_TYPE, [&] { return GetWaveNumericType(wave); }, TYPE_FLOAT32},
        {MSG_WAVE_POINT_COUNT, [&] { return GetWavePointCount(wave); }, 12},
        {MSG_WAVE_DATA_START, [&] { return int64_t(W(GetWaveDataStart(wave))); },
         int64_t(W(HostWaveData(wave)))},
        {MSG_WAVE_DATA_OFFSET, [&] { return GetWaveDataOffset(wave, 0, &offset) * 1000 + offset; }, 400},
        {MSG_WAVE_DIMENSION_SIZES, [&] { return GetWaveDimensionSizes(wave, &count, sizes) * 1000 + count; },
         2},
    };
    for (const Case& c : cases) {
        HostClearCallLog();
        EXPECT_EQ(c.call(), c.answer) << c.message;
        std::vector<HostCall> calls = HostCallLog();
        ASSERT_EQ(calls.size(), 1u) << c.message;
        EXPECT_EQ(calls[0].message, c.message);
        // Whatever the service, the wave handle is the first argument word of the one message
        // sent.
        EXPECT_EQ(calls[0].args[0], W(wave)) << c.message;
    }
}

TEST_F(WaveServices, DataOffsetOfAMarkerOneHeader)
{
    StartWithMarker(1);
    WaveHandle numbers = MakeWave(TYPE_FLOAT32, {3}, "numbers");
    WaveHandle texts = MakeWave(TYPE_TEXT, {3}, "texts");
    int64_t offset = -1;
    HostClearCallLog();
    // Mode 0 on a numeric wave is worked out from the header, giving 400 without a message.
    EXPECT_EQ(GetWaveDataOffset(numbers, 0, &offset), 0);
    EXPECT_EQ(offset, 400);
    offset = -1;
    EXPECT_EQ(GetWaveDataOffset(texts, 0, &offset), ERR_TEXT_WAVE);
    EXPECT_EQ(offset, -1);  // left as it was
    EXPECT_TRUE(Messages().empty());
    // Any other mode is the host's, whatever the header.
    EXPECT_EQ(GetWaveDataOffset(numbers, 1, &offset), 0);
    // The host's call carries three words: the wave, the mode (1) and the address of the caller's
    // offset.
    std::vector<HostCall> calls = HostCallsWithMessage(MSG_WAVE_DATA_OFFSET);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].argCount, 3);
    EXPECT_EQ(calls[0].args[1], 1u);
    EXPECT_EQ(calls[0].args[2], W(&offset));
}

TEST_F(WaveServices, CreationAndReshapingSendTheirOwnMessages)
{
    StartWithMarker(1);
    WaveHandle shaped = MakeWave(TYPE_FLOAT32, {4, 4}, "shaped");
    const DimensionSizeArray newSizes = {8, 2};
    char name[256] = "made";
    WaveHandle made = nullptr;
    struct Case {
        const char* what;
        std::function<int32_t()> call;
        int32_t sent, notSent, argCount;
    };
    // Creating with zero points switches to the dimensioned-wave message, with 6 words, while a
    // point count uses its own message with 5 words. Likewise, a zero extra argument reshapes
    // through the plain change-shape message with 3 words, while a non-zero one sends the Ex
    // message with 4.
    const Case cases[] = {
        {"0 points", [&] { return MakeWaveWithPoints(&made, name, 0, TYPE_FLOAT64, 1); },
         MSG_MAKE_DIMENSIONED_WAVE, MSG_MAKE_WAVE_WITH_POINTS, 6},
        {"5 points", [&] { return MakeWaveWithPoints(&made, name, 5, TYPE_FLOAT64, 1); },
         MSG_MAKE_WAVE_WITH_POINTS, MSG_MAKE_DIMENSIONED_WAVE, 5},
        {"extra 0", [&] { return ChangeWaveShapeEx(shaped, TYPE_INT16, newSizes, 0); }, MSG_CHANGE_WAVE_SHAPE,
         MSG_CHANGE_WAVE_SHAPE_EX, 3},
        {"extra 5", [&] { return ChangeWaveShapeEx(shaped, TYPE_INT16, newSizes, 5); },
         MSG_CHANGE_WAVE_SHAPE_EX, MSG_CHANGE_WAVE_SHAPE, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HostClearCallLog();
        EXPECT_EQ(c.call(), 0);
        // Each case sends exactly one service message, and it is the expected one.
        EXPECT_EQ(Messages(), std::vector<int32_t>{c.sent});
        std::vector<HostCall> calls = HostCallsWithMessage(c.sent);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].argCount, c.argCount);
        EXPECT_TRUE(HostCallsWithMessage(c.notSent).empty());
    }
    // The Ex message's fourth word is the extra argument, here 5.
    EXPECT_EQ(HostCallsWithMessage(MSG_CHANGE_WAVE_SHAPE_EX)[0].args[3], 5u);
    // The 5-point creation ran last, so made now refers to that wave, found under the same name.
    EXPECT_EQ(made, HostFindWave("made"));
    EXPECT_EQ(GetWavePointCount(made), 5);
    EXPECT_EQ(GetWaveNumericType(shaped), TYPE_INT16);
}

TEST_F(WaveServices, BlockSizeBefore700IsWorkedOutFromTheHeader)
{
    struct Case {
        int32_t versionWord;
        int16_t marker;
        int32_t selector;
        int64_t size;  // -1: the whole block; -2: the block less the header
        bool asksHost;
    };
    // Below version word 7000 a marker-1 header answers locally. Selector 1 gives 400, selector 7
    // gives 0, selectors 0 and 3 give the whole block, and selector 2 gives the data bytes alone.
    // A marker-2 header at 6990 gives 0 without asking. From 7000 on, the host is asked.
    const Case cases[] = {
        {6990, 1, 1, 400, false}, {6990, 1, 7, 0, false}, {6990, 1, 0, -1, false}, {6990, 1, 3, -1, false},
        {6990, 1, 2, -2, false},  {6990, 2, 1, 0, false}, {7000, 1, 1, 400, true}, {7000, 2, 2, -2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "version " << c.versionWord << " marker " << c.marker << " selector " << c.selector);
        StartWithMarker(c.marker, c.versionWord);
        WaveHandle wave = MakeWave(TYPE_INT8 | TYPE_UNSIGNED, {10, 3});
        // 10 × 3 one-byte unsigned points make 30 data bytes after the header.
        const int64_t block = WAVE_HEADER_BYTES + 30;
        HostClearCallLog();
        const int64_t expected = c.size == -1 ? block : c.size == -2 ? block - WAVE_HEADER_BYTES : c.size;
        EXPECT_EQ(GetWaveBlockSize(wave, c.selector), expected);
        EXPECT_EQ(HostCallsWithMessage(MSG_WAVE_BLOCK_SIZE).size(), c.asksHost ? 1u : 0u);
        // A null wave gives 0 for every selector.
        EXPECT_EQ(GetWaveBlockSize(nullptr, c.selector), 0);
    }
}

}  // namespace
