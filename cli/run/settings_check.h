// Every command's settings checked against the module's own rules before any frame is computed, so a
// refused setting stops the run with the module's text and bad usage, not an operation error mid-way.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "cli/run/flow_commands.h"

// The frame size the rules are first asked with, before the input is opened: every rule that depends
// on the frame passes for 16 x 16 frames whatever the settings (Farneback's smallest side, no pyramid
// level above it, a DIS patch at every preset), so only the settings themselves can be refused.
constexpr int64_t SETTINGS_PROBE_SIDE = 16;

// Check each command's settings with ValidateFlowSettings for frames of width x height. Return 0, or
// EXITCODE_USAGE with the command line and the module's text of the first rule broken.
int32_t CheckCommandSettings(const std::vector<FlowCommand>& commands, int64_t width, int64_t height,
                             std::string* message);
