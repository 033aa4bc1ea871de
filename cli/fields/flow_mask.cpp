// Masking a flow layer in place: NaN where the mask or the intensity threshold leaves a pixel out.
#include "cli/fields/flow_mask.h"

#include <limits>

bool FlowMaskActive(const FlowMask& mask) { return mask.inside != nullptr || mask.minIntensity >= 0.0; }

int64_t MaskFlowLayer(const FlowMask& mask, const uint8_t* frame, int64_t count, float* x, float* y)
{
    const bool threshold = mask.minIntensity >= 0.0 && frame != nullptr;
    constexpr float NOT_A_NUMBER = std::numeric_limits<float>::quiet_NaN();
    int64_t left = 0;
    for (int64_t i = 0; i < count; ++i) {
        const bool outside =
            (mask.inside != nullptr && mask.inside[i] == 0) || (threshold && frame[i] < mask.minIntensity);
        if (!outside) continue;
        x[i] = NOT_A_NUMBER;
        y[i] = NOT_A_NUMBER;
        ++left;
    }
    return left;
}
