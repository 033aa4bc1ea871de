// The flow core alone: this program links the core library and OpenCV, no toolkit and no host,
// so a host header that strays into the core fails its build.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>
#include <stdexcept>
#include <vector>

#include "flow/core/flow_core.h"
#include "flow/core/flow_pairs.h"

namespace {

// Four frames give three consecutive pairs to compute.
constexpr int WIDTH = 56, HEIGHT = 40, FRAMES = 4;

// Frames of a smooth random texture, frame k shifted by (0.8 k, -0.3 k) pixels.
std::vector<cv::Mat> MakeFrames()
{
    // A fixed seed keeps the frames identical from run to run. The noise is 40 pixels larger than
    // a frame in each direction and blurred into a smooth texture that optical flow can follow.
    cv::RNG rng(11);
    cv::Mat noise(HEIGHT + 40, WIDTH + 40, CV_32F);
    rng.fill(noise, cv::RNG::UNIFORM, 0, 255);
    cv::GaussianBlur(noise, noise, cv::Size(0, 0), 2.0);
    cv::normalize(noise, noise, 0, 255, cv::NORM_MINMAX);
    std::vector<cv::Mat> frames;
    for (int k = 0; k < FRAMES; ++k) {
        // Without WARP_INVERSE_MAP, warpAffine inverts this matrix, so frame k is source(x + 20 -
        // 0.8 k, y + 20 + 0.3 k). The -20 takes the window from inside the margin, so shifted
        // frames sample texture rather than the border.
        cv::Mat m = (cv::Mat_<double>(2, 3) << 1, 0, 0.8 * k - 20, 0, 1, -0.3 * k - 20);
        cv::Mat shifted, frame;
        cv::warpAffine(noise, shifted, m, cv::Size(WIDTH, HEIGHT), cv::INTER_LINEAR);
        // Converting to CV_8U rounds and saturates the float texture.
        shifted.convertTo(frame, CV_8U);
        frames.push_back(frame);
    }
    return frames;
}

// The frames copied into one block with the given strides; unused bytes hold noise.
std::vector<uint8_t> Block(const std::vector<cv::Mat>& frames, int64_t rowStride, int64_t frameStride)
{
    // For the padded layout, row stride 65 and frame stride 65 * 40 + 5 = 2605 give 2605 * 4 + 65
    // * 40 = 13020 bytes.
    std::vector<uint8_t> block(static_cast<size_t>(frameStride * FRAMES + rowStride * HEIGHT), 0xA5);
    // Only WIDTH bytes per row are copied; the padding keeps its fill.
    for (int k = 0; k < FRAMES; ++k)
        for (int r = 0; r < HEIGHT; ++r)
            std::memcpy(&block[static_cast<size_t>(k * frameStride + r * rowStride)], frames[k].ptr(r),
                        WIDTH);
    return block;
}

// dis picks DIS with its preset; otherwise the Farneback values are used.
struct Method {
    const char* name;
    bool dis;
    int preset;
    FarnebackValues farneback;
};

// What a user gets from OpenCV directly: the method on each pair, split, scaled with convertTo.
void Reference(const std::vector<cv::Mat>& frames, const Method& method, const FlowScaling& scaling,
               std::vector<float>* x, std::vector<float>* y)
{
    x->clear();
    y->clear();
    // Pairs (0,1), (1,2), (2,3); each pair's x and y planes are appended in pair order to separate
    // vectors.
    for (int k = 0; k + 1 < FRAMES; ++k) {
        cv::Mat flow, planes[2];
        if (method.dis) {
            cv::DISOpticalFlow::create(method.preset)->calc(frames[k], frames[k + 1], flow);
        } else {
            const FarnebackValues& f = method.farneback;
            cv::calcOpticalFlowFarneback(frames[k], frames[k + 1], flow, f.pyrScale, f.levels, f.winsize,
                                         f.iterations, f.polyN, f.polySigma,
                                         f.gaussian ? cv::OPTFLOW_FARNEBACK_GAUSSIAN : 0);
        }
        cv::split(flow, planes);
        // In pixels the raw displacements stay unchanged; otherwise x is multiplied by step0 and y
        // by step1 through convertTo, whose arithmetic ComputeFlow must reproduce bit for bit.
        if (!scaling.pixels) {
            planes[0].convertTo(planes[0], CV_32F, scaling.step0);
            planes[1].convertTo(planes[1], CV_32F, scaling.step1);
        }
        x->insert(x->end(), planes[0].begin<float>(), planes[0].end<float>());
        y->insert(y->end(), planes[1].begin<float>(), planes[1].end<float>());
    }
}

// The caller's array also serves DIS. Entry 0 of the local DIS array is copied into it and
// settings is repointed, since dis dies when this function returns.
FlowSettings SettingsOf(const Method& method, FlowSetting (&entries)[FARNEBACK_SETTING_COUNT])
{
    if (!method.dis) return MakeFarnebackSettings(method.farneback, entries);
    FlowSetting dis[DIS_SETTING_COUNT];
    FlowSettings settings = MakeDISSettings(method.preset, dis);
    entries[0] = dis[0];
    settings.entries = entries;
    return settings;
}

// memcmp compares bit patterns, so NaN matches NaN but 0 and -0 differ; this is stricter than ==.
bool SameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// Two Farneback variants and DIS presets 0, 1 and 2.
const Method METHODS[] = {
    {"Farneback defaults", false, 0, FarnebackValues{}},
    {"Farneback gaussian W21", false, 0, FarnebackValues{.winsize = 21, .gaussian = true}},
    {"DIS ultrafast", true, 0, {}},
    {"DIS fast", true, 1, {}},
    {"DIS medium", true, 2, {}},
};

TEST(FlowCore, MatchesOpenCVBitForBitWhateverTheThreadsStridesAndScaling)
{
    const std::vector<cv::Mat> frames = MakeFrames();
    const int64_t layer = int64_t{WIDTH} * HEIGHT;
    struct Layout {
        int64_t rowStride, frameStride;
    } layouts[] = {{WIDTH, layer}, {WIDTH + 9, (WIDTH + 9) * HEIGHT + 5}};
    // Pixel displacements, then displacements scaled by 0.5 in x and 2.0 in y.
    const FlowScaling scalings[] = {{true, 1, 1}, {false, 0.5, 2.0}};
    for (const Method& method : METHODS) {
        for (const FlowScaling& scaling : scalings) {
            std::vector<float> refX, refY;
            Reference(frames, method, scaling, &refX, &refY);
            for (const Layout& l : layouts) {
                const std::vector<uint8_t> block = Block(frames, l.rowStride, l.frameStride);
                for (int32_t threads : {1, 3}) {
                    FlowSetting entries[FARNEBACK_SETTING_COUNT];
                    const FlowSettings settings = SettingsOf(method, entries);
                    // The NaN fill makes any element ComputeFlow leaves unwritten fail the
                    // comparison.
                    std::vector<float> x(refX.size(), NAN), y(refY.size(), NAN);
                    FlowWorkFailure failure;
                    const FlowFrameBlock in{block.data(), WIDTH, HEIGHT, FRAMES, l.rowStride, l.frameStride};
                    ASSERT_EQ(
                        ComputeFlow(in, settings, scaling, threads, nullptr, x.data(), y.data(), &failure), 0)
                        << method.name;
                    EXPECT_TRUE(SameBits(x, refX) && SameBits(y, refY))
                        << method.name << ", pixels " << scaling.pixels << ", row stride " << l.rowStride
                        << ", threads " << threads;
                }
            }
        }
    }
}

TEST(FlowCore, RefusesWhatCannotBeComputedWithTheModulesTexts)
{
    const std::vector<cv::Mat> frames = MakeFrames();
    const std::vector<uint8_t> block = Block(frames, WIDTH, int64_t{WIDTH} * HEIGHT);
    // Room for four layers, though three pairs need only three.
    std::vector<float> x(size_t{WIDTH} * HEIGHT * FRAMES), y(x.size());
    struct Case {
        const char* name;
        Method method;
        FlowFrameBlock in;
        int32_t threads;
        int32_t code;
        const char* text;  // how FlowErrorText begins, or null
    } cases[] = {
        {"one frame",
         METHODS[0],
         {block.data(), WIDTH, HEIGHT, 1, WIDTH, WIDTH * HEIGHT},
         1,
         FLOW_ERR_TOO_FEW_FRAMES,
         "The stack must hold at least two frames."},
        {"winsize 0",
         {"", false, 0, FarnebackValues{.winsize = 0}},
         {block.data(), WIDTH, HEIGHT, FRAMES, WIDTH, WIDTH * HEIGHT},
         1,
         FLOW_ERR_WINSIZE,
         "/W (winsize)"},
        {"pyr_scale 1",
         {"", false, 0, FarnebackValues{.pyrScale = 1}},
         {block.data(), WIDTH, HEIGHT, FRAMES, WIDTH, WIDTH * HEIGHT},
         1,
         FLOW_ERR_PYR_SCALE,
         "/PS (pyr_scale)"},
        {"preset 3",
         {"", true, 3, {}},
         {block.data(), WIDTH, HEIGHT, FRAMES, WIDTH, WIDTH * HEIGHT},
         1,
         FLOW_ERR_DIS_PRESET,
         "The DIS preset"},
        {"DIS on 4 rows",
         METHODS[2],
         {block.data(), WIDTH, 4, FRAMES, WIDTH, WIDTH * HEIGHT},
         1,
         FLOW_ERR_DIS_FRAME_SMALL,
         "DrevlinDIS needs frames"},
        {"no data",
         METHODS[0],
         {nullptr, WIDTH, HEIGHT, FRAMES, WIDTH, WIDTH * HEIGHT},
         1,
         FLOW_ERR_SETTINGS,
         nullptr},
        {"rows overlap",
         METHODS[0],
         {block.data(), WIDTH, HEIGHT, FRAMES, WIDTH - 1, WIDTH * HEIGHT},
         1,
         FLOW_ERR_SETTINGS,
         nullptr},
        {"frame stride 0",
         METHODS[0],
         {block.data(), WIDTH, HEIGHT, FRAMES, WIDTH, 0},
         1,
         FLOW_ERR_SETTINGS,
         nullptr},
        {"negative threads",
         METHODS[0],
         {block.data(), WIDTH, HEIGHT, FRAMES, WIDTH, WIDTH * HEIGHT},
         -1,
         FLOW_ERR_SETTINGS,
         nullptr},
    };
    for (const Case& c : cases) {
        FlowSetting entries[FARNEBACK_SETTING_COUNT];
        const FlowSettings settings = SettingsOf(c.method, entries);
        FlowWorkFailure failure;
        // Ordinary cases fail before any flow is computed; FlowErrorText is checked by prefix
        // only, and only where a text is given.
        EXPECT_EQ(ComputeFlow(c.in, settings, {true, 1, 1}, c.threads, nullptr, x.data(), y.data(), &failure),
                  c.code)
            << c.name;
        if (c.text != nullptr) {
            ASSERT_NE(FlowErrorText(c.code), nullptr) << c.name;
            EXPECT_EQ(std::strncmp(FlowErrorText(c.code), c.text, std::strlen(c.text)), 0) << c.name;
        }
    }
}

// Stops after `limit` polls with the answer 7.
struct PollCounter {
    int calls = 0;
    int limit = 0;
};

// With limit 2, calls 1 and 2 answer 0 and call 3 answers 7.
int32_t CountPolls(void* context)
{
    auto* counter = static_cast<PollCounter*>(context);
    return ++counter->calls > counter->limit ? 7 : 0;
}

TEST(FlowCore, APollStopsBetweenPairsAndItsAnswerIsReturned)
{
    const std::vector<cv::Mat> frames = MakeFrames();
    const std::vector<uint8_t> block = Block(frames, WIDTH, int64_t{WIDTH} * HEIGHT);
    const int64_t layer = int64_t{WIDTH} * HEIGHT;
    std::vector<float> x(static_cast<size_t>(layer * (FRAMES - 1)), NAN), y(x.size(), NAN);
    FlowSetting entries[FARNEBACK_SETTING_COUNT];
    const FlowSettings settings = MakeFarnebackSettings(FarnebackValues{}, entries);
    PollCounter counter{0, 2};
    const FlowPoll poll{CountPolls, &counter};
    FlowWorkFailure failure;
    const FlowFrameBlock in{block.data(), WIDTH, HEIGHT, FRAMES, WIDTH, layer};
    // The poll's nonzero answer is returned as the result in place of 0.
    EXPECT_EQ(ComputeFlow(in, settings, {true, 1, 1}, 1, &poll, x.data(), y.data(), &failure), 7);
    // Polled before each pair: pairs 0 and 1 run, and the poll before pair 2 stops the work.
    EXPECT_EQ(counter.calls, 3);
    // Element 2 * layer - 1 is the last of pair 1; element 2 * layer is the first of pair 2, which
    // must still be NaN.
    EXPECT_FALSE(std::isnan(x[static_cast<size_t>(2 * layer - 1)]))
        << "the two pairs before the stop are whole";
    EXPECT_TRUE(std::isnan(x[static_cast<size_t>(2 * layer)])) << "the third pair was computed";

    // A limit of 1000 never stops, so the run with two threads finishes with 0.
    counter = PollCounter{0, 1000};
    EXPECT_EQ(ComputeFlow(in, settings, {true, 1, 1}, 2, &poll, x.data(), y.data(), &failure), 0);
}

// Pair 2 fails as OpenCV fails; every other pair succeeds.
void FailAtPairTwo(const FlowPairs&, FlowWorker*, int64_t pair)
{
    if (pair == 2) throw std::runtime_error("OpenCV said no");
}

TEST(FlowCore, AFailedPairComesBackAsACodeWithItsNumberAndText)
{
    FlowSetting entries[DIS_SETTING_COUNT];
    const FlowSettings settings = MakeDISSettings(1, entries);
    // frames, x and y can be null because FailAtPairTwo never touches them; nine pairs give
    // several workers pairs on both sides of the failure.
    const FlowPairs pairs = {.settings = &settings,
                             .frames = nullptr,
                             .size0 = 1,
                             .size1 = 1,
                             .pairCount = 9,
                             .pixels = true,
                             .step0 = 1,
                             .step1 = 1,
                             .x = nullptr,
                             .y = nullptr,
                             .computePair = FailAtPairTwo};
    // With one worker and with four, the failure keeps the pair number 2 and the exception's text.
    for (int32_t workers : {1, 4}) {
        FlowWorkFailure failure;
        EXPECT_EQ(ComputeFlowPairs(pairs, workers, nullptr, &failure), FLOW_ERR_OPENCV) << workers;
        EXPECT_EQ(failure.pair, 2) << workers;
        EXPECT_STREQ(failure.text, "OpenCV said no") << workers;
    }
}

// OpenCV refuses DIS frames this small only inside calc: the pair comes back as a failure.
TEST(FlowCore, AFailedDISPairIsReportedWithItsNumber)
{
    // Three flat 4 x 4 frames of value 9, giving two pairs; x and y hold two 16-element layers.
    std::vector<uint8_t> frames(4 * 4 * 3, 9);
    std::vector<float> x(4 * 4 * 2), y(x.size());
    FlowSetting entries[DIS_SETTING_COUNT];
    const FlowSettings settings = MakeDISSettings(2, entries);
    const FlowPairs pairs = {.settings = &settings,
                             .frames = frames.data(),
                             .size0 = 4,
                             .size1 = 4,
                             .pairCount = 2,
                             .pixels = true,
                             .step0 = 1,
                             .step1 = 1,
                             .x = x.data(),
                             .y = y.data(),
                             .computePair = FlowPairProcFor(FLOW_DIS)};
    // FlowPairProcFor(FLOW_DIS) runs the real DIS computation, bypassing ComputeFlow's own size
    // check.
    FlowWorkFailure failure;
    EXPECT_EQ(ComputeFlowPairs(pairs, 1, nullptr, &failure), FLOW_ERR_OPENCV);
    // Pair numbers start at 0, so the first pair's failure is reported as 0.
    EXPECT_EQ(failure.pair, 0);
    EXPECT_NE(std::strstr(failure.text, "OpenCV"), nullptr) << failure.text;
}

}  // namespace
