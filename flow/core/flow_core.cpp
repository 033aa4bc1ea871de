// ComputeFlow: the checks every front end needs, then the pairs.
#include "flow/core/flow_core.h"

#include <opencv2/core/utility.hpp>

#include "flow/core/flow_limits.h"
#include "flow/core/flow_pairs.h"

namespace {

// True when the block can be read as its fields say.
bool IsReadableLayout(const FlowFrameBlock& frames)
{
    // Height is not checked against frameStride because frames may overlap and are only read.
    return frames.data != nullptr && frames.rowStride >= frames.width && frames.frameStride >= 1;
}

}  // namespace

int32_t ComputeFlow(const FlowFrameBlock& frames, const FlowSettings& settings, const FlowScaling& scaling,
                    int32_t threads, const FlowPoll* poll, float* x, float* y,
                    FlowWorkFailure* failure) noexcept
{
    *failure = FlowWorkFailure();
    // A single frame gives no pair and is refused before the settings or pointers are looked at.
    if (frames.count < 2) return FLOW_ERR_TOO_FEW_FRAMES;
    if (int32_t err = ValidateFlowSettings(&settings, frames.width, frames.height)) return err;
    // Comes after ValidateFlowSettings, so bad settings win over a null output or a negative
    // thread count.
    if (!IsReadableLayout(frames) || x == nullptr || y == nullptr || threads < 0) return FLOW_ERR_SETTINGS;
    // Five frames give pairCount 4: pair k goes from frame k to frame k+1 into layer k.
    // ValidateFlowSettings has already refused every method but Farnebäck and DIS, so
    // FlowPairProcFor sees only those.
    const FlowPairs pairs = {.settings = &settings,
                             .frames = frames.data,
                             .size0 = frames.width,
                             .size1 = frames.height,
                             .pairCount = frames.count - 1,
                             .pixels = scaling.pixels,
                             .step0 = scaling.step0,
                             .step1 = scaling.step1,
                             .x = x,
                             .y = y,
                             .computePair = FlowPairProcFor(settings.method),
                             .rowStride = frames.rowStride,
                             .frameStride = frames.frameStride};
    // Zero threads falls back to OpenCV's own count. The result does not depend on it.
    return ComputeFlowPairs(pairs, threads > 0 ? threads : cv::getNumThreads(), poll, failure);
}
