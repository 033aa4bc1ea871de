// Settings records built from plain values, for front ends that take settings as arguments.
#include "flow/core/flow_settings.h"

namespace {

// The empty braces zero the whole record, including the union bytes that the 32-bit member leaves
// unwritten.
FlowSetting IntSetting(int32_t value)
{
    FlowSetting setting{};
    setting.kind = SETTING_INT;
    setting.value.intValue = value;
    return setting;
}

FlowSetting RealSetting(double value)
{
    FlowSetting setting{};
    setting.kind = SETTING_REAL;
    setting.value.realValue = value;
    return setting;
}

}  // namespace

// Each entry is written through its position constant, so the array needs no prior setup. The
// returned record points into the caller's array and is valid only while that array lives.
FlowSettings MakeFarnebackSettings(const FarnebackValues& values,
                                   FlowSetting (&entries)[FARNEBACK_SETTING_COUNT])
{
    entries[FARNEBACK_PYR_SCALE] = RealSetting(values.pyrScale);
    entries[FARNEBACK_LEVELS] = IntSetting(values.levels);
    entries[FARNEBACK_WINSIZE] = IntSetting(values.winsize);
    entries[FARNEBACK_ITERATIONS] = IntSetting(values.iterations);
    entries[FARNEBACK_POLY_N] = IntSetting(values.polyN);
    entries[FARNEBACK_POLY_SIGMA] = RealSetting(values.polySigma);
    // The bool becomes OpenCV's Gaussian flag (256) or no flag at all.
    entries[FARNEBACK_FLAGS] = IntSetting(values.gaussian ? FARNEBACK_GAUSSIAN_FLAG : 0);
    return FlowSettings{FARNEBACK_SETTING_COUNT, entries, FLOW_FARNEBACK};
}

FlowSettings MakeDISSettings(int32_t preset, FlowSetting (&entries)[DIS_SETTING_COUNT])
{
    // The preset is stored as given; ValidateFlowSettings refuses one outside 0 to 2.
    entries[DIS_PRESET] = IntSetting(preset);
    return FlowSettings{DIS_SETTING_COUNT, entries, FLOW_DIS};
}
