// The flow driver: checks the input wave, makes the outputs, and hands the wave's memory to the
// flow core, which computes every pair into the outputs' layers. No host call happens while the
// pairs run.
#include "flow/flow_driver.h"

#include <cstdio>
#include <new>
#include <opencv2/core.hpp>

#include "bridge/error_codes.h"
#include "bridge/host_services.h"
#include "flow/core/flow_errors.h"
#include "flow/core/flow_limits.h"
#include "flow/flow_outputs.h"
#include "numconv/numeric_types.h"
#include "waves/wave_services.h"

namespace {

struct FlowOutputNames {
    const char* x;
    const char* y;
};

constexpr FlowOutputNames OUTPUT_NAMES[] = {
    {"M_FarnebackDrevlin_X", "M_FarnebackDrevlin_Y"},  // FLOW_FARNEBACK
    {"M_DISDrevlin_X", "M_DISDrevlin_Y"},              // FLOW_DIS
};

// The core returns these host codes under its own names.
static_assert(int32_t{FLOW_ERR_DIS_PRESET} == int32_t{ERR_DIS_PRESET} &&
              int32_t{FLOW_ERR_TOO_FEW_FRAMES} == int32_t{ERR_TOO_FEW_FRAMES});

// True when the input wave is also one of the waves the outputs would replace.
bool InputIsAnOutput(WaveHandle input, const FlowOutputNames& names)
{
    return FindWaveInFolder(nullptr, names.x) == input || FindWaveInFolder(nullptr, names.y) == input;
}

int32_t ReportOpenCVError(const char* what)
{
    char text[FLOW_FAILURE_TEXT_BYTES + 64];
    std::snprintf(text, sizeof text, "Drevlin: OpenCV could not compute the flow: %s\r", what);
    PostNotice(text);
    return FLOW_ERR_OPENCV;
}

}  // namespace

int32_t RunFlowPairs(const FlowPairs& pairs, int32_t workers)
{
    FlowWorkFailure failure;
    const int32_t code = ComputeFlowPairs(pairs, workers, nullptr, &failure);
    return code == 0 ? 0 : ReportOpenCVError(failure.text);
}

int32_t ComputeDenseFlow(WaveHandle input, const FlowSettings* settings, bool pixels)
{
    if (GetWaveNumericType(input) != (TYPE_INT8 | TYPE_UNSIGNED)) return ERR_NUMERIC_TYPE_INPUT;
    int32_t count = 0;
    DimensionSizeArray sizes;
    if (int32_t err = GetWaveDimensionSizes(input, &count, sizes)) return err;
    if (count != 3) return ERR_NOT_THREE_DIMENSIONAL;
    const int64_t size0 = sizes[0], size1 = sizes[1], size2 = sizes[2];
    if (size2 < 2) return ERR_TOO_FEW_FRAMES;
    if (int32_t err = ValidateFlowSettings(settings, size0, size1)) return err;
    const FlowOutputNames& names = OUTPUT_NAMES[settings->method == FLOW_DIS ? 1 : 0];
    // Replacing the input would free the block whose address the loop reads from.
    if (InputIsAnOutput(input, names)) return FLOW_ERR_INPUT_IS_OUTPUT;
    int64_t inputOffset = 0;
    if (int32_t err = GetWaveDataOffset(input, 0, &inputOffset)) return err;
    const uint8_t* frames = reinterpret_cast<const uint8_t*>(*input) + inputOffset;
    WaveHandle x = nullptr, y = nullptr;
    if (int32_t err = MakeFlowOutputs(input, &x, names.x, &y, names.y, pixels)) return err;
    double step0 = 1, step1 = 1, offset = 0;
    if (int32_t err = GetWaveDimensionScaling(input, 0, &step0, &offset)) return err;
    if (int32_t err = GetWaveDimensionScaling(input, 1, &step1, &offset)) return err;
    int64_t xOffset = 0, yOffset = 0;
    if (int32_t err = GetWaveDataOffset(x, 0, &xOffset)) return err;
    if (int32_t err = GetWaveDataOffset(y, 0, &yOffset)) return err;
    const FlowPairs pairs = {.settings = settings,
                             .frames = frames,
                             .size0 = size0,
                             .size1 = size1,
                             .pairCount = size2 - 1,
                             .pixels = pixels,
                             .step0 = step0,
                             .step1 = step1,
                             .x = reinterpret_cast<float*>(*x + xOffset),
                             .y = reinterpret_cast<float*>(*y + yOffset),
                             .computePair = FlowPairProcFor(settings->method),
                             .rowStride = size0,
                             .frameStride = size0 * size1};
    try {
        return RunFlowPairs(pairs, cv::getNumThreads());
    } catch (const cv::Exception& e) {
        return ReportOpenCVError(e.what());
    } catch (const std::bad_alloc&) {
        return ReportOpenCVError("out of memory");
    }
}
