// Pairs computed side by side: the outputs do not depend on the number of workers, a failing pair
// stops the rest and is reported once, and no worker talks to the host.
#include <opencv2/core/utility.hpp>
#include <opencv2/video/tracking.hpp>

#include <atomic>
#include <chrono>
#include <new>
#include <thread>

#include "bridge/bridge_state.h"
#include "flow/core/flow_errors.h"
#include "flow/flow_driver.h"
#include "tests/bridge_fixture.h"
#include "tests/flow_fixture.h"

namespace {

// Keeps OpenCV's thread setting as the test found it.
class ThreadSettingKept {
public:
    ThreadSettingKept() : saved(cv::getNumThreads()) {}
    ~ThreadSettingKept() { cv::setNumThreads(saved); }

private:
    int saved;
};

class FlowWorkers : public ModuleTest {
protected:
    void SetUp() override { Load(); }

    // Runs the command with OpenCV's thread setting at `threads` and returns both outputs.
    void RunWith(int threads, const std::string& command, std::vector<float>* x, std::vector<float>* y)
    {
        cv::setNumThreads(threads);
        HostClearCallLog();
        ASSERT_EQ(Run(command), 0) << lastError;
        EXPECT_EQ(cv::getNumThreads(), threads) << "the setting is restored after the run";
        for (const HostCall& call : HostCallLog())
            EXPECT_EQ(call.threadId, HostMainThreadId()) << "host call " << call.message << " from a worker";
        const bool farneback = command.rfind("DrevlinFarneback", 0) == 0;
        *x = WaveFloats(HostFindWave(farneback ? "M_FarnebackDrevlin_X" : "M_DISDrevlin_X"));
        *y = WaveFloats(HostFindWave(farneback ? "M_FarnebackDrevlin_Y" : "M_DISDrevlin_Y"));
    }

    ThreadSettingKept kept;
};

TEST_F(FlowWorkers, OutputsAreBitIdenticalForEveryWorkerCount)
{
    const char* const commands[] = {"DrevlinFarneback stack", "DrevlinFarneback /G /L=1 /W=9 stack",
                                    "DrevlinDIS /PRST=0 stack", "DrevlinDIS /PRST=1 stack",
                                    "DrevlinDIS /PRST=2 /PXL stack"};
    // 2 pairs: fewer than 3 or 8 workers; 9 pairs: more than any. The second has odd sides, small
    // enough that OpenCV's DIS object changes its own scales while computing a pair.
    StackShape shapes[2];
    shapes[0].frames = 3;
    shapes[1].frames = 10;
    shapes[1].size0 = 45;
    shapes[1].size1 = 31;
    shapes[1].shift1 = -0.7;
    for (const StackShape& shape : shapes) {
        ASSERT_NE(MakeStackWave("stack", MakeFrames(shape), shape), nullptr);
        for (const char* command : commands) {
            std::vector<float> x1, y1;
            RunWith(1, command, &x1, &y1);
            for (int workers : {2, 3, 8}) {
                std::vector<float> x, y;
                RunWith(workers, command, &x, &y);
                EXPECT_EQ(FirstBitDifference(x, x1), -1) << command << ", " << workers << " workers";
                EXPECT_EQ(FirstBitDifference(y, y1), -1) << command << ", " << workers << " workers";
            }
        }
    }
}

// The pair procedure under test: pair FAILING_PAIR fails, every other one takes a little time.
std::atomic<int32_t> pairsRunning{0};
std::atomic<int64_t> pairsStarted{0};
std::atomic<int32_t> openCVThreadsSeen{0};
int32_t failureKind = 0;  // 0: a real OpenCV error, 1: out of memory
constexpr int64_t FAILING_PAIR = 3;

void FailingPair(const FlowPairs&, FlowWorker*, int64_t pair)
{
    pairsRunning.fetch_add(1);
    pairsStarted.fetch_add(1);
    openCVThreadsSeen.store(cv::getNumThreads());
    struct Leave {
        ~Leave() { pairsRunning.fetch_sub(1); }
    } leave;
    if (pair == FAILING_PAIR) {
        if (failureKind == 1) throw std::bad_alloc();
        cv::Mat frame(16, 16, CV_8UC1, cv::Scalar(0)), flow;
        cv::calcOpticalFlowFarneback(frame, frame, flow, 2.0, 1, 5, 1, 5, 1.1, 0);  // pyr_scale 2 is refused
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

class FlowWorkerFailure : public BridgeTest {
protected:
    ThreadSettingKept kept;
};

TEST_F(FlowWorkerFailure, AFailingMiddlePairStopsTheRestAndIsReportedOnce)
{
    struct Case {
        int32_t kind;
        const char* notice;  // how the notice begins
    } cases[] = {
        {0, "Drevlin: OpenCV could not compute the flow: OpenCV("},
        {1, "Drevlin: OpenCV could not compute the flow: out of memory\r"},
    };
    constexpr int64_t PAIRS = 400;
    FlowSettings settings{DIS_SETTING_COUNT, nullptr, FLOW_DIS};
    const FlowPairs pairs = {.settings = &settings,
                             .frames = nullptr,
                             .size0 = 1,
                             .size1 = 1,
                             .pairCount = PAIRS,
                             .pixels = true,
                             .step0 = 1,
                             .step1 = 1,
                             .x = nullptr,
                             .y = nullptr,
                             .computePair = FailingPair};
    for (const Case& c : cases) {
        for (int32_t workers : {1, 2, 3, 8}) {
            StartHost(HostConfig());
            failureKind = c.kind;
            pairsStarted = 0;
            cv::setNumThreads(workers);
            EXPECT_EQ(RunFlowPairs(pairs, workers), FLOW_ERR_OPENCV) << workers;
            const int64_t started = pairsStarted.load();
            EXPECT_EQ(pairsRunning.load(), 0) << "a pair still runs after the return";
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            EXPECT_EQ(pairsStarted.load(), started) << "a worker went on after the return";
            if (workers == 1)
                EXPECT_EQ(started, FAILING_PAIR + 1);
            else
                EXPECT_LT(started, PAIRS) << workers;
            EXPECT_EQ(openCVThreadsSeen.load(), 1) << "OpenCV's own thread setting while the pairs run";
            EXPECT_EQ(cv::getNumThreads(), workers);
            const std::vector<std::string> notices = HostNotices();
            ASSERT_EQ(notices.size(), 1u) << workers;
            EXPECT_EQ(notices[0].rfind(c.notice, 0), 0u) << notices[0];
            EXPECT_EQ(notices[0].back(), '\r');
        }
    }
}

}  // namespace
