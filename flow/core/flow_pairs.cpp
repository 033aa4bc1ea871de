// The pair computation: wraps each frame as an OpenCV matrix over the caller's memory, runs the
// method on every pair, side by side on worker threads, and writes the fields into the output
// layers. It knows nothing of any host: front ends hand it frames and take back codes.
#include "flow/core/flow_pairs.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <new>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <opencv2/core.hpp>
#include <opencv2/video/tracking.hpp>

#include "flow/core/flow_errors.h"

struct FlowWorker {
    cv::Mat flow;
    cv::Ptr<cv::DISOpticalFlow> dis;
    cv::Mat firstCopy, secondCopy;  // DIS reads rows back to back only: padded frames are copied here
    // The scales the DIS object was made with: OpenCV lowers them on the object itself for
    // frames too small for the preset's pyramid.
    int finestScale = 0;
    int patchSize = 0;
    int patchStride = 0;
};

namespace {

// How one component leaves the flow matrix, as cv::Mat::convertTo writes it. A scale of 1 is a
// plain copy, every bit kept. Any other scale is value × float(step) + 0, which OpenCV computes
// either as a multiply and an add or, in the code it dispatches to on processors with AVX2, as one
// fused multiply-add. The two differ only in zeros: the separate add turns every −0 product into
// +0, while the fused form gives +0 only where the exact product is zero (a zero value) and keeps
// the sign of a product that underflows to zero. With a factor of 0 every exact product is zero,
// so both forms agree and the separate one is used.
struct ComponentScale {
    float factor;
    bool copy;
    bool fused;
};

ComponentScale ScaleFor(double step, bool pixels)
{
    if (pixels || std::fabs(step - 1) < DBL_EPSILON) return {1.0f, true, false};
    return {static_cast<float>(step), false, false};
}

// Switches a scaled component to the fused form (a copy and a factor of 0 need no switch).
void TakeFusedForm(ComponentScale* s) { s->fused = !s->copy && s->factor != 0.0f; }

// Asks OpenCV which of the two forms its convertTo takes now: with a value whose scaled product
// underflows, the fused form keeps the sign (−0) and the separate add gives +0. The answer depends
// on the processor and on cv::setUseOptimized, so it is asked afresh for every field.
bool ConvertToFusesMultiplyAdd()
{
    enum : int { PROBE_LENGTH = 32 };  // long enough for OpenCV's vector loop
    float probe[PROBE_LENGTH];
    std::fill(std::begin(probe), std::end(probe), -std::numeric_limits<float>::denorm_min());
    cv::Mat values(1, PROBE_LENGTH, CV_32F, probe);
    values.convertTo(values, CV_32F, 0.5, 0);
    return std::signbit(probe[0]);
}

inline float ScaleComponent(float value, ComponentScale s)
{
    if (s.copy) return value;
    const float product = value * s.factor;
    const bool exactZero = product == 0.0f && (!s.fused || value == 0.0f);
    return exactZero ? 0.0f : product;
}

// Writes element i of both components.
inline void StorePair(const float* flow, int64_t i, ComponentScale sx, ComponentScale sy, float* x, float* y)
{
    x[i] = ScaleComponent(flow[2 * i], sx);
    y[i] = ScaleComponent(flow[2 * i + 1], sy);
}

#if defined(__SSE2__)
// ScaleComponent on four values at once.
inline __m128 ScaleComponents(__m128 values, ComponentScale s)
{
    if (s.copy) return values;
    const __m128 zero = _mm_setzero_ps();
    const __m128 product = _mm_mul_ps(values, _mm_set1_ps(s.factor));
    __m128 exactZero = _mm_cmpeq_ps(product, zero);
    if (s.fused) exactZero = _mm_and_ps(exactZero, _mm_cmpeq_ps(values, zero));
    return _mm_andnot_ps(exactZero, product);
}
#endif

int64_t RowStride(const FlowPairs& pairs) { return pairs.rowStride > 0 ? pairs.rowStride : pairs.size0; }

int64_t FrameStride(const FlowPairs& pairs)
{
    return pairs.frameStride > 0 ? pairs.frameStride : RowStride(pairs) * pairs.size1;
}

// A header over frame k of the input; OpenCV only reads it.
cv::Mat FrameMatrix(const FlowPairs& pairs, int64_t k)
{
    const int rows = static_cast<int>(pairs.size1), cols = static_cast<int>(pairs.size0);
    const uint8_t* frame = pairs.frames + k * FrameStride(pairs);
    return cv::Mat(rows, cols, CV_8UC1, const_cast<uint8_t*>(frame), static_cast<size_t>(RowStride(pairs)));
}

void StorePairLayers(const FlowPairs& pairs, const cv::Mat& flow, int64_t k)
{
    const int64_t layer = pairs.size0 * pairs.size1;
    StoreFlowComponents(flow.ptr<float>(), layer, pairs.step0, pairs.step1, pairs.pixels, pairs.x + k * layer,
                        pairs.y + k * layer);
}

void ComputeFarnebackPair(const FlowPairs& pairs, FlowWorker* worker, int64_t k)
{
    const FlowSetting* e = pairs.settings->entries;
    worker->flow.create(static_cast<int>(pairs.size1), static_cast<int>(pairs.size0), CV_32FC2);
    cv::calcOpticalFlowFarneback(FrameMatrix(pairs, k), FrameMatrix(pairs, k + 1), worker->flow,
                                 e[FARNEBACK_PYR_SCALE].value.realValue, e[FARNEBACK_LEVELS].value.intValue,
                                 e[FARNEBACK_WINSIZE].value.intValue, e[FARNEBACK_ITERATIONS].value.intValue,
                                 e[FARNEBACK_POLY_N].value.intValue, e[FARNEBACK_POLY_SIGMA].value.realValue,
                                 e[FARNEBACK_FLAGS].value.intValue);
    StorePairLayers(pairs, worker->flow, k);
}

void MakeDISObject(const FlowPairs& pairs, FlowWorker* worker)
{
    worker->dis = cv::DISOpticalFlow::create(pairs.settings->entries[DIS_PRESET].value.intValue);
    worker->finestScale = worker->dis->getFinestScale();
    worker->patchSize = worker->dis->getPatchSize();
    worker->patchStride = worker->dis->getPatchStride();
}

// True when the object's scales are no longer those it was made with.
bool DISObjectChanged(const FlowWorker& worker)
{
    return worker.dis->getFinestScale() != worker.finestScale ||
           worker.dis->getPatchSize() != worker.patchSize ||
           worker.dis->getPatchStride() != worker.patchStride;
}

// Frame k with its rows back to back: the frame itself, or its copy in `copy`.
cv::Mat ContiguousFrame(const FlowPairs& pairs, int64_t k, cv::Mat* copy)
{
    cv::Mat frame = FrameMatrix(pairs, k);
    if (frame.isContinuous()) return frame;
    frame.copyTo(*copy);
    return *copy;
}

void ComputeDISPair(const FlowPairs& pairs, FlowWorker* worker, int64_t k)
{
    if (!worker->dis) MakeDISObject(pairs, worker);
    // DIS would take a flow matrix of the right size as its first estimate; an empty one makes
    // every pair its own computation, as with Farnebäck.
    worker->flow.release();
    const cv::Mat first = ContiguousFrame(pairs, k, &worker->firstCopy);
    const cv::Mat second = ContiguousFrame(pairs, k + 1, &worker->secondCopy);
    try {
        worker->dis->calc(first, second, worker->flow);
    } catch (...) {
        // An object whose calc threw is left half set up, and its collectGarbage would then
        // crash; it is dropped instead.
        worker->dis.release();
        throw;
    }
    StorePairLayers(pairs, worker->flow, k);
    // For small frames OpenCV lowers the object's scales while computing, and the object's next
    // pair would then depend on this one: such an object is replaced, so that every pair is
    // computed as it would be alone, whichever worker computed which pairs before.
    if (DISObjectChanged(*worker)) worker->dis.release();
}

// The pool's view of an invocation: the pairs and one state per worker.
struct PairWork {
    const FlowPairs* pairs;
    FlowWorker* workers;
};

void RunPairTask(void* context, int32_t worker, int64_t pair)
{
    auto* work = static_cast<PairWork*>(context);
    work->pairs->computePair(*work->pairs, &work->workers[worker], pair);
}

// The pairs on `count` workers; OpenCV's exceptions outside a pair (making the workers' states)
// propagate.
int32_t RunPairsOnWorkers(const FlowPairs& pairs, int32_t count, const FlowPoll* poll,
                          FlowWorkFailure* failure)
{
    std::vector<FlowWorker> states(static_cast<size_t>(count));
    PairWork work{&pairs, states.data()};
    const int previous = cv::getNumThreads();
    if (count > 1) cv::setNumThreads(1);
    const int32_t code = RunFlowWorkers(pairs.pairCount, RunPairTask, &work, count, poll, failure);
    if (count > 1) cv::setNumThreads(previous);
    for (FlowWorker& state : states)
        if (state.dis) state.dis->collectGarbage();
    return code;
}

// Records a failure that happened outside every pair.
int32_t FailOutsidePairs(FlowWorkFailure* failure, const char* what) noexcept
{
    *failure = FlowWorkFailure();
    (void)std::snprintf(failure->text, sizeof failure->text, "%s", what);
    return FLOW_ERR_OPENCV;
}

}  // namespace

