// Tests of the arrow pictures: arrows point the way things move on the screen, and the scale is right.
#include "cli/pictures/flow_arrows.h"

#include <limits>

#include <opencv2/imgcodecs.hpp>

#include "cli/cli_errors.h"
#include "cli_test_support.h"

namespace {

using FlowArrowsTest = ScratchFolder;

// Arrow-coloured pixels of the tile in a rectangle (yellow: much more red and green than blue).
int ArrowPixels(const cv::Mat& tile, cv::Rect area)
{
    int count = 0;
    for (int row = area.y; row < area.y + area.height; ++row) {
        for (int column = area.x; column < area.x + area.width; ++column) {
            const cv::Vec3b colour = tile.at<cv::Vec3b>(row, column);
            if (colour[2] > 120 && colour[1] > 100 && colour[0] < 60) ++count;
        }
    }
    return count;
}

TEST(FlowArrowsRenderTest, ArrowsPointAlongTheMotionOnTheScreen)
{
    constexpr int side = 16;  // one cell, one arrow from (8, 8)
    const std::vector<uint8_t> frame(side * side, 40);
    struct Case {
        const char* what;
        float x;
        float y;
        double pixelsPerUnit;  // 1 / pixel size
        cv::Rect ahead;        // where the arrow of the cell at (8, 8) must be, relative to the tile
        cv::Rect behind;       // and where it must not be
        double unitsPerStep;
    };
    const Case cases[] = {
        {"right", 3.0f, 0.0f, 1.0, {10, 6, 6, 5}, {0, 6, 6, 5}, 1.5},
        {"left", -3.0f, 0.0f, 1.0, {0, 6, 6, 5}, {10, 6, 6, 5}, 1.5},
        {"down", 0.0f, 2.0f, 1.0, {6, 10, 5, 6}, {6, 0, 5, 6}, 1.0},
        {"up in micrometres at 0.5 per pixel", 0.0f, -1.0f, 2.0, {6, 0, 5, 6}, {6, 10, 5, 6}, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<float> x(side * side, c.x);
        const std::vector<float> y(side * side, c.y);
        ArrowPicturePair pair;
        pair.x = x.data();
        pair.y = y.data();
        pair.frame = frame.data();
        ArrowPictureOptions options;
        options.step = 16;
        options.pixelsPerUnitX = c.pixelsPerUnit;
        options.pixelsPerUnitY = c.pixelsPerUnit;
        cv::Mat picture;
        double unitsPerStep = 0.0;
        std::string message;
        ASSERT_EQ(RenderArrowPicture({pair}, side, side, options, &picture, &unitsPerStep, &message), CLI_OK)
            << message;
        // The longest arrow spans two steps: one step stands for half of it.
        EXPECT_DOUBLE_EQ(unitsPerStep, c.unitsPerStep);
        const cv::Mat tile = picture(cv::Rect(6, 6 + 22, side, side));  // below the gap and the label
        EXPECT_GT(ArrowPixels(tile, c.ahead), 5);
        EXPECT_EQ(ArrowPixels(tile, c.behind), 0);
    }
}

TEST_F(FlowArrowsTest, StillFramesAndBadArgumentsAndTheFileWritten)
{
    const std::vector<float> zero(16 * 12, 0.0f);
    const std::vector<uint8_t> frame(16 * 12, 128);
    ArrowPicturePair pair{zero.data(), zero.data(), frame.data(), 0};
    cv::Mat picture;
    double unitsPerStep = -1.0;
    std::string message;
    ASSERT_EQ(RenderArrowPicture({pair}, 16, 12, ArrowPictureOptions(), &picture, &unitsPerStep, &message),
              CLI_OK);
    EXPECT_EQ(unitsPerStep, 0.0);  // nothing moves: no scale, no arrows
    ArrowPicturePair missing{zero.data(), zero.data(), nullptr, 0};
    EXPECT_EQ(RenderArrowPicture({missing}, 16, 12, ArrowPictureOptions(), &picture, &unitsPerStep, &message),
              CLI_ERR_ARGUMENT);
    ASSERT_EQ(WriteArrowPicture(Path("arrows.png"), {pair, pair}, 16, 12, ArrowPictureOptions(), &message),
              CLI_OK);
    EXPECT_FALSE(cv::imread(Path("arrows.png")).empty());
    EXPECT_EQ(Names(), std::vector<std::string>{"arrows.png"});
}

// --picture-max fixes the scale: two fields of different motion get the same scale, and the legend's
// figures stay those of the options. (Broken by scaling from the longest arrow whatever fullLength says:
// the scales then differ, 0.5 and 1.5 units per step.)
TEST(FlowArrowsRenderTest, AFixedFullLengthGivesEveryPictureTheSameScale)
{
    constexpr int side = 16;
    const std::vector<uint8_t> frame(side * side, 40);
    for (const float motion : {1.0f, 3.0f}) {
        SCOPED_TRACE(motion);
        const std::vector<float> x(side * side, motion);
        const std::vector<float> y(side * side, 0.0f);
        ArrowPicturePair pair{x.data(), y.data(), frame.data(), 0};
        ArrowPictureOptions options;
        options.step = 16;
        cv::Mat picture;
        double unitsPerStep = 0.0;
        std::string message;
        ASSERT_EQ(RenderArrowPicture({pair}, side, side, options, &picture, &unitsPerStep, &message), CLI_OK);
        EXPECT_DOUBLE_EQ(unitsPerStep, motion / 2.0);  // free: the longest arrow spans two steps
        options.fullLength = 4.0;
        ASSERT_EQ(RenderArrowPicture({pair}, side, side, options, &picture, &unitsPerStep, &message), CLI_OK);
        EXPECT_DOUBLE_EQ(unitsPerStep, 2.0);  // fixed: 4 units span two steps, whatever moves
    }
    // A field masked everywhere (NaN) draws no arrow and has no scale of its own.
    const std::vector<float> masked(side * side, std::numeric_limits<float>::quiet_NaN());
    ArrowPicturePair pair{masked.data(), masked.data(), frame.data(), 0};
    cv::Mat picture;
    double unitsPerStep = -1.0;
    std::string message;
    ASSERT_EQ(
        RenderArrowPicture({pair}, side, side, ArrowPictureOptions(), &picture, &unitsPerStep, &message),
        CLI_OK);
    EXPECT_EQ(unitsPerStep, 0.0);
    EXPECT_EQ(ArrowPixels(picture(cv::Rect(6, 28, side, side)), cv::Rect(0, 0, side, side)), 0);
}

}  // namespace
