// The stand-in host's own KillWaves command, which a loader uses to take back waves it made.
#include <gtest/gtest.h>

#include <string>

#include "host/host_operations.h"
#include "host/host_waves.h"
#include "host/stand_in_host.h"
#include "numconv/numeric_types.h"

namespace {

class HostKillWaves : public ::testing::Test {
protected:
    void SetUp() override
    {
        HostReset();
        const int64_t sizes[] = {4, 0};
        for (const char* name : {"a", "b", "c"}) {
            WaveHandle wave = nullptr;
            ASSERT_EQ(HostMakeWave(&wave, name, TYPE_FLOAT32, sizes, 1, false), 0);
        }
    }
    void TearDown() override { HostReset(); }

    static bool Exists(const char* name) { return HostFindWave(name) != nullptr; }
};

TEST_F(HostKillWaves, NamedWavesGoAndOthersStay)
{
    std::string error;
    EXPECT_EQ(HostRunCommand("killwaves/Z a , c", &error), 0) << error;
    EXPECT_FALSE(Exists("a"));
    EXPECT_TRUE(Exists("b"));
    EXPECT_FALSE(Exists("c"));
}

TEST_F(HostKillWaves, AMissingWaveIsAnErrorOnlyWithoutZ)
{
    std::string error;
    EXPECT_EQ(HostRunCommand("KillWaves/Z nothing, a", &error), 0) << error;
    EXPECT_FALSE(Exists("a"));
    EXPECT_EQ(HostRunCommand("KillWaves b, nothing, c", &error), HOST_ERR_BAD_COMMAND);
    EXPECT_NE(error.find("\"nothing\""), std::string::npos) << error;
    EXPECT_FALSE(Exists("b"));  // the waves before the missing one are gone already
    EXPECT_TRUE(Exists("c"));
    EXPECT_EQ(HostRunCommand("KillWaves", &error), 0) << error;  // no names: nothing to do
}

}  // namespace
