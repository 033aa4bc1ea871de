// Tests of the displacement summaries.
#include "cli/fields/flow_statistics.h"

#include <cmath>
#include <limits>

#include "cli/cli_errors.h"
#include "cli_test_support.h"

namespace {

const float NOT_A_NUMBER = std::numeric_limits<float>::quiet_NaN();

// The two finite vectors are (3, 4) and (-1, 0): means (1, 2), lengths 5 and 1, so the mean length
// is 3 and the maximum 5; a NaN in x or an infinity in y drops its whole vector.
TEST(FlowStatisticsTest, MeansAndMaximumLeaveOutNonFiniteVectors)
{
    const std::vector<float> x = {3.0f, -1.0f, NOT_A_NUMBER, 0.0f};
    const std::vector<float> y = {4.0f, 0.0f, 1.0f, std::numeric_limits<float>::infinity()};
    DisplacementStats stats;
    std::string message;
    ASSERT_EQ(ComputeDisplacementStats(x.data(), y.data(), 4, &stats, &message), CLI_OK);
    EXPECT_EQ(stats.finiteCount, 2);
    EXPECT_DOUBLE_EQ(stats.meanX, 1.0);
    EXPECT_DOUBLE_EQ(stats.meanY, 2.0);
    EXPECT_DOUBLE_EQ(stats.meanMagnitude, 3.0);
    EXPECT_DOUBLE_EQ(stats.maxMagnitude, 5.0);
    // An empty field with null pointers is accepted and counts nothing; only a negative count is
    // refused.
    ASSERT_EQ(ComputeDisplacementStats(nullptr, nullptr, 0, &stats, &message), CLI_OK);
    EXPECT_EQ(stats.finiteCount, 0);
    EXPECT_EQ(ComputeDisplacementStats(x.data(), y.data(), -1, &stats, &message), CLI_ERR_ARGUMENT);
}

TEST(FlowStatisticsTest, EndpointErrorSkipsTheMargin)
{
    // 5 x 4 field, true flow (1, 0); the border is badly wrong, the inside off by (0, 0.5) and one 3-4-5
    // outlier.
    constexpr int width = 5;
    constexpr int height = 4;
    // Every pixel starts at (9, 9), far from the true (1, 0), so any border pixel counted by
    // mistake would swamp the mean.
    std::vector<float> x(width * height, 9.0f), y(width * height, 9.0f);
    const std::vector<float> trueX(width * height, 1.0f), trueY(width * height, 0.0f);
    // A margin of 1 leaves rows 1 to 2 and columns 1 to 3: six pixels, each 0.5 off in y.
    for (int row = 1; row < 3; ++row) {
        for (int column = 1; column < 4; ++column) {
            x[row * width + column] = 1.0f;
            y[row * width + column] = 0.5f;
        }
    }
    // This pixel is off by (3, 4) from the true flow, so its error is 5 and it sets the maximum.
    x[1 * width + 2] = 4.0f;
    y[1 * width + 2] = 4.0f;
    EndpointErrorStats stats;
    std::string message;
    ASSERT_EQ(ComputeEndpointError(x.data(), y.data(), trueX.data(), trueY.data(), width, height, 1, &stats,
                                   &message),
              CLI_OK);
    EXPECT_EQ(stats.count, 6);
    EXPECT_DOUBLE_EQ(stats.meanError, (5 * 0.5 + 5.0) / 6);
    EXPECT_DOUBLE_EQ(stats.maxError, 5.0);
    // With no margin all 5 x 4 = 20 pixels count, the border included.
    ASSERT_EQ(ComputeEndpointError(x.data(), y.data(), trueX.data(), trueY.data(), width, height, 0, &stats,
                                   &message),
              CLI_OK);
    EXPECT_EQ(stats.count, 20);
    EXPECT_EQ(ComputeEndpointError(x.data(), y.data(), trueX.data(), trueY.data(), width, height, 2, &stats,
                                   &message),
              CLI_ERR_ARGUMENT);  // a 4-row frame has nothing inside a 2-pixel border
    EXPECT_EQ(ComputeEndpointError(x.data(), y.data(), trueX.data(), trueY.data(), width, height, -1, &stats,
                                   &message),
              CLI_ERR_ARGUMENT);
}

}  // namespace
