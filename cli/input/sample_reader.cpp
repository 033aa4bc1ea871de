// The reader of the built-in sample stack, rendered frame by frame from its settings.
#include "cli/input/sample_reader.h"

#include <memory>

#include "cli/cli_errors.h"
#include "cli/input/sample_kind.h"
#include "cli/input/stack_source.h"

namespace {

// Frees the settings copy that OpenSampleReader handed over as the opening's state.
void CloseSample(void* state) { delete static_cast<SampleStackSettings*>(state); }

// The sample is chosen only when the request names no input files at all.
bool ProbeSample(const StackRequest& request) { return request.inputs.empty(); }

int32_t OpenSampleReader(const StackRequest& request, StackOpening* opening, std::string* message)
{
    if (request.range.given) {
        *message = "--frames takes a range of a stack's or video's frames; the built-in sample has no choice";
        return CLI_ERR_ARGUMENT;
    }
    // A request without settings falls back to default-constructed SampleStackSettings.
    const auto* given = static_cast<const SampleStackSettings*>(request.settings);
    // The reader keeps its own copy, so the stack does not depend on how long the caller's
    // settings live.
    auto settings = std::make_unique<SampleStackSettings>(given != nullptr ? *given : SampleStackSettings());
    if (const int32_t result = CheckSampleStackSettings(*settings, message)) return result;
    StackInfo& info = opening->info;
    info.width = settings->width;
    info.height = settings->height;
    info.frameCount = settings->frameCount;
    info.sampleKind = STACK_SAMPLE_GRAY8;
    info.calibration = SampleStackCalibration(*settings);
    opening->path = "the sample stack";
    // Ownership passes to the opening; CloseSample deletes it.
    opening->state = settings.release();
    return CLI_OK;
}

// Each call renders one frame afresh from the settings. RenderSampleFrames rebuilds the texture
// and column tables every time, so nothing is cached between frames.
int32_t RenderSampleFrame(void* state, int64_t index, cv::Mat* frame, bool* bgrOrder, std::string* message)
{
    const auto& settings = *static_cast<const SampleStackSettings*>(state);
    *bgrOrder = false;
    frame->create(settings.height, settings.width, CV_8UC1);
    return RenderSampleFrames(settings, index, 1, frame->ptr<uint8_t>(), message);
}

std::string DescribeSample(const void*, const std::string&) { return "built-in sample"; }

}  // namespace

const StackReader SAMPLE_READER = {
    .kind = STACK_SOURCE_SAMPLE,
    .takesConversion = false,
    .takesRange = false,
    .probe = ProbeSample,
    .open = OpenSampleReader,
    .readFrame = RenderSampleFrame,
    .describe = DescribeSample,
    .close = CloseSample,
};

// The settings travel by pointer in the request; OpenSampleReader copies them, so a temporary is
// enough here.
int32_t OpenSampleStack(const SampleStackSettings& settings, StackSource* source, std::string* message)
{
    StackRequest request;
    request.settings = &settings;
    return OpenStackWith(SAMPLE_READER, request, source, message);
}

// A source is recognised as the sample by its reader's address alone.
const SampleStackSettings* SampleStackOf(const StackSource& source)
{
    return source.reader == &SAMPLE_READER ? static_cast<const SampleStackSettings*>(source.state) : nullptr;
}
