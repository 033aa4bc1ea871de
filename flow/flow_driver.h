// The flow driver both operations end in.
#pragma once
#include <cstdint>

#include "flow/flow_settings.h"
#include "waves/wave_header.h"

// Computes the flow from every frame of an unsigned 8-bit rows × columns × frames wave to the
// next into new X and Y matrices, the pairs side by side on as many workers as OpenCV's thread
// setting names. Returns 0, or 17, 592, 6313, a settings error, a service's code, or
// FLOW_ERR_OPENCV when OpenCV raised an error (a notice says which).
int32_t ComputeDenseFlow(WaveHandle input, const FlowSettings* settings, bool pixels);

// One worker's own OpenCV state: its flow matrix and, for DIS, its DIS object.
struct FlowWorker;
struct FlowPairs;

// Computes pair k into layer k of both outputs with the worker's state; OpenCV's errors propagate
// as exceptions.
using FlowPairProc = void (*)(const FlowPairs& pairs, FlowWorker* worker, int64_t pair);

// What the pairs of one invocation are computed from and written into.
struct FlowPairs {
    const FlowSettings* settings;
    const uint8_t* frames;  // frame k: size0 × size1 bytes from frames + k × size0 × size1
    int64_t size0;
    int64_t size1;
    int64_t pairCount;
    bool pixels;
    double step0;
    double step1;
    float* x;  // layer k of each output receives pair k
    float* y;
    FlowPairProc computePair;  // the method's procedure, FlowPairProcFor(settings->method)
};

// The pair procedure of FLOW_FARNEBACK or FLOW_DIS.
FlowPairProc FlowPairProcFor(int32_t method);

// Computes every pair on min(workers, pairCount) threads, at least one, the calling thread among
// them. While more than one runs, OpenCV's own thread setting is 1, so its loops do not compete
// with the workers; it is restored afterwards. Call on the main thread: a failed pair is reported
// there, after every worker has ended, with one notice. Return 0 or FLOW_ERR_OPENCV.
int32_t RunFlowPairs(const FlowPairs& pairs, int32_t workers);

// Writes one flow field (interleaved x, y pixels) into the output layers: each component
// multiplied by its step unless `pixels`, rounded as cv::Mat::convertTo rounds on this processor
// (fused multiply-add or not), so the result is bit for bit that of split, scale and copy.
void StoreFlowComponents(const float* flow, int64_t count, double step0, double step1, bool pixels, float* x,
                         float* y);
