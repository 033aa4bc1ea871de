// Large wave blocks are recycled through the host's zeroed-block pool: a new wave must still come
// zeroed, whether its block was cleared in the background, is cleared on the spot, or is new.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "host/host_waves.h"
#include "host/stand_in_host.h"
#include "host/zeroed_blocks.h"
#include "numconv/numeric_types.h"

namespace {

// True when the wave's data are all zero bytes.
bool AllZero(WaveHandle wave, size_t bytes)
{
    const auto* data = static_cast<const unsigned char*>(HostWaveData(wave));
    for (size_t i = 0; i < bytes; ++i)
        if (data[i] != 0) return false;
    return true;
}

TEST(HostZeroedBlocks, ANewWaveIsZeroedWhicheverBlockItGets)
{
    HostReset();
    const int64_t sides[] = {512, 1024 + 3};  // 2 MiB of floats, and an odd size
    for (int64_t side : sides) {
        const int64_t sizes[] = {side, 1024};
        const size_t bytes = static_cast<size_t>(side) * 1024 * 4;
        ASSERT_GE(static_cast<int64_t>(bytes), ZEROED_BLOCK_MIN_BYTES);
        for (int round = 0; round < 6; ++round) {
            SCOPED_TRACE(round);
            // Killed and made again, or replaced in place; at once, or after the pool had time.
            WaveHandle wave = nullptr;
            ASSERT_EQ(HostMakeWave(&wave, "w", TYPE_FLOAT32, sizes, 2, true), 0);
            EXPECT_TRUE(AllZero(wave, bytes));
            std::memset(HostWaveData(wave), 0xAB, bytes);
            if (round % 2 == 0) HostKillWave(wave);
            if (round >= 3) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        HostReset();
    }
}

}  // namespace
