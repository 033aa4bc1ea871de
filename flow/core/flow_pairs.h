// The pairs of one computation: frames in, the method on each pair, scaled components out.
#pragma once
#include <cstdint>

#include "flow/core/flow_settings.h"
#include "flow/core/flow_workers.h"

// One worker's own OpenCV state: its flow matrix and, for DIS, its DIS object.
struct FlowWorker;
struct FlowPairs;

// Computes pair k into layer k of both outputs with the worker's state; OpenCV's errors propagate
// as exceptions.
using FlowPairProc = void (*)(const FlowPairs& pairs, FlowWorker* worker, int64_t pair);

// What the pairs of one invocation are computed from and written into.
struct FlowPairs {
    const FlowSettings* settings;
    const uint8_t* frames;  // frame k begins at frames + k × frameStride
    int64_t size0;          // columns, back to back in every row
    int64_t size1;          // rows
    int64_t pairCount;
    bool pixels;
    double step0;
    double step1;
    float* x;  // layer k (size0 × size1 values) of each output receives pair k
    float* y;
    FlowPairProc computePair;  // the method's procedure, FlowPairProcFor(settings->method)
    int64_t rowStride = 0;     // bytes from one row to the next; 0: size0
    int64_t frameStride = 0;   // bytes from one frame to the next; 0: rows × the row stride
};

// The pair procedure of FLOW_FARNEBACK or FLOW_DIS.
FlowPairProc FlowPairProcFor(int32_t method);

// Computes every pair on min(workers, pairCount) threads, at least one, the calling thread among
// them. While more than one runs, OpenCV's own thread setting is 1, so its loops do not compete
// with the workers; it is restored afterwards. `poll` may be null. No exception leaves it.
// Return 0, FLOW_ERR_OPENCV with *failure naming the lowest failed pair and what OpenCV said, or
// the poll's answer when it stopped the pairs.
int32_t ComputeFlowPairs(const FlowPairs& pairs, int32_t workers, const FlowPoll* poll,
                         FlowWorkFailure* failure) noexcept;

// Writes one flow field (interleaved x, y pixels) into the output layers: each component
// multiplied by its step unless `pixels`, rounded as cv::Mat::convertTo rounds on this processor
// (fused multiply-add or not), so the result is bit for bit that of split, scale and copy.
void StoreFlowComponents(const float* flow, int64_t count, double step0, double step1, bool pixels, float* x,
                         float* y);
