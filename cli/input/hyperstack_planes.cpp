// Hyperstacks: the channel, slice and time axes of a stack's pages, and the one plane per time frame
// that --channel, --slice and --time-axis choose among them.
#include "cli/input/hyperstack_planes.h"

#include "cli/cli_errors.h"

namespace {

// Missing, zero or negative sizes from a description count as an axis of one.
int64_t AtLeastOne(int64_t size) { return size > 0 ? size : 1; }

// E.g. Plural(1, "slice") is "1 slice" and Plural(3, "slice") is "3 slices".
std::string Plural(int64_t count, const char* word)
{
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

// "--channel 4: cells.tif has channels 0 to 2", or "has one channel only (0)".
int32_t RefuseIndex(const char* option, int64_t index, int64_t size, const char* axisPlural,
                    const std::string& path, std::string* message)
{
    *message = std::string(option) + " " + std::to_string(index) + ": " + path + " has " +
               (size == 1 ? std::string("one ") + (option + 2) + " only (0)"
                          : std::string(axisPlural) + " 0 to " + std::to_string(size - 1));
    // The message uses option + 2 to drop the leading "--", so --slice on a one-slice stack reads
    // "has one slice only (0)".
    return CLI_ERR_OPTION;
}

// True if channels x slices x frames stays within HYPERSTACK_MAX_PLANES, so no product of them overflows;
// the sizes come from the file.
bool WithinPageLimit(int64_t channels, int64_t slices, int64_t frames, std::string* message)
{
    // Dividing instead of multiplying keeps the test itself from overflowing; slices and frames
    // must be at least 1, which AtLeastOne ensures for both callers. E.g. 2^21 channels and 2^20
    // slices fail at once, since 2^40 / 2^20 = 2^20.
    if (channels <= HYPERSTACK_MAX_PLANES / slices && channels * slices <= HYPERSTACK_MAX_PLANES / frames) {
        return true;
    }
    *message = "its description's " + Plural(channels, "channel") + ", " + Plural(slices, "slice") + " and " +
               Plural(frames, "time frame") + " are beyond any stack";
    return false;
}

}  // namespace

bool PlaneChoiceGiven(const PlaneChoice& choice)
{
    // A timeAxis other than TIME_AXIS_FRAMES counts as given, as does any channel or slice of 0 or
    // more.
    return choice.channel >= 0 || choice.slice >= 0 || choice.timeAxis != TIME_AXIS_FRAMES;
}

int32_t ParseTimeAxis(const std::string& name, int32_t* axis, std::string* message)
{
    if (name == "channel") {
        *axis = TIME_AXIS_CHANNEL;
    } else if (name == "slice") {
        *axis = TIME_AXIS_SLICE;
    } else {
        *message = "\"" + name + "\"; choose channel or slice";
        return CLI_ERR_ARGUMENT;
    }
    return CLI_OK;
}

int32_t ImageJAxes(const ImageJDescription& description, HyperstackAxes* axes, std::string* message)
{
    *axes = HyperstackAxes();
    axes->channels = AtLeastOne(description.channels);
    axes->slices = AtLeastOne(description.slices);
    axes->frames = AtLeastOne(description.frames);
    // The limit is checked before the strides multiply the sizes, so neither product can overflow.
    if (!WithinPageLimit(axes->channels, axes->slices, axes->frames, message)) return CLI_ERR_UNSUPPORTED;
    // Channels vary fastest: with 3 channels and 4 slices, channel c, slice z and frame t lie on
    // page c + 3z + 12t.
    axes->channelStride = 1;
    axes->sliceStride = axes->channels;
    axes->frameStride = axes->channels * axes->slices;
    return CLI_OK;
}

int32_t OmeAxes(const OmeDescription& description, int64_t pageSamples, HyperstackAxes* axes,
                std::string* message)
{
    *axes = HyperstackAxes();
    const std::string& order = description.dimensionOrder;
    int64_t channels = AtLeastOne(description.sizeC);
    // An RGB page holds its channels as samples of each pixel: they are one plane of the stack.
    if (pageSamples > 1 && channels % pageSamples == 0) channels /= pageSamples;
    const int64_t sizes[3] = {channels, AtLeastOne(description.sizeZ), AtLeastOne(description.sizeT)};
    if (order.size() != 5 || order.compare(0, 2, "XY") != 0) {
        *message = "its OME dimension order \"" + order + "\" is not one of XY followed by C, Z and T";
        return CLI_ERR_UNSUPPORTED;
    }
    int64_t* strides[3] = {&axes->channelStride, &axes->sliceStride, &axes->frameStride};
    bool seen[3] = {false, false, false};
    int64_t stride = 1;
    // This first pass only checks that C, Z and T each appear exactly once, before any stride is
    // written. The letters are compared case-sensitively.
    for (size_t i = 2; i < 5; ++i) {
        const size_t axis = order[i] == 'C' ? 0 : order[i] == 'Z' ? 1 : order[i] == 'T' ? 2 : 3;
        if (axis == 3 || seen[axis]) {
            *message = "its OME dimension order \"" + order + "\" is not one of XY followed by C, Z and T";
            return CLI_ERR_UNSUPPORTED;
        }
        seen[axis] = true;
    }
    if (!WithinPageLimit(sizes[0], sizes[1], sizes[2], message)) return CLI_ERR_UNSUPPORTED;
    // Strides grow in DimensionOrder's order. For XYZCT with 2 channels, 5 slices and 10 frames,
    // sliceStride is 1, channelStride 5 and frameStride 10.
    for (size_t i = 2; i < 5; ++i) {
        // Any letter other than C or Z here is T, which the first pass proved.
        const size_t axis = order[i] == 'C' ? 0 : order[i] == 'Z' ? 1 : 2;
        *strides[axis] = stride;
        stride *= sizes[axis];
    }
    axes->channels = sizes[0];
    axes->slices = sizes[1];
    axes->frames = sizes[2];
    return CLI_OK;
}

int32_t ChoosePlanes(const HyperstackAxes& axes, const PlaneChoice& choice, const std::string& path,
                     PlaneSelection* selection, std::string* message)
{
    *selection = PlaneSelection();
    HyperstackAxes taken = axes;
    std::string text;
    // --time-axis moves the channel or slice axis onto time. It needs that axis larger than 1 and
    // only one time frame. E.g. 5 channels and 1 frame become 5 frames, one page apart, and a
    // single channel.
    if (choice.timeAxis != TIME_AXIS_FRAMES) {
        const bool channel = choice.timeAxis == TIME_AXIS_CHANNEL;
        const std::string option = channel ? "--time-axis channel" : "--time-axis slice";
        int64_t& size = channel ? taken.channels : taken.slices;
        int64_t& stride = channel ? taken.channelStride : taken.sliceStride;
        if (size == 1 || taken.frames > 1) {
            *message = option + ": " + path + " has " +
                       (size == 1 ? std::string("no axis of ") + (channel ? "channels" : "slices")
                                  : Plural(taken.frames, "time frame") + " already");
            return CLI_ERR_OPTION;
        }
        taken.frames = size;
        taken.frameStride = stride;
        size = 1;
        text += std::string("; time along the ") + (channel ? "channels" : "slices");
    }
    // Only indexes past the end are refused here; negative ones mean the option was not given.
    if (choice.channel >= taken.channels)
        return RefuseIndex("--channel", choice.channel, taken.channels, "channels", path, message);
    if (choice.slice >= taken.slices)
        return RefuseIndex("--slice", choice.slice, taken.slices, "slices", path, message);
    const bool needsChannel = taken.channels > 1 && choice.channel < 0;
    const bool needsSlice = taken.slices > 1 && choice.slice < 0;
    // A stack left with one time frame but several channels or slices is refused even when
    // --channel or --slice picked a plane, since only one frame would remain. The message points
    // to --time-axis.
    if (taken.frames == 1 && (taken.channels > 1 || taken.slices > 1)) {
        // Nothing is labelled time: ImageJ files written without axes label their planes channels.
        const bool both = taken.channels > 1 && taken.slices > 1;
        const char* axis = taken.channels > 1 ? "channel" : "slice";
        *message = path + ": its planes are " +
                   (both ? Plural(taken.channels, "channel") + " by " + Plural(taken.slices, "slice")
                         : Plural(taken.channels > 1 ? taken.channels : taken.slices, axis)) +
                   " with no time axis; " +
                   (both ? "--time-axis channel|slice takes one of them as time and --slice or --channel "
                           "chooses a plane of the other"
                         : std::string("--time-axis ") + axis + " takes the " + axis + "s as time frames");
        return CLI_ERR_OPTION;
    }
    // Every axis still larger than 1 needs its option, and all the missing options are named in
    // one message.
    if (needsChannel || needsSlice) {
        std::string axesText;
        std::string options;
        if (taken.channels > 1) axesText = Plural(taken.channels, "channel");
        if (taken.slices > 1) axesText += (axesText.empty() ? "" : " and ") + Plural(taken.slices, "slice");
        if (needsChannel) options = "--channel C (0 to " + std::to_string(taken.channels - 1) + ")";
        if (needsSlice) {
            options += (options.empty() ? "" : " and ") +
                       ("--slice Z (0 to " + std::to_string(taken.slices - 1) + ")");
        }
        *message =
            path + ": a hyperstack with " + axesText + " per time frame; choose one plane with " + options;
        return CLI_ERR_OPTION;
    }
    // An index that was not given becomes 0, which is reached only for an axis of one plane.
    const int64_t channel = choice.channel > 0 ? choice.channel : 0;
    const int64_t slice = choice.slice > 0 ? choice.slice : 0;
    if (taken.channels > 1)
        text += "; channel " + std::to_string(channel) + " of 0 to " + std::to_string(taken.channels - 1);
    if (taken.slices > 1)
        text += "; slice " + std::to_string(slice) + " of 0 to " + std::to_string(taken.slices - 1);
    // E.g. ImageJ axes of 3 channels, 1 slice and 10 frames with --channel 1 give firstPage 1,
    // pageStep 3, frameCount 10 and text "; channel 1 of 0 to 2".
    selection->firstPage = channel * taken.channelStride + slice * taken.sliceStride;
    selection->pageStep = taken.frameStride;
    selection->frameCount = taken.frames;
    selection->text = text;
    return CLI_OK;
}
