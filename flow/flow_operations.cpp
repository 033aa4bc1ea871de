// Execute functions: parameter block → FlowSettings with defaults → flow driver.
#include "flow/flow_operations.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "bridge/entry_guard.h"
#include "bridge/error_codes.h"
#include "flow/core/flow_errors.h"
#include "flow/core/flow_settings.h"
#include "flow/flow_driver.h"

// Clamps before converting because casting a NaN or out-of-range double to int32_t is undefined;
// e.g. 3.9 gives 3, -3.9 gives -3, 1e10 gives INT32_MAX and NaN gives 0.
int32_t TruncateToInt32(double value)
{
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(value);  // in range: truncation toward zero is defined
}

namespace {

// One Farnebäck setting taken from the block: where its given-word and value lie, and its default.
struct FarnebackParam {
    int32_t index;
    size_t givenOffset;
    size_t valueOffset;
    int32_t kind;
    double defaultValue;
};

// Entries land by index, not by table order; pyr_scale and poly_sigma are reals and the rest
// integers. poly_n and poly_sigma share POLYGiven because the /POLY keyword supplies both in one
// {…} group.
constexpr FarnebackParam FARNEBACK_PARAMS[] = {
    {FARNEBACK_PYR_SCALE, offsetof(FarnebackParamBlock, PSGiven), offsetof(FarnebackParamBlock, pyr_scale),
     SETTING_REAL, FARNEBACK_DEFAULTS.pyrScale},
    {FARNEBACK_LEVELS, offsetof(FarnebackParamBlock, LGiven), offsetof(FarnebackParamBlock, levels),
     SETTING_INT, FARNEBACK_DEFAULTS.levels},
    {FARNEBACK_WINSIZE, offsetof(FarnebackParamBlock, WGiven), offsetof(FarnebackParamBlock, winsize),
     SETTING_INT, FARNEBACK_DEFAULTS.winsize},
    {FARNEBACK_ITERATIONS, offsetof(FarnebackParamBlock, NGiven), offsetof(FarnebackParamBlock, iterations),
     SETTING_INT, FARNEBACK_DEFAULTS.iterations},
    {FARNEBACK_POLY_N, offsetof(FarnebackParamBlock, POLYGiven), offsetof(FarnebackParamBlock, poly_n),
     SETTING_INT, FARNEBACK_DEFAULTS.polyN},
    {FARNEBACK_POLY_SIGMA, offsetof(FarnebackParamBlock, POLYGiven),
     offsetof(FarnebackParamBlock, poly_sigma), SETTING_REAL, FARNEBACK_DEFAULTS.polySigma},
};

// memcpy reads without assuming alignment: in the host's layout each value follows a 4-byte
// given-word, so a double can sit at an offset that is not a multiple of 8.
int32_t ReadInt32At(const void* block, size_t offset)
{
    int32_t value;
    std::memcpy(&value, static_cast<const char*>(block) + offset, sizeof value);
    return value;
}

double ReadRealAt(const void* block, size_t offset)
{
    double value;
    std::memcpy(&value, static_cast<const char*>(block) + offset, sizeof value);
    return value;
}

// An integer setting keeps only the truncated value, e.g. levels=2.7 becomes 2; a real setting
// keeps the double as it is.
FlowSetting MakeSetting(int32_t kind, double value)
{
    FlowSetting setting{};
    setting.kind = kind;
    if (kind == SETTING_INT)
        setting.value.intValue = TruncateToInt32(value);
    else
        setting.value.realValue = value;
    return setting;
}

int32_t RunFarneback(FarnebackParamBlock* block)
{
    FlowSetting entries[FARNEBACK_SETTING_COUNT];
    for (const FarnebackParam& p : FARNEBACK_PARAMS) {
        // A nonzero given-word selects the block's value, otherwise the default applies; the value
        // is read as a double because the host stores every number as a 64-bit real.
        bool given = ReadInt32At(block, p.givenOffset) != 0;
        entries[p.index] = MakeSetting(p.kind, given ? ReadRealAt(block, p.valueOffset) : p.defaultValue);
    }
    // /G takes no value, so its given-word alone chooses between FARNEBACK_GAUSSIAN_FLAG and 0.
    entries[FARNEBACK_FLAGS] = MakeSetting(SETTING_INT, block->GGiven ? FARNEBACK_GAUSSIAN_FLAG : 0);
    // With no wave given the call ends here with 0 and computes nothing; a wave given as a null
    // handle is refused instead.
    if (!block->waveHGiven) return 0;
    if (!block->waveH) return ERR_NULL_WAVE_PARAMETER;
    FlowSettings settings{FARNEBACK_SETTING_COUNT, entries, FLOW_FARNEBACK};
    return ComputeDenseFlow(block->waveH, &settings, block->PXLGiven != 0);
}

int32_t RunDIS(DISParamBlock* block)
{
    double preset = DIS_DEFAULT_PRESET;
    if (block->PRSTGiven) {
        preset = block->preset;
        // Only values that truncate to 0, 1 or 2 pass; e.g. 2.9 passes and becomes 2, while 3 and
        // -0.5 are refused.
        if (!(preset >= 0 && preset < 3)) return ERR_DIS_PRESET;  // NaN fails too
    }
    FlowSetting entries[DIS_SETTING_COUNT] = {MakeSetting(SETTING_INT, preset)};
    // The preset is checked before the wave, so a bad /PRST is refused even when no wave is given.
    if (!block->waveHGiven) return 0;
    if (!block->waveH) return ERR_NULL_WAVE_PARAMETER;
    FlowSettings settings{DIS_SETTING_COUNT, entries, FLOW_DIS};
    return ComputeDenseFlow(block->waveH, &settings, block->PXLGiven != 0);
}

}  // namespace

// C linkage lets the host call it through the pointer stored in the registration table.
extern "C" int32_t RunDrevlinFarneback(FarnebackParamBlock* block)
{
    return GuardHostEntry(FLOW_ERR_OPENCV, [&] { return RunFarneback(block); });
}

extern "C" int32_t RunDrevlinDIS(DISParamBlock* block)
{
    return GuardHostEntry(FLOW_ERR_OPENCV, [&] { return RunDIS(block); });
}
