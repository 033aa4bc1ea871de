// The pair pool: a shared counter hands out pair numbers, a shared flag stops everyone after the
// first failure, and the lowest failing pair is kept so the report does not depend on timing.
#include "flow/core/flow_workers.h"

#include <atomic>
#include <cstdio>
#include <exception>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "flow/core/flow_errors.h"

namespace {

struct WorkQueue {
    int64_t pairCount = 0;
    FlowPairTask task = nullptr;
    void* context = nullptr;
    std::atomic<int64_t> nextPair{0};
    std::atomic<bool> stopped{false};
    std::mutex failureMutex;
    FlowWorkFailure* failure = nullptr;
    const FlowPoll* poll = nullptr;  // asked by worker 0 only
    int32_t pollAnswer = 0;          // written by worker 0 only
};

// Keeps the failure of `pair` unless a lower pair has already failed; then stops the queue.
void RecordFailure(WorkQueue* queue, int64_t pair, const char* what) noexcept
{
    {
        std::lock_guard<std::mutex> lock(queue->failureMutex);
        FlowWorkFailure* failure = queue->failure;
        if (failure->pair < 0 || pair < failure->pair) {
            failure->pair = pair;
            (void)std::snprintf(failure->text, sizeof failure->text, "%s", what);
        }
    }
    queue->stopped.store(true);
}

// Runs one pair, turning any exception into a recorded failure.
void RunPair(WorkQueue* queue, int32_t worker, int64_t pair) noexcept
{
    try {
        queue->task(queue->context, worker, pair);
    } catch (const std::bad_alloc&) {
        RecordFailure(queue, pair, "out of memory");
    } catch (const std::exception& e) {
        RecordFailure(queue, pair, e.what());
    } catch (...) {
        RecordFailure(queue, pair, "unknown internal error");
    }
}

// True when worker 0's poll asks to stop; the queue is then stopped for every worker.
bool PollSaysStop(WorkQueue* queue, int32_t worker) noexcept
{
    if (worker != 0 || queue->poll == nullptr || queue->poll->check == nullptr) return false;
    queue->pollAnswer = queue->poll->check(queue->poll->context);
    if (queue->pollAnswer == 0) return false;
    queue->stopped.store(true);
    return true;
}

void RunWorker(WorkQueue* queue, int32_t worker) noexcept
{
    while (!queue->stopped.load() && !PollSaysStop(queue, worker)) {
        const int64_t pair = queue->nextPair.fetch_add(1);
        if (pair >= queue->pairCount) break;
        RunPair(queue, worker, pair);
    }
}

// Starts workers 1 … count − 1 into `helpers`; stops at the first thread the system refuses, since
// the workers already running take its share.
void StartHelpers(WorkQueue* queue, int32_t count, std::vector<std::jthread>* helpers) noexcept
{
    try {
        helpers->reserve(static_cast<size_t>(count > 1 ? count - 1 : 0));
        for (int32_t worker = 1; worker < count; ++worker)
            helpers->emplace_back([queue, worker] { RunWorker(queue, worker); });
    } catch (...) {
        // Fewer threads than asked for: the calling thread alone still finishes every pair.
    }
}

}  // namespace

int32_t RunFlowWorkers(int64_t pairCount, FlowPairTask task, void* context, int32_t workers,
                       const FlowPoll* poll, FlowWorkFailure* failure) noexcept
{
    *failure = FlowWorkFailure();
    WorkQueue queue;
    queue.pairCount = pairCount;
    queue.task = task;
    queue.context = context;
    queue.failure = failure;
    queue.poll = poll;
    {
        std::vector<std::jthread> helpers;
        StartHelpers(&queue, workers, &helpers);
        RunWorker(&queue, 0);
    }  // the helpers join here
    if (failure->pair >= 0) return FLOW_ERR_OPENCV;
    return queue.pollAnswer;
}
