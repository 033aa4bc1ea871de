// The destination wave: the module's own steps below host 6.20, the host's service from 6.20.
#include "bridge/destination_wave.h"
#include "host/host_data_folders.h"
#include "host/host_folder_changes.h"
#include "host/host_general_services.h"
#include "host/host_waves.h"
#include "numconv/numeric_types.h"
#include "tests/bridge_fixture.h"

namespace {

class DestinationWave : public BridgeTest {
protected:
    void Start(int32_t versionWord)
    {
        HostConfig config;
        config.versionWord = versionWord;
        StartHost(config);
    }

    // Makes "dest" in the current folder as a 5-element 16-bit integer wave. This is the "exists"
    // state, and it is why unchanged rows of the table expect 5 points.
    static WaveHandle MakeExisting()
    {
        WaveHandle wave = nullptr;
        const int64_t sizes[] = {5};
        EXPECT_EQ(HostMakeWave(&wave, "dest", TYPE_INT16, sizes, 1, false), 0);
        return wave;
    }

    // A 4 by 3 shape, so a wave made or reshaped with these sizes holds 12 points, as the table's
    // 12s expect.
    const DimensionSizeArray sizes = {4, 3};
    // Sentinels that ObtainDestinationWave should overwrite. A test can then tell a written null
    // or 0 from a value it never touched.
    WaveHandle wave = reinterpret_cast<WaveHandle>(uintptr_t(0x5A5A));
    int32_t created = 0x5A5A;
};

// Multiplies the sizes of the dimensions the host reports. A wave reporting no dimensions gives 0
// instead of the empty product 1; for example {4, 3} gives 12.
int64_t Points(WaveHandle wave)
{
    int64_t dims[4];
    int32_t count = HostWaveDimensions(wave, dims);
    int64_t points = count ? 1 : 0;
    for (int32_t i = 0; i < count; ++i) points *= dims[i];
    return points;
}

// One option combination, with the result code, returned wave, creation flag and point count that
// both roads must produce.
struct OptionCase {
    const char* what;
    bool exists;
    int32_t options;
    bool withSizes;
    int32_t type;
    int32_t result;
    bool waveOut;     // a wave comes back
    int32_t created;  // *createdOut afterwards
    int64_t points;   // elements of "dest" afterwards (0: no such wave)
};

// The same table holds for the module's own steps and for the host's service.
const OptionCase OPTION_CASES[] = {
    {"0x08 is refused", false, 0x08, true, TYPE_FLOAT32, 163, false, 0, 0},
    {"reshape and remake together", true, 0x07, true, TYPE_FLOAT32, 1506, false, 0, 5},
    {"no sizes with a type", false, 0x00, false, TYPE_FLOAT32, 1506, false, 0, 0},
    {"exists, not allowed", true, 0x00, true, TYPE_FLOAT32, 27, false, 0, 5},
    {"exists, used as it is", true, 0x01, true, TYPE_FLOAT32, 0, true, 0, 5},
    {"missing, must exist", false, 0x10, true, TYPE_FLOAT32, 2, false, 0, 0},
    {"missing, made", false, 0x00, true, TYPE_FLOAT32, 0, true, 1, 12},
    {"exists, made anew", true, 0x05, true, TYPE_FLOAT32, 0, true, 0, 12},
    {"exists, reshaped", true, 0x03, true, TYPE_FLOAT64, 0, true, 0, 12},
    {"exists, reshape without sizes", true, 0x03, false, -1, 1506, false, 0, 5},
    {"missing, made without sizes", false, 0x00, false, -1, 1506, false, 0, 0},
};

TEST_F(DestinationWave, OptionsBelow620AndFromTheHostAt800)
{
    // 6100 takes the module's road and 8000 the host's. The same table must hold on both.
    for (int32_t versionWord : {6100, 8000}) {
        for (const OptionCase& c : OPTION_CASES) {
            SCOPED_TRACE(std::string(c.what) + (versionWord < 6200 ? " (module)" : " (host)"));
            Start(versionWord);
            WaveHandle existing = c.exists ? MakeExisting() : nullptr;
            // Clearing the log means the count of message 223 below covers only this call, not
            // MakeExisting or an earlier case.
            HostClearCallLog();
            // The sentinels are put back for every case, so a value written by the previous case
            // cannot make a later check pass.
            wave = reinterpret_cast<WaveHandle>(uintptr_t(0x5A5A));
            created = 0x5A5A;
            int64_t result = ObtainDestinationWave(nullptr, "dest", 0, c.options,
                                                   c.withSizes ? sizes : nullptr, c.type, &wave, &created);
            EXPECT_EQ(result, c.result);
            WaveHandle now = HostFindWave("dest");
            EXPECT_EQ(wave != nullptr, c.waveOut);
            if (c.waveOut) {
                EXPECT_EQ(wave, now);
            }
            // Option 0x01 alone uses an existing wave as it is, so the very handle made above must
            // come back.
            if (c.options == 0x01) {
                EXPECT_EQ(wave, existing);  // handed back unchanged
            }
            EXPECT_EQ(created, c.created);
            EXPECT_EQ(now ? Points(now) : 0, c.points);
            // Option 0x03 reshapes in place, and the case asks for TYPE_FLOAT64, so the 16-bit
            // wave's type must change.
            if (c.options == 0x03 && c.result == 0) {
                EXPECT_EQ(HostWaveType(now), TYPE_FLOAT64);
            }
            // Below 6.20 the module does the work itself; from 6.20 one message 223 does it.
            EXPECT_EQ(HostCallsWithMessage(223).size(), versionWord < 6200 ? 0u : 1u);
        }
    }
}

// A reshape in place with type -1 must keep the wave's type, its axis-0 scaling and its units,
// whichever road does the work.
TEST_F(DestinationWave, ReshapingKeepsScalingAndUnitsOnBothRoads)
{
    for (int32_t versionWord : {6100, 8000}) {
        Start(versionWord);
        WaveHandle existing = MakeExisting();
        ASSERT_EQ(HostSetWaveScaling(existing, 0, 0.5, 10), 0);
        ASSERT_EQ(HostSetWaveUnits(existing, 0, "s"), 0);
        EXPECT_EQ(ObtainDestinationWave(nullptr, "dest", 0, 0x03, sizes, -1, &wave, &created), 0);
        EXPECT_EQ(wave, existing);
        EXPECT_EQ(HostWaveType(existing), TYPE_INT16);  // type -1 keeps the type
        double step = 0;
        double offset = 0;
        ASSERT_EQ(HostGetWaveScaling(existing, 0, &step, &offset), 0);
        EXPECT_EQ(step, 0.5) << versionWord;
        EXPECT_EQ(HostGetWaveUnits(existing, 0), "s") << versionWord;
    }
}

// The host's whole 64-bit answer comes back (it was cut to its low 32 bits, so this was 0).
TEST_F(DestinationWave, TheHostsResultComesBackWhole)
{
    // 8000 takes the host's road. The scripted answer has only bit 32 set, so a result cut to its
    // low 32 bits would read as 0.
    Start(8000);
    HostSetServiceAnswer(223, int64_t{1} << 32);
    EXPECT_EQ(ObtainDestinationWave(nullptr, "dest", 0, 0, sizes, TYPE_FLOAT32, &wave, &created),
              int64_t{1} << 32);
}

// On the module's road, the lookup (message 157) and the make (message 77) must both receive the
// folder passed in. The make must also carry a zero overwrite argument when option 0x01 is absent.
TEST_F(DestinationWave, ModuleStepsUseTheWaveServicesInTheFolderGiven)
{
    Start(6100);
    HostFolder* sub = nullptr;
    ASSERT_EQ(HostNewFolder(HostRootFolder(), "sub", &sub), 0);
    EXPECT_EQ(ObtainDestinationWave(sub, "dest", 0, 0, sizes, TYPE_FLOAT32, &wave, nullptr), 0);
    EXPECT_EQ(HostFindWaveIn(sub, "dest"), wave);
    EXPECT_EQ(HostFindWave("dest"), nullptr);  // not in the current folder
    std::vector<HostCall> find = HostCallsWithMessage(157);
    ASSERT_EQ(find.size(), 1u);
    EXPECT_EQ(find[0].args[0], WordFromAddress(sub));
    ASSERT_EQ(HostCallsWithMessage(77).size(), 1u);
    EXPECT_EQ(HostCallsWithMessage(77)[0].args[2], WordFromAddress(sub));
    EXPECT_EQ(HostCallsWithMessage(77)[0].args[5], 0u);  // no overwrite without option 0x01
}

}  // namespace
