// Hyperstacks: the channel, slice and time axes of a stack's pages, and the one plane per time frame
// that --channel, --slice and --time-axis choose among them.
#pragma once
#include <cstdint>
#include <string>

#include "cli/input/imagej_description.h"
#include "cli/input/ome_description.h"

// Which axis holds time: the time frames as described, or an axis labelled otherwise (--time-axis).
enum : int32_t { TIME_AXIS_FRAMES = 0, TIME_AXIS_CHANNEL = 1, TIME_AXIS_SLICE = 2 };

// What the command line chooses: a channel and a slice (counted from 0; -1 when not given) and the axis
// taken as time.
struct PlaneChoice {
    int64_t channel = -1;
    int64_t slice = -1;
    int32_t timeAxis = TIME_AXIS_FRAMES;
};

// True if any of --channel, --slice and --time-axis was given.
bool PlaneChoiceGiven(const PlaneChoice& choice);

// The sizes of a stack's axes besides x and y, and how many pages apart successive planes of each lie.
struct HyperstackAxes {
    int64_t channels = 1;
    int64_t slices = 1;
    int64_t frames = 1;
    int64_t channelStride = 1;
    int64_t sliceStride = 1;
    int64_t frameStride = 1;
};

// The pages of the chosen planes: time frame k lies on page firstPage + k * pageStep.
struct PlaneSelection {
    int64_t firstPage = 0;
    int64_t pageStep = 1;
    int64_t frameCount = 0;
    std::string text;  // for the summary, e.g. "; channel 1 of 0 to 2" ("" when nothing was chosen)
};

// Find the axis named `name` ("channel" or "slice") for --time-axis. Return 0, or CLI_ERR_ARGUMENT.
int32_t ParseTimeAxis(const std::string& name, int32_t* axis, std::string* message);

// More planes than any file holds; descriptions announcing more are refused.
constexpr int64_t HYPERSTACK_MAX_PLANES = INT64_C(1) << 40;

// ImageJ's axes: channels, then slices, then frames, the channels fastest. Return 0, or
// CLI_ERR_UNSUPPORTED when the sizes announce more than HYPERSTACK_MAX_PLANES planes.
int32_t ImageJAxes(const ImageJDescription& description, HyperstackAxes* axes, std::string* message);

// OME's axes in the order of DimensionOrder; a page of `pageSamples` samples per pixel holds as many
// channels. Return 0, or CLI_ERR_UNSUPPORTED when the order or sizes cannot describe the pages.
int32_t OmeAxes(const OmeDescription& description, int64_t pageSamples, HyperstackAxes* axes,
                std::string* message);

// Choose the planes of `choice` among `axes`: the time axis (--time-axis moves it onto the channels or
// slices), then one channel and one slice. A stack with more than one channel or slice needs them
// chosen. Return 0, or CLI_ERR_OPTION with a one-line message naming `path` and the options that apply.
int32_t ChoosePlanes(const HyperstackAxes& axes, const PlaneChoice& choice, const std::string& path,
                     PlaneSelection* selection, std::string* message);
