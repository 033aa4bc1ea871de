// The driver's store pass against OpenCV's own split and convertTo, bit for bit, on the values
// that tell rounding roads apart: zeros of both signs, subnormals whose scaled product underflows,
// infinities and NaNs, on both roads OpenCV's convertTo can take on one processor.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <limits>
#include <opencv2/core.hpp>
#include <vector>

#include "flow/flow_driver.h"

namespace {

// Values that a multiply-then-add and a fused multiply-add round differently, and their neighbours.
std::vector<float> SpecialValues()
{
    using Limits = std::numeric_limits<float>;
    const float tiny = Limits::denorm_min();
    std::vector<float> values = {0.0f,
                                 tiny,
                                 2 * tiny,
                                 3 * tiny,
                                 FLT_MIN / 3,
                                 FLT_MIN,
                                 1e-30f,
                                 0.75f,
                                 1.0f,
                                 1.5f,
                                 1234.5f,
                                 FLT_MAX,
                                 Limits::infinity(),
                                 Limits::quiet_NaN(),
                                 Limits::signaling_NaN()};
    const size_t count = values.size();
    for (size_t i = 0; i < count; ++i) values.push_back(-values[i]);
    return values;
}

// The field split and scaled the plain OpenCV way, as the driver's reference road.
void SplitAndScale(const std::vector<float>& field, double step0, double step1, bool pixels,
                   std::vector<float>* x, std::vector<float>* y)
{
    const int count = static_cast<int>(field.size() / 2);
    cv::Mat flow(1, count, CV_32FC2, const_cast<float*>(field.data()));
    cv::Mat planes[2];
    cv::split(flow, planes);
    if (!pixels) {
        planes[0].convertTo(planes[0], planes[0].type(), step0, 0);
        planes[1].convertTo(planes[1], planes[1].type(), step1, 0);
    }
    x->assign(planes[0].begin<float>(), planes[0].end<float>());
    y->assign(planes[1].begin<float>(), planes[1].end<float>());
}

// The index of the first element whose bits differ, or -1.
long FirstDifference(const float* a, const std::vector<float>& b)
{
    for (size_t i = 0; i < b.size(); ++i)
        // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison): comparing bits, not values, on purpose
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0) return static_cast<long>(i);
    return -1;
}

TEST(FlowDriverStore, MatchesSplitAndConvertToOnEitherOpenCVRoad)
{
    // 517 pairs: a scalar head where the outputs are misaligned, the vector body and a tail; the
    // components run through the special values in different phases.
    const std::vector<float> values = SpecialValues();
    const size_t count = 517;
    std::vector<float> field(2 * count);
    for (size_t i = 0; i < count; ++i) {
        field[2 * i] = values[i % values.size()];
        field[2 * i + 1] = values[(i * 7 + 3) % values.size()];
    }
    struct Case {
        double step0, step1;
        bool pixels;
    };
    const Case cases[] = {
        {0.5, 2.0, false},     {-0.5, 0.25, false}, {1.0, -1.5, false}, {0.0, 3.0, false},
        {1e-30, -1e-7, false}, {0.5, 2.0, true},    {1.0, 1.0, false},
    };
    for (bool optimized : {true, false}) {
        // Off, OpenCV's convertTo multiplies and adds apart; on, it fuses them where AVX2 is available.
        cv::setUseOptimized(optimized);
        for (const Case& c : cases) {
            for (size_t misalign : {0u, 1u}) {
                SCOPED_TRACE(::testing::Message()
                             << "optimized " << optimized << " steps " << c.step0 << ", " << c.step1
                             << " pixels " << c.pixels << " misalign " << misalign);
                std::vector<float> refX, refY;
                SplitAndScale(field, c.step0, c.step1, c.pixels, &refX, &refY);
                std::vector<float> x(count + 4), y(count + 4);
                StoreFlowComponents(field.data(), static_cast<int64_t>(count), c.step0, c.step1, c.pixels,
                                    x.data() + misalign, y.data() + misalign);
                EXPECT_EQ(FirstDifference(x.data() + misalign, refX), -1);
                EXPECT_EQ(FirstDifference(y.data() + misalign, refY), -1);
            }
        }
    }
    cv::setUseOptimized(true);
}

}  // namespace
