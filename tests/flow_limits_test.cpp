// Tests of the flow-settings limits: tables of settings and frame sizes with the code each
// must give, OpenCV run on the accepted boundaries, and the error texts behind the codes.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include "bridge/error_codes.h"
#include "flow/core/flow_errors.h"
#include "flow/core/flow_limits.h"
#include "flow/core/flow_settings.h"
#include "host/module_resources.h"

namespace {

// Non-finite inputs, used to check that each rule refuses or accepts NaN and ±infinity explicitly.
constexpr double NOT_A_NUMBER = std::numeric_limits<double>::quiet_NaN();
constexpr double INFINITE = std::numeric_limits<double>::infinity();

// The seven calcOpticalFlowFarneback arguments in call order; pyrScale and polySigma go in as real
// settings and the rest as integer settings.
struct FarnebackValues {
    double pyrScale;
    int32_t levels;
    int32_t winsize;
    int32_t iterations;
    int32_t polyN;
    double polySigma;
    int32_t flags;
};

// A settings record with its entries, as the execute functions build it.
struct SettingsRecord {
    // FillFarneback and FillDIS point settings.entries at this array, so a record is filled and
    // validated where it lives.
    FlowSetting entries[FARNEBACK_SETTING_COUNT] = {};
    FlowSettings settings = {};
};

FlowSetting IntSetting(int32_t value)
{
    // Value-initialising zeroes the whole union before one member is set; kind tells the validator
    // which member to read, and a mismatched kind is refused.
    FlowSetting s{};
    s.kind = SETTING_INT;
    s.value.intValue = value;
    return s;
}

FlowSetting RealSetting(double value)
{
    FlowSetting s{};
    s.kind = SETTING_REAL;
    s.value.realValue = value;
    return s;
}

// Each value is stored at its index constant, so the array order follows those constants rather
// than the statement order. Then count, entries and method are set to form a complete Farnebäck
// record.
void FillFarneback(SettingsRecord* r, const FarnebackValues& v)
{
    r->entries[FARNEBACK_PYR_SCALE] = RealSetting(v.pyrScale);
    r->entries[FARNEBACK_LEVELS] = IntSetting(v.levels);
    r->entries[FARNEBACK_WINSIZE] = IntSetting(v.winsize);
    r->entries[FARNEBACK_ITERATIONS] = IntSetting(v.iterations);
    r->entries[FARNEBACK_POLY_N] = IntSetting(v.polyN);
    r->entries[FARNEBACK_POLY_SIGMA] = RealSetting(v.polySigma);
    r->entries[FARNEBACK_FLAGS] = IntSetting(v.flags);
    r->settings = FlowSettings{FARNEBACK_SETTING_COUNT, r->entries, FLOW_FARNEBACK};
}

// Only the preset entry is written; the count DIS_SETTING_COUNT tells the validator how many
// entries to read.
void FillDIS(SettingsRecord* r, int32_t preset)
{
    r->entries[DIS_PRESET] = IntSetting(preset);
    r->settings = FlowSettings{DIS_SETTING_COUNT, r->entries, FLOW_DIS};
}

// Returns 0 when the settings and frame size are accepted, otherwise the first error code the
// validator finds.
int32_t ValidateFarneback(const FarnebackValues& v, int64_t size0, int64_t size1)
{
    SettingsRecord r;
    FillFarneback(&r, v);
    return ValidateFlowSettings(&r.settings, size0, size1);
}

int32_t ValidateDIS(int32_t preset, int64_t size0, int64_t size1)
{
    SettingsRecord r;
    FillDIS(&r, preset);
    return ValidateFlowSettings(&r.settings, size0, size1);
}

// Two noise frames of size0 columns × size1 rows, as the driver wraps them.
void MakeFrames(int64_t size0, int64_t size1, cv::Mat* previous, cv::Mat* next)
{
    // The seed depends on the size, so each size gets its own repeatable noise; for 64 × 48 it is
    // 64 × 7919 + 48 = 506864. cv::Mat takes rows first, hence size1 before size0, and the
    // exclusive upper bound 256 covers every byte value.
    cv::RNG rng(static_cast<uint64_t>(size0 * 7919 + size1));
    previous->create(static_cast<int>(size1), static_cast<int>(size0), CV_8UC1);
    next->create(static_cast<int>(size1), static_cast<int>(size0), CV_8UC1);
    rng.fill(*previous, cv::RNG::UNIFORM, 0, 256);
    rng.fill(*next, cv::RNG::UNIFORM, 0, 256);
}

cv::Mat RunFarneback(const FarnebackValues& v, int64_t size0, int64_t size1)
{
    cv::Mat previous, next;
    MakeFrames(size0, size1, &previous, &next);
    cv::Mat flow(previous.rows, previous.cols, CV_32FC2);
    // Any cv::Exception propagates, so callers can use EXPECT_THROW or EXPECT_NO_THROW; the flow
    // is returned so that runs with different level counts can be compared.
    cv::calcOpticalFlowFarneback(previous, next, flow, v.pyrScale, v.levels, v.winsize, v.iterations, v.polyN,
                                 v.polySigma, v.flags);
    return flow;
}

// Runs DIS with a fresh object over two pairs, as the driver reuses one object for a stack.
void RunDIS(int32_t preset, int64_t size0, int64_t size1)
{
    cv::Mat previous, next, flow;
    MakeFrames(size0, size1, &previous, &next);
    cv::Ptr<cv::DISOpticalFlow> dis = cv::DISOpticalFlow::create(preset);
    // The second call feeds the same frames in reverse order to the same object, so each accepted
    // size is also checked on a reused object.
    dis->calc(previous, next, flow);
    dis->calc(next, previous, flow);
    dis->collectGarbage();
}

// ---- Farnebäck ----

constexpr FarnebackValues DEFAULTS{0.5, 3, 15, 3, 5, 1.2, 0};

// v is taken by value, so DEFAULTS is never changed; the lambda edits the copy, which then becomes
// one table entry.
FarnebackValues With(FarnebackValues v, const std::function<void(FarnebackValues&)>& change)
{
    change(v);
    return v;
}

// expected is 0 for accepted settings, otherwise the flow error code.
struct FarnebackCase {
    const char* what;
    FarnebackValues values;
    int64_t size0;
    int64_t size1;
    int32_t expected;
    bool runOpenCV;  // accepted and cheap enough to hand to OpenCV here
};

// A level counts while the smaller side times pyrScale to the level's power is still at least 32,
// as LevelCountMatchesOpenCV pins down. For example, at 0.5 on 640 × 480, 480 × 0.125 = 60 but 480
// × 0.0625 = 30, so INT32_MAX levels collapse to 3.
const FarnebackCase FARNEBACK_CASES[] = {
    {"defaults", DEFAULTS, 64, 48, 0, true},
    {"1x1 frame", DEFAULTS, 1, 1, FLOW_ERR_FARNEBACK_FRAME_SMALL, false},
    {"1x100 frame", DEFAULTS, 1, 100, FLOW_ERR_FARNEBACK_FRAME_SMALL, false},
    {"100x1 frame", DEFAULTS, 100, 1, FLOW_ERR_FARNEBACK_FRAME_SMALL, false},
    {"100x15 frame", DEFAULTS, 100, 15, FLOW_ERR_FARNEBACK_FRAME_SMALL, false},
    {"15x100 frame", DEFAULTS, 15, 100, FLOW_ERR_FARNEBACK_FRAME_SMALL, false},
    {"16x16 frame", DEFAULTS, 16, 16, 0, true},
    // pyr_scale: OpenCV asserts < 1; zero and below only switch the pyramid off.
    {"pyr_scale just below 1", With(DEFAULTS, [](auto& v) { v.pyrScale = 0.999999; }), 64, 48, 0, true},
    {"pyr_scale 0", With(DEFAULTS, [](auto& v) { v.pyrScale = 0; }), 64, 48, 0, true},
    {"pyr_scale -inf", With(DEFAULTS, [](auto& v) { v.pyrScale = -INFINITE; }), 64, 48, 0, true},
    {"pyr_scale 1", With(DEFAULTS, [](auto& v) { v.pyrScale = 1; }), 64, 48, FLOW_ERR_PYR_SCALE, false},
    {"pyr_scale 2", With(DEFAULTS, [](auto& v) { v.pyrScale = 2; }), 64, 48, FLOW_ERR_PYR_SCALE, false},
    {"pyr_scale inf", With(DEFAULTS, [](auto& v) { v.pyrScale = INFINITE; }), 64, 48, FLOW_ERR_PYR_SCALE,
     false},
    {"pyr_scale NaN", With(DEFAULTS, [](auto& v) { v.pyrScale = NOT_A_NUMBER; }), 64, 48, FLOW_ERR_PYR_SCALE,
     false},
    // levels: any count is fine while the pyramid stops early on its own.
    {"levels INT32_MIN", With(DEFAULTS, [](auto& v) { v.levels = INT32_MIN; }), 64, 48, 0, true},
    {"levels INT32_MAX at 0.5", With(DEFAULTS, [](auto& v) { v.levels = INT32_MAX; }), 640, 480, 0, true},
    {"692 levels of 0.999 on 64x64",
     With(DEFAULTS,
          [](auto& v) {
              // 64 × 0.999^692 ≈ 32.03, while level 693 would be ≈ 31.99, so the pyramid stops at
              // 692 whatever is asked. The case is accepted but too slow to run.
              v.pyrScale = 0.999;
              v.levels = INT32_MAX;
          }),
     64, 64, 0, false},
    {"exactly 1000 levels",
     With(DEFAULTS,
          [](auto& v) {
              // Level 1000 on 100 × 100 is still 100 × 0.999^1000 ≈ 36.8 pixels, so all 1000 asked
              // levels count and the case reaches the level limit exactly.
              v.pyrScale = 0.999;
              v.levels = 1000;
          }),
     100, 100, 0, false},
    {"1001 levels",
     With(DEFAULTS,
          [](auto& v) {
              // Level 1001 would still be ≈ 36.7 pixels, so the count reaches 1001 and the level
              // rule refuses it.
              v.pyrScale = 0.999;
              v.levels = 1001;
          }),
     100, 100, FLOW_ERR_LEVELS, false},
    {"pyr_scale near 1, levels INT32_MAX",
     With(DEFAULTS,
          [](auto& v) {
              // 48 × (1 − 1e−12)^n stays above 32 for about 4 × 10^11 levels, so the asked count
              // is never cut short by the frame and the level rule refuses it.
              v.pyrScale = 1 - 1e-12;
              v.levels = INT32_MAX;
          }),
     64, 48, FLOW_ERR_LEVELS, false},
    // winsize: negatives overrun OpenCV's buffers, 0 divides by zero, huge ones never end.
    {"winsize 1", With(DEFAULTS, [](auto& v) { v.winsize = 1; }), 64, 48, 0, true},
    {"winsize 10000 box", With(DEFAULTS, [](auto& v) { v.winsize = 10000; }), 16, 16, 0, true},
    {"winsize 10000 Gaussian",
     With(DEFAULTS,
          [](auto& v) {
              // Same width as the box case but with the Gaussian window; on 16 × 16 frames the
              // window is far wider than the frame.
              v.winsize = 10000;
              v.flags = 256;
          }),
     16, 16, 0, true},
    {"winsize 0", With(DEFAULTS, [](auto& v) { v.winsize = 0; }), 64, 48, FLOW_ERR_WINSIZE, false},
    {"winsize -1", With(DEFAULTS, [](auto& v) { v.winsize = -1; }), 64, 48, FLOW_ERR_WINSIZE, false},
    {"winsize -2", With(DEFAULTS, [](auto& v) { v.winsize = -2; }), 64, 48, FLOW_ERR_WINSIZE, false},
    {"winsize INT32_MIN", With(DEFAULTS, [](auto& v) { v.winsize = INT32_MIN; }), 64, 48, FLOW_ERR_WINSIZE,
     false},
    {"winsize 10001", With(DEFAULTS, [](auto& v) { v.winsize = 10001; }), 64, 48, FLOW_ERR_WINSIZE, false},
    {"winsize 1e9", With(DEFAULTS, [](auto& v) { v.winsize = 1000000000; }), 64, 48, FLOW_ERR_WINSIZE, false},
    // iterations: zero and below leave the flow at zero; more than 1000 only costs time.
    {"iterations INT32_MIN", With(DEFAULTS, [](auto& v) { v.iterations = INT32_MIN; }), 64, 48,
     FLOW_ERR_NO_ITERATIONS, false},
    {"iterations -5", With(DEFAULTS, [](auto& v) { v.iterations = -5; }), 64, 48, FLOW_ERR_NO_ITERATIONS,
     false},
    {"iterations 0", With(DEFAULTS, [](auto& v) { v.iterations = 0; }), 64, 48, FLOW_ERR_NO_ITERATIONS,
     false},
    {"iterations 1", With(DEFAULTS, [](auto& v) { v.iterations = 1; }), 64, 48, 0, true},
    {"iterations 1000", With(DEFAULTS, [](auto& v) { v.iterations = 1000; }), 16, 16, 0, true},
    {"iterations 1001", With(DEFAULTS, [](auto& v) { v.iterations = 1001; }), 64, 48, FLOW_ERR_ITERATIONS,
     false},
    {"iterations INT32_MAX", With(DEFAULTS, [](auto& v) { v.iterations = INT32_MAX; }), 64, 48,
     FLOW_ERR_ITERATIONS, false},
    // poly_n: negatives give OpenCV negative buffer sizes, 0 no flow; wider than the frame is fine.
    {"poly_n 0", With(DEFAULTS, [](auto& v) { v.polyN = 0; }), 64, 48, FLOW_ERR_NO_POLY_N, false},
    {"poly_n 1", With(DEFAULTS, [](auto& v) { v.polyN = 1; }), 64, 48, 0, true},
    {"poly_n 1000 on 3x2", With(DEFAULTS, [](auto& v) { v.polyN = 1000; }), 3, 2,
     FLOW_ERR_FARNEBACK_FRAME_SMALL, false},
    {"poly_n 1000", With(DEFAULTS, [](auto& v) { v.polyN = 1000; }), 16, 16, 0, true},
    {"poly_n -1", With(DEFAULTS, [](auto& v) { v.polyN = -1; }), 64, 48, FLOW_ERR_POLY_N, false},
    {"poly_n INT32_MIN", With(DEFAULTS, [](auto& v) { v.polyN = INT32_MIN; }), 64, 48, FLOW_ERR_POLY_N,
     false},
    {"poly_n 1001", With(DEFAULTS, [](auto& v) { v.polyN = 1001; }), 64, 48, FLOW_ERR_POLY_N, false},
    // poly_sigma: OpenCV takes 0.3 poly_n for values below FLT_EPSILON, carries NaN through, and
    // fits nothing with positive values below about 0.164.
    {"poly_sigma NaN", With(DEFAULTS, [](auto& v) { v.polySigma = NOT_A_NUMBER; }), 64, 48,
     FLOW_ERR_POLY_SIGMA, false},
    {"poly_sigma 0.1", With(DEFAULTS, [](auto& v) { v.polySigma = 0.1; }), 64, 48, FLOW_ERR_POLY_SIGMA,
     false},
    {"poly_sigma 0.16", With(DEFAULTS, [](auto& v) { v.polySigma = 0.16; }), 64, 48, FLOW_ERR_POLY_SIGMA,
     false},
    {"poly_sigma FLT_EPSILON", With(DEFAULTS, [](auto& v) { v.polySigma = FLT_EPSILON; }), 64, 48,
     FLOW_ERR_POLY_SIGMA, false},
    {"poly_sigma 0.17", With(DEFAULTS, [](auto& v) { v.polySigma = 0.17; }), 64, 48, 0, true},
    {"poly_sigma 0 with poly_n 1",
     With(DEFAULTS,
          [](auto& v) {
              // This sigma lies below FLT_EPSILON, so OpenCV substitutes 0.3 × poly_n = 0.3, which
              // is above the refused 0.16. The case is accepted and runs, unlike FLT_EPSILON
              // itself, which is kept as given.
              v.polySigma = 0.0;
              v.polyN = 1;
          }),
     64, 48, 0, true},
    {"poly_sigma -1", With(DEFAULTS, [](auto& v) { v.polySigma = -1.0; }), 64, 48, 0, true},
    {"poly_sigma -inf", With(DEFAULTS, [](auto& v) { v.polySigma = -INFINITE; }), 64, 48, 0, true},
    {"poly_sigma inf", With(DEFAULTS, [](auto& v) { v.polySigma = INFINITE; }), 64, 48, 0, true},
    // flags: only the Gaussian window; bit 4 would read the flow matrix's unset content.
    {"Gaussian window", With(DEFAULTS, [](auto& v) { v.flags = FARNEBACK_GAUSSIAN_FLAG; }), 64, 48, 0, true},
    {"initial-flow flag", With(DEFAULTS, [](auto& v) { v.flags = 4; }), 64, 48, FLOW_ERR_SETTINGS, false},
    {"flags -1", With(DEFAULTS, [](auto& v) { v.flags = -1; }), 64, 48, FLOW_ERR_SETTINGS, false},
    // Frame sizes.
    {"widest frame", DEFAULTS, FLOW_MAX_FRAME_SIDE, 16, 0, false},
    {"largest pixel count", DEFAULTS, FLOW_MAX_FRAME_SIDE, FLOW_MAX_FRAME_PIXELS / FLOW_MAX_FRAME_SIDE, 0,
     false},
    {"frame too wide", DEFAULTS, FLOW_MAX_FRAME_SIDE + 1, 1, FLOW_ERR_FRAME_SIZE, false},
    {"frame too high", DEFAULTS, 1, FLOW_MAX_FRAME_SIDE + 1, FLOW_ERR_FRAME_SIZE, false},
    {"too many pixels", DEFAULTS, FLOW_MAX_FRAME_SIDE, FLOW_MAX_FRAME_PIXELS / FLOW_MAX_FRAME_SIDE + 1,
     FLOW_ERR_FRAME_SIZE, false},
    {"no columns", DEFAULTS, 0, 5, FLOW_ERR_FRAME_SIZE, false},
    {"negative rows", DEFAULTS, 5, -1, FLOW_ERR_FRAME_SIZE, false},
    {"INT64_MAX side", DEFAULTS, INT64_MAX, INT64_MAX, FLOW_ERR_FRAME_SIZE, false},
};

TEST(FlowLimits, FarnebackTable)
{
    // EXPECT rather than ASSERT, so every wrong row is reported with its name, not just the first.
    for (const FarnebackCase& c : FARNEBACK_CASES)
        EXPECT_EQ(ValidateFarneback(c.values, c.size0, c.size1), c.expected) << c.what;
}

TEST(FlowLimits, OpenCVRunsTheAcceptedFarnebackBoundaries)
{
    for (const FarnebackCase& c : FARNEBACK_CASES) {
        if (!c.runOpenCV) continue;
        // Keeps the table consistent: a row marked runOpenCV must be accepted, and a mismatch
        // stops the test.
        ASSERT_EQ(c.expected, 0) << c.what;
        EXPECT_NO_THROW(RunFarneback(c.values, c.size0, c.size1)) << c.what;
    }
}

TEST(FlowLimits, OpenCVRejectsWhatTheLimitsCallAnError)
{
    // The rules that merely anticipate OpenCV's own refusal must match it.
    for (double pyrScale : {1.0, 2.0, NOT_A_NUMBER}) {
        // Each refused pyrScale must also make OpenCV throw on a 32 × 32 pair, so the rule never
        // refuses what OpenCV would run.
        const FarnebackValues v = With(DEFAULTS, [&](auto& x) { x.pyrScale = pyrScale; });
        EXPECT_EQ(ValidateFarneback(v, 32, 32), FLOW_ERR_PYR_SCALE);
        EXPECT_THROW(RunFarneback(v, 32, 32), cv::Exception) << pyrScale;
    }
}

// The rules for settings that give no flow match OpenCV: on a texture moving one pixel, each refused
// value gives NaN or zero everywhere, and the value just inside each rule gives a finite, nonzero flow.
TEST(FlowLimits, NoFlowRulesMatchOpenCV)
{
    // previous is columns 1–64 of the texture and next is columns 0–63, so the content moves one
    // pixel to the right between two 64 × 48 frames. The blur gives the polynomial fit a smooth
    // surface to work on.
    cv::Mat noise(48, 72, CV_8U);
    cv::RNG(3).fill(noise, cv::RNG::UNIFORM, 0, 256);
    cv::Mat smooth;
    cv::GaussianBlur(noise, smooth, cv::Size(0, 0), 2.0);
    const cv::Mat previous = smooth(cv::Rect(1, 0, 64, 48)).clone(),
                  next = smooth(cv::Rect(0, 0, 64, 48)).clone();
    auto flowIsUseful = [&](const FarnebackValues& v) {
        cv::Mat flow(48, 64, CV_32FC2);
        cv::calcOpticalFlowFarneback(previous, next, flow, v.pyrScale, v.levels, v.winsize, v.iterations,
                                     v.polyN, v.polySigma, v.flags);
        // checkRange is false on any NaN or infinity, and the infinity norm above 0.1 asks for at
        // least one vector of real length. All-zero or NaN output therefore counts as no flow.
        return cv::checkRange(flow) && cv::norm(flow, cv::NORM_INF) > 0.1;
    };
    for (const FarnebackCase& c : FARNEBACK_CASES) {
        // Only the three codes whose rules claim that OpenCV would give no flow are checked
        // against OpenCV's output.
        const bool noFlowRule = c.expected == FLOW_ERR_NO_ITERATIONS || c.expected == FLOW_ERR_NO_POLY_N ||
                                c.expected == FLOW_ERR_POLY_SIGMA;
        // Accepted rows on the default 64 × 48 frame that are marked to run are the values just
        // inside each rule, and each must produce flow.
        const bool justInside = c.expected == 0 && c.runOpenCV && c.size0 == 64 && c.size1 == 48;
        if (noFlowRule) {
            EXPECT_FALSE(flowIsUseful(c.values)) << c.what;
        }
        if (justInside) {
            EXPECT_TRUE(flowIsUseful(c.values)) << c.what;
        }
    }
}

// The smallest Farnebäck side matches OpenCV: on a texture moving one pixel along the thin side or
// across it, 5 rows or columns give no flow at all, and the smallest side allowed gives the motion.
TEST(FlowLimits, SmallestFarnebackSideMatchesOpenCV)
{
    cv::Mat noise(96, 96, CV_8U);
    cv::RNG(5).fill(noise, cv::RNG::UNIFORM, 0, 256);
    cv::Mat smooth;
    cv::GaussianBlur(noise, smooth, cv::Size(0, 0), 2.0);
    // Mean flow along the motion, for frames of `side` rows (or columns) and 80 the other way.
    auto meanFlow = [&](int side, bool thinRows, bool alongX) {
        // cv::Size is width then height: thinRows gives frames side rows high and 80 wide,
        // otherwise side wide and 80 high.
        const cv::Size size = thinRows ? cv::Size(80, side) : cv::Size(side, 80);
        const cv::Point shift = alongX ? cv::Point(1, 0) : cv::Point(0, 1);
        // Cropping previous at the one-pixel offset makes the content move by +1 along the chosen
        // axis, so a working flow has a mean near 1 in that component.
        const cv::Mat previous = smooth(cv::Rect(shift, size)).clone(),
                      next = smooth(cv::Rect({0, 0}, size)).clone();
        cv::Mat flow, planes[2];
        cv::calcOpticalFlowFarneback(previous, next, flow, 0.5, 3, 15, 3, 5, 1.2, 0);
        cv::split(flow, planes);
        return cv::mean(planes[alongX ? 0 : 1])[0];
    };
    for (bool thinRows : {true, false}) {
        for (bool alongX : {true, false}) {
            // Five rows or columns stay within 0.02 of zero, while FLOW_FARNEBACK_MIN_SIDE must
            // recover the one-pixel motion within 0.15, for both orientations and both motion
            // directions.
            EXPECT_LT(std::fabs(meanFlow(5, thinRows, alongX)), 0.02) << thinRows << alongX;
            EXPECT_NEAR(meanFlow(FLOW_FARNEBACK_MIN_SIDE, thinRows, alongX), 1.0, 0.15) << thinRows << alongX;
        }
    }
    // The validator draws its line at the same side length: one less is refused and the minimum on
    // both sides is accepted.
    EXPECT_EQ(ValidateFarneback(DEFAULTS, 80, FLOW_FARNEBACK_MIN_SIDE - 1), FLOW_ERR_FARNEBACK_FRAME_SMALL);
    EXPECT_EQ(ValidateFarneback(DEFAULTS, FLOW_FARNEBACK_MIN_SIDE, FLOW_FARNEBACK_MIN_SIDE), 0);
}

// The level count is OpenCV's: its result stops changing exactly where the count stops growing.
TEST(FlowLimits, LevelCountMatchesOpenCV)
{
    struct LevelCase {
        int64_t size0, size1;
        double pyrScale;
        // For example, 200 × 150 at 0.5 builds 2 levels, because 150 × 0.25 = 37.5 ≥ 32 but 150 ×
        // 0.125 = 18.75 is not; 48 × 40 at 0.8 builds 1, because 40 × 0.8 = 32 and 40 × 0.64 =
        // 25.6. A non-positive scale builds none.
        int32_t expected;  // levels OpenCV builds when asked for many
    } cases[] = {
        {64, 64, 0.5, 1},  // 64 × 0.5 = 32 is still a level
        {63, 64, 0.5, 0},  // 31.5 is not
        {64, 63, 0.5, 0}, {200, 150, 0.5, 2}, {48, 40, 0.8, 1}, {100, 100, -0.5, 0},
    };
    for (const LevelCase& c : cases) {
        const int32_t count =
            CountFarnebackLevels(c.pyrScale, 1000, c.size0, c.size1, FLOW_MAX_PYRAMID_LEVELS);
        ASSERT_EQ(count, c.expected) << c.size0 << "x" << c.size1 << " at " << c.pyrScale;
        FarnebackValues v = With(DEFAULTS, [&](auto& x) {
            x.pyrScale = c.pyrScale;
            x.levels = count;
        });
        // If count + 1 gives exactly the same flow, OpenCV built no extra level; if count − 1
        // gives different flow, the counted top level was really used.
        const cv::Mat asked = RunFarneback(v, c.size0, c.size1);
        v.levels = count + 1;
        EXPECT_EQ(cv::norm(asked, RunFarneback(v, c.size0, c.size1), cv::NORM_INF), 0.0)
            << "OpenCV built another level at " << c.size0 << "x" << c.size1;
        // With no levels there is no smaller request to compare against.
        if (count == 0) continue;
        v.levels = count - 1;
        EXPECT_GT(cv::norm(asked, RunFarneback(v, c.size0, c.size1), cv::NORM_INF), 0.0)
            << "OpenCV built fewer levels at " << c.size0 << "x" << c.size1;
    }
    // The count stops one past the limit however many levels are asked for.
    EXPECT_EQ(CountFarnebackLevels(1 - 1e-12, INT32_MAX, 1000, 1000, 10), 11);
    // 1 − 1e−12 on 1000 × 1000 would go on almost forever, so the count stops at the limit 10 plus
    // one; a negative request counts as none.
    EXPECT_EQ(CountFarnebackLevels(0.5, INT32_MIN, 1000, 1000, 10), 0);
}

// ---- DIS ----

struct DISCase {
    const char* what;
    int32_t preset;
    int64_t size0;
    int64_t size1;
    int32_t expected;
};

// Presets outside 0–2 are refused first. Frames too small for DIS get one code; frames whose
// chosen coarsest level would be under 8 rows high get another. For example, 40 × 15 halves to a
// level 7 rows high and is refused, while 40 × 16 halves to 8 rows and is accepted.
const DISCase DIS_CASES[] = {
    {"preset -1", -1, 64, 64, ERR_DIS_PRESET},
    {"preset 3", 3, 64, 64, ERR_DIS_PRESET},
    {"preset INT32_MAX", INT32_MAX, 64, 64, ERR_DIS_PRESET},
    {"1x1", 1, 1, 1, FLOW_ERR_DIS_FRAME_SMALL},
    {"11x11", 0, 11, 11, FLOW_ERR_DIS_FRAME_SMALL},
    {"7x100", 2, 7, 100, FLOW_ERR_DIS_FRAME_SMALL},
    {"100x7", 2, 100, 7, FLOW_ERR_DIS_FRAME_SMALL},
    {"12x8", 0, 12, 8, 0},
    {"8x12", 2, 8, 12, 0},
    {"8x100 (tall frames pick their level by width)", 1, 8, 100, 0},
    {"39x8: level 0", 0, 39, 8, 0},
    {"40x15: level 1 is 7 high", 0, 40, 15, FLOW_ERR_DIS_FRAME_SHAPE},
    {"40x16: level 1 is 8 high", 0, 40, 16, 0},
    {"40x12 medium", 2, 40, 12, FLOW_ERR_DIS_FRAME_SHAPE},
    {"100x8", 0, 100, 8, FLOW_ERR_DIS_FRAME_SHAPE},
    {"80x31", 1, 80, 31, FLOW_ERR_DIS_FRAME_SHAPE},
    {"80x32: level 2 is 8 high", 1, 80, 32, 0},
    {"100x30 fast", 1, 100, 30, FLOW_ERR_DIS_FRAME_SHAPE},
    {"100x30 medium keeps its own levels", 2, 100, 30, 0},
    {"4000x31", 0, 4000, 31, FLOW_ERR_DIS_FRAME_SHAPE},
    {"4000x32 keeps its own levels", 0, 4000, 32, 0},
    {"frame too wide", 0, FLOW_MAX_FRAME_SIDE + 1, 64, FLOW_ERR_FRAME_SIZE},
};

TEST(FlowLimits, DISTable)
{
    // Every row is checked and reported by name.
    for (const DISCase& c : DIS_CASES)
        EXPECT_EQ(ValidateDIS(c.preset, c.size0, c.size1), c.expected) << c.what;
}

TEST(FlowLimits, OpenCVRunsTheAcceptedDISBoundaries)
{
    for (const DISCase& c : DIS_CASES) {
        // Only accepted sizes are run, and OpenCV must not throw on any of them, including when
        // the object is reused.
        if (c.expected != 0) continue;
        EXPECT_NO_THROW(RunDIS(c.preset, c.size0, c.size1)) << c.what;
    }
}

// On small frames the size rule is exactly OpenCV's: it throws for every size refused as
// too small and runs every size accepted.
TEST(FlowLimits, DISSmallFramesAgreeWithOpenCV)
{
    // Tries every preset from 0 to 2 on every frame from 1 × 1 to 16 × 16, 768 combinations in
    // all, and compares the validator's verdict with OpenCV's.
    for (int32_t preset = 0; preset < 3; ++preset)
        for (int64_t size1 = 1; size1 <= 16; ++size1)
            for (int64_t size0 = 1; size0 <= 16; ++size0) {
                const int32_t code = ValidateDIS(preset, size0, size1);
                if (code == FLOW_ERR_DIS_FRAME_SHAPE) continue;  // OpenCV would read outside the frame
                // A size refused as too small must make OpenCV throw, and every accepted size must
                // run.
                if (code == FLOW_ERR_DIS_FRAME_SMALL)
                    EXPECT_THROW(RunDIS(preset, size0, size1), cv::Exception) << size0 << "x" << size1;
                else
                    EXPECT_NO_THROW(RunDIS(preset, size0, size1)) << size0 << "x" << size1;
            }
}

// ---- the record itself ----

TEST(FlowLimits, MalformedRecordsAreRefused)
{
    struct RecordCase {
        const char* what;
        // Each spoil function breaks one thing in an otherwise valid record.
        std::function<void(SettingsRecord&)> spoil;
    } cases[] = {
        {"no entries", [](SettingsRecord& r) { r.settings.entries = nullptr; }},
        {"six entries", [](SettingsRecord& r) { r.settings.count = 6; }},
        {"eight entries", [](SettingsRecord& r) { r.settings.count = 8; }},
        {"pyr_scale as an integer",
         [](SettingsRecord& r) { r.entries[FARNEBACK_PYR_SCALE] = IntSetting(0); }},
        {"winsize as a real", [](SettingsRecord& r) { r.entries[FARNEBACK_WINSIZE] = RealSetting(15); }},
        {"unknown method", [](SettingsRecord& r) { r.settings.method = 2; }},
        {"DIS with seven entries", [](SettingsRecord& r) { r.settings.method = FLOW_DIS; }},
    };
    // Starting from a valid Farnebäck record isolates the single defect each case adds.
    for (const RecordCase& c : cases) {
        SettingsRecord r;
        FillFarneback(&r, DEFAULTS);
        c.spoil(r);
        // Every malformed record gives the general settings code, never a method-specific one.
        EXPECT_EQ(ValidateFlowSettings(&r.settings, 64, 48), FLOW_ERR_SETTINGS) << c.what;
    }
    // A null record is refused rather than dereferenced.
    EXPECT_EQ(ValidateFlowSettings(nullptr, 64, 48), FLOW_ERR_SETTINGS);
    SettingsRecord dis;
    FillDIS(&dis, 1);
    // A valid DIS record whose only entry has the wrong kind.
    dis.entries[DIS_PRESET] = RealSetting(1);
    EXPECT_EQ(ValidateFlowSettings(&dis.settings, 64, 48), FLOW_ERR_SETTINGS) << "preset as a real";
    // The record is checked before the frame.
    EXPECT_EQ(ValidateFlowSettings(nullptr, 0, 0), FLOW_ERR_SETTINGS);
}

// ---- the texts ----

TEST(FlowLimits, EveryCodeHasItsTextInTheModule)
{
    ModuleResources resources;
    std::string error;
    // Reads the error texts from the module file named by DREVLIN_ZEK_PATH; on failure error holds
    // the reason and the test stops.
    ASSERT_EQ(ReadModuleResources(DREVLIN_ZEK_PATH, &resources, &error), 0) << error;
    auto text = [&](int32_t code) -> std::string {
        // A code below MODULE_FIRST_ERROR_CODE makes a negative difference, which wraps to a huge
        // size_t and fails the bounds check, so the lambda returns an empty text instead of
        // indexing outside the list. A code MODULE_FIRST_ERROR_CODE + 3 reads entry 3.
        const size_t index = static_cast<size_t>(code - MODULE_FIRST_ERROR_CODE);
        return index < resources.errorMessages.size() ? resources.errorMessages[index] : std::string();
    };
    // Every code from FLOW_ERR_OPENCV through FLOW_ERR_LAST inclusive must have a non-empty text
    // shorter than 255 characters and with no carriage return.
    for (int32_t code = FLOW_ERR_OPENCV; code <= FLOW_ERR_LAST; ++code) {
        const std::string t = text(code);
        EXPECT_FALSE(t.empty()) << code;
        EXPECT_LT(t.size(), 255u) << code;
        EXPECT_EQ(t.find('\r'), std::string::npos) << code;
    }
    // Each limit's text names its keyword and the number the code enforces.
    struct Named {
        int32_t code;
        const char* keyword;
        int64_t number;
    } named[] = {
        {FLOW_ERR_WINSIZE, "/W", FLOW_MAX_WINSIZE},
        {FLOW_ERR_ITERATIONS, "/N", FLOW_MAX_ITERATIONS},
        {FLOW_ERR_POLY_N, "/POLY", FLOW_MAX_POLY_N},
        {FLOW_ERR_NO_ITERATIONS, "/N", 1},
        {FLOW_ERR_NO_POLY_N, "/POLY", 1},
        {FLOW_ERR_POLY_SIGMA, "/POLY", 0},
        {FLOW_ERR_LEVELS, "/L", FLOW_MAX_PYRAMID_LEVELS},
        {FLOW_ERR_PYR_SCALE, "/PS", 1},
        {FLOW_ERR_FRAME_SIZE, "rows", FLOW_MAX_FRAME_SIDE},
        {FLOW_ERR_FRAME_SIZE, "pixels", FLOW_MAX_FRAME_PIXELS},
        {FLOW_ERR_DIS_FRAME_SMALL, "DrevlinDIS", FLOW_DIS_PATCH_SIZE},
        {FLOW_ERR_DIS_FRAME_SMALL, "DrevlinDIS", FLOW_DIS_MIN_LONG_SIDE},
        {FLOW_ERR_FARNEBACK_FRAME_SMALL, "DrevlinFarneback", FLOW_FARNEBACK_MIN_SIDE},
    };
    // to_string writes plain decimal with no separators, so each text must write its limit the
    // same way next to its keyword.
    for (const Named& n : named) {
        const std::string t = text(n.code);
        EXPECT_NE(t.find(n.keyword), std::string::npos) << t;
        EXPECT_NE(t.find(std::to_string(n.number)), std::string::npos) << t;
    }
}

}  // namespace
