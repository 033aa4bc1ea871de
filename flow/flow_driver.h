// The flow driver both operations end in: the wave glue around the flow core.
#pragma once
#include <cstdint>

#include "flow/core/flow_pairs.h"
#include "flow/core/flow_settings.h"
#include "waves/wave_header.h"

// Computes the flow from every frame of an unsigned 8-bit rows × columns × frames wave to the
// next into new X and Y matrices, the pairs side by side on as many workers as OpenCV's thread
// setting names. Returns 0, or 17, 592, 6313, a settings error, a service's code, or
// FLOW_ERR_OPENCV when OpenCV raised an error (a notice says which).
int32_t ComputeDenseFlow(WaveHandle input, const FlowSettings* settings, bool pixels);

// ComputeFlowPairs with the module's report: call on the main thread; a failed pair is reported
// there, after every worker has ended, with one notice. Return 0 or FLOW_ERR_OPENCV.
int32_t RunFlowPairs(const FlowPairs& pairs, int32_t workers);