FlowPairProc FlowPairProcFor(int32_t method)
{
    return method == FLOW_DIS ? ComputeDISPair : ComputeFarnebackPair;
}

int32_t ComputeFlowPairs(const FlowPairs& pairs, int32_t workers, const FlowPoll* poll,
                         FlowWorkFailure* failure) noexcept
{
    const int32_t count =
        static_cast<int32_t>(std::clamp<int64_t>(std::min<int64_t>(workers, pairs.pairCount), 1, INT32_MAX));
    try {
        return RunPairsOnWorkers(pairs, count, poll, failure);
    } catch (const std::bad_alloc&) {
        return FailOutsidePairs(failure, "out of memory");
    } catch (const std::exception& e) {
        return FailOutsidePairs(failure, e.what());
    } catch (...) {
        return FailOutsidePairs(failure, "unknown internal error");
    }
}

void StoreFlowComponents(const float* flow, int64_t count, double step0, double step1, bool pixels, float* x,
                         float* y)
{
    ComponentScale sx = ScaleFor(step0, pixels), sy = ScaleFor(step1, pixels);
    if ((!sx.copy || !sy.copy) && ConvertToFusesMultiplyAdd()) {
        TakeFusedForm(&sx);
        TakeFusedForm(&sy);
    }
    // One pass over the interleaved field: the split, the scaling and both copies at once.
    int64_t i = 0;
#if defined(__SSE2__)
    // The outputs are not read again, so aligned stretches bypass the cache (same values, no
    // reads for ownership).
    while (i < count && ((reinterpret_cast<uintptr_t>(x + i) | reinterpret_cast<uintptr_t>(y + i)) & 15u)) {
        StorePair(flow, i, sx, sy, x, y);
        ++i;
    }
    if (i < count && ((reinterpret_cast<uintptr_t>(x + i) | reinterpret_cast<uintptr_t>(y + i)) & 15u) == 0) {
        for (; i + 4 <= count; i += 4) {
            const __m128 a = _mm_loadu_ps(flow + 2 * i), b = _mm_loadu_ps(flow + 2 * i + 4);
            _mm_stream_ps(x + i, ScaleComponents(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)), sx));
            _mm_stream_ps(y + i, ScaleComponents(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)), sy));
        }
        _mm_sfence();
    }
#endif
    for (; i < count; ++i) StorePair(flow, i, sx, sy, x, y);
}
