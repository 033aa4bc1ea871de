// Building the flow core's settings record from a prepared command line, as the module's execute
// functions do, and asking the core's rules about it.
#include "cli/run/settings_check.h"

#include <cmath>

#include "cli/run/exit_codes.h"
#include "flow/core/flow_errors.h"
#include "flow/core/flow_limits.h"
#include "flow/core/flow_messages.h"
#include "flow/core/flow_settings.h"

namespace {

// The template's value names and where each goes in the Farnebäck record.
struct FarnebackEntry {
    const char* param;
    int32_t index;
    int32_t kind;
};

constexpr FarnebackEntry FARNEBACK_ENTRIES[] = {
    {"pyr_scale", FARNEBACK_PYR_SCALE, SETTING_REAL}, {"levels", FARNEBACK_LEVELS, SETTING_INT},
    {"winsize", FARNEBACK_WINSIZE, SETTING_INT},      {"iterations", FARNEBACK_ITERATIONS, SETTING_INT},
    {"poly_n", FARNEBACK_POLY_N, SETTING_INT},        {"poly_sigma", FARNEBACK_POLY_SIGMA, SETTING_REAL},
};

// An integer setting as the module takes it: truncated toward zero, clamped to 32 bits, NaN as 0.
int32_t TruncateSetting(double value)
{
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// The value the command runs with for `param` (given or default), or false when the template has none.
bool FindNumber(const FlowCommand& command, const char* param, double* value)
{
    for (const CommandKeyword& keyword : command.keywords) {
        for (size_t i = 0; i < keyword.params.size() && i < keyword.numbers.size(); ++i) {
            if (keyword.params[i] == param) {
                *value = keyword.numbers[i];
                return true;
            }
        }
    }
    return false;
}

bool GivenSwitch(const FlowCommand& command, const char* name)
{
    for (const CommandKeyword& keyword : command.keywords) {
        if (keyword.name == name) return keyword.given;
    }
    return false;
}

int32_t CheckFarneback(const FlowCommand& command, int64_t width, int64_t height)
{
    FlowSetting entries[FARNEBACK_SETTING_COUNT] = {};
    MakeFarnebackSettings(FARNEBACK_DEFAULTS, entries);
    for (const FarnebackEntry& entry : FARNEBACK_ENTRIES) {
        double value = 0.0;
        if (!FindNumber(command, entry.param, &value)) continue;
        if (entry.kind == SETTING_INT) {
            entries[entry.index].value.intValue = TruncateSetting(value);
        } else {
            entries[entry.index].value.realValue = value;
        }
    }
    entries[FARNEBACK_FLAGS].value.intValue = GivenSwitch(command, "G") ? FARNEBACK_GAUSSIAN_FLAG : 0;
    const FlowSettings settings{FARNEBACK_SETTING_COUNT, entries, FLOW_FARNEBACK};
    return ValidateFlowSettings(&settings, width, height);
}

int32_t CheckDIS(const FlowCommand& command, int64_t width, int64_t height)
{
    double preset = DIS_DEFAULT_PRESET;
    FindNumber(command, "preset", &preset);
    // The module refuses a preset outside [0, 3) before truncating it (NaN included).
    if (!(preset >= 0 && preset < 3)) return FLOW_ERR_DIS_PRESET;
    FlowSetting entries[DIS_SETTING_COUNT] = {};
    const FlowSettings settings = MakeDISSettings(TruncateSetting(preset), entries);
    return ValidateFlowSettings(&settings, width, height);
}

}  // namespace

int32_t CheckCommandSettings(const std::vector<FlowCommand>& commands, int64_t width, int64_t height,
                             std::string* message)
{
    for (const FlowCommand& command : commands) {
        const int32_t code = command.method == "DIS" ? CheckDIS(command, width, height)
                                                     : CheckFarneback(command, width, height);
        if (code == 0) continue;
        const char* text = FlowErrorText(code);
        // The module's code and text, as the operation would have failed with them.
        *message = "\"" + command.line + "\": error " + std::to_string(code) + ": " +
                   (text != nullptr ? std::string(text) : std::string("the module refuses its settings"));
        return EXITCODE_USAGE;
    }
    return EXITCODE_OK;
}
