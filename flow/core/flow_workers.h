// Worker threads that share out the frame pairs of one invocation.
#pragma once
#include <cstddef>
#include <cstdint>

// Computes one pair with the given worker's own state; it may throw, and the pool catches it.
using FlowPairTask = void (*)(void* context, int32_t worker, int64_t pair);

constexpr size_t FLOW_FAILURE_TEXT_BYTES = 1024;

// Asked by the calling thread before each pair it takes: 0 to go on, any other value to stop every
// worker before its next pair (a front end's interruption check). It runs on the calling thread only.
struct FlowPoll {
    int32_t (*check)(void* context);
    void* context;
};

// The failure of the lowest-numbered pair that failed.
struct FlowWorkFailure {
    int64_t pair = -1;                        // -1: no pair failed
    char text[FLOW_FAILURE_TEXT_BYTES] = {};  // what the exception said, cut to fit
};

// Runs task(context, worker, pair) for every pair 0 … pairCount − 1 on `workers` threads, the calling
// thread being worker 0; each worker takes the next pair nobody has taken. After a pair fails no
// worker takes another one. Every worker has ended when it returns, and no exception leaves it.
// With `poll` (may be null), the calling thread asks it before each of its pairs.
// Return 0 when every pair was computed, FLOW_ERR_OPENCV with *failure filled in, or the poll's
// non-zero answer when it stopped the work and no pair failed.
int32_t RunFlowWorkers(int64_t pairCount, FlowPairTask task, void* context, int32_t workers,
                       const FlowPoll* poll, FlowWorkFailure* failure) noexcept;
