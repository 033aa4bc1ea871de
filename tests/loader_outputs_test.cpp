// The loader's wave maker and output variables, end to end against the stand-in host's
// folders, waves, variables and operations.
#include <cstring>
#include <string>
#include <vector>

#include "bridge/error_codes.h"
#include "host/host_data_folders.h"
#include "host/host_variables.h"
#include "host/host_waves.h"
#include "numconv/numeric_types.h"
#include "support/loader_outputs.h"
#include "tests/bridge_fixture.h"
#include "waves/wave_messages.h"

namespace {

// Root holds the wave wave0, the wave of 255 a's, the numeric variable V_x and the string
// X_taken.
class LoaderWaves : public BridgeTest {
protected:
    void SetUp() override
    {
        BridgeTest::SetUp();
        Populate(HostConfig());
    }

    void Populate(const HostConfig& config)
    {
        StartHost(config);
        MakeWave("wave0");
        MakeWave(std::string(255, 'a').c_str());
        ASSERT_EQ(HostCreateVariable(HostRootFolder(), "V_x", 4), 0);
        ASSERT_EQ(HostCreateVariable(HostRootFolder(), "X_taken", 0), 0);
        HostClearCallLog();
    }

    static void MakeWave(const char* name)
    {
        WaveHandle wave = nullptr;
        const int64_t sizes[] = {2};
        ASSERT_EQ(HostMakeWaveIn(HostRootFolder(), &wave, name, TYPE_FLOAT32, sizes, 1, false), 0) << name;
    }
};

struct LoaderWaveCase {
    const char* what;
    std::string name;
    int32_t flags;
    int32_t failResult;  // the host refuses the first make with this result (0: it does not)
    int32_t expected;
    int32_t attempts;       // makes sent to the host
    std::string finalName;  // the caller's buffer afterwards
    std::string madeName;   // the wave made ("" when none was)
    std::vector<std::string> notices;
};

TEST_F(LoaderWaves, MakesRetriesOnceAndTellsTheUser)
{
    const std::string a255(255, 'a');
    const std::string x255 = "X_" + std::string(253, 'a');
    // clang-format off
    const LoaderWaveCase cases[] = {
        {"free name", "col0", 0, 0, 0, 1, "col0", "col0", {}},
        {"double precision", "col0", LOADFLAG_FLOAT64, 0, 0, 1, "col0", "col0", {}},
        {"replaces an existing wave", "wave0", LOADFLAG_REPLACE | LOADFLAG_FLOAT64, 0, 0, 1, "wave0", "wave0", {}},
        {"existing wave without replace", "wave0", 0, 0, 0, 2, "X_wave0", "X_wave0",
         {"Name conflict making wave0, name changed to X_wave0\r"}},
        {"silent", "wave0", LOADFLAG_SILENT | LOADFLAG_FLOAT64, 0, 0, 2, "X_wave0", "X_wave0", {}},
        {"illegal name made standard", "1st:col", 0, 0, 0, 2, "X_1st_col", "X_1st_col",
         {"Name conflict making 1st:col, name changed to X_1st_col\r"}},
        {"a variable's name, replace set", "V_x", LOADFLAG_REPLACE, 0, 0, 2, "X_V_x", "X_V_x",
         {"Name conflict making V_x, name changed to X_V_x\r"}},
        {"255 characters", a255, LOADFLAG_SILENT, 0, 0, 2, x255, x255, {}},
        {"result 1 is final", "col0", 0, 1, 1, 1, "col0", "", {"Error making col0\r"}},
        {"result 27 is final", "col0", 0, 27, 27, 1, "col0", "", {"Error making col0\r"}},
        {"result 27, silent", "col0", LOADFLAG_SILENT, 27, 27, 1, "col0", "", {}},
        {"another refusal is retried", "col0", 0, 9021, 0, 2, "X_col0", "X_col0",
         {"Name conflict making col0, name changed to X_col0\r"}},
        {"second attempt fails", "taken", LOADFLAG_REPLACE, 9021, HOST_ERR_NAME_IN_USE, 2, "taken", "",
         {"Name conflict making taken, name changed to X_taken\r", "Error making taken\r"}},
        {"second attempt fails, silent", "taken", LOADFLAG_SILENT, 9021, HOST_ERR_NAME_IN_USE, 2, "taken", "", {}},
    };
    // clang-format on
    for (const LoaderWaveCase& c : cases) {
        SCOPED_TRACE(c.what);
        HostConfig config;
        config.failMessage = c.failResult ? MSG_MAKE_WAVE_WITH_POINTS : 0;
        config.failMessageError = c.failResult;
        Populate(config);
        char name[256];
        std::memcpy(name, c.name.c_str(), c.name.size() + 1);
        WaveHandle wave = reinterpret_cast<WaveHandle>(&name);  // must be cleared or set
        EXPECT_EQ(MakeLoaderWave(4, name, 10, c.flags, &wave), c.expected);
        EXPECT_EQ(std::string(name), c.finalName);
        EXPECT_EQ(HostNotices(), c.notices);
        const std::vector<HostCall> makes = HostCallsWithMessage(MSG_MAKE_WAVE_WITH_POINTS);
        ASSERT_EQ(makes.size(), static_cast<size_t>(c.attempts));
        const int32_t type = (c.flags & LOADFLAG_FLOAT64) ? TYPE_FLOAT64 : TYPE_FLOAT32;
        for (const HostCall& make : makes) {  // the same count, type and overwrite flag both times
            EXPECT_EQ(make.args[2], 10u);
            EXPECT_EQ(make.args[3], static_cast<uint64_t>(type));
            EXPECT_EQ(make.args[4], static_cast<uint64_t>(c.flags & LOADFLAG_REPLACE));
        }
        if (c.madeName.empty()) {
            EXPECT_EQ(wave, nullptr);
            continue;
        }
        ASSERT_NE(wave, nullptr);
        EXPECT_EQ(HostFindWaveIn(HostRootFolder(), c.madeName.c_str()), wave);
        EXPECT_EQ(HostWaveName(wave), c.madeName);
        EXPECT_EQ(HostWaveType(wave), type);
        int64_t sizes[4] = {};
        EXPECT_EQ(HostWaveDimensions(wave, sizes), 1);
        EXPECT_EQ(sizes[0], 10);
    }
}

}  // namespace
