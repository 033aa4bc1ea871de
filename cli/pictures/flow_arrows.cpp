// Arrow pictures of flow fields: arrows on a grid over each pair's grey first frame, with their scale.
#include "cli/pictures/flow_arrows.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <opencv2/imgproc.hpp>

#include "cli/cli_errors.h"
#include "cli/pictures/flow_picture.h"

namespace {

// This is the height of the strip above each tile that holds the pair label.
constexpr int32_t ARROW_LABEL_HEIGHT = 22;
constexpr int32_t ARROW_GAP = 6;
// The legend column sits right of the tiles, and the picture is made at least ARROW_LEGEND_HEIGHT
// tall so the legend fits.
constexpr int32_t ARROW_LEGEND_WIDTH = 230;
constexpr int32_t ARROW_LEGEND_HEIGHT = 240;
// Colours (blue, green, red); functions, since OpenCV's scalars cannot be constants.
cv::Scalar ArrowBackground() { return {48, 48, 48}; }
cv::Scalar ArrowText() { return {235, 235, 235}; }
cv::Scalar ArrowColour() { return {0, 230, 255}; }  // yellow, seen on dark and light frames alike

// One arrow: the cell's centre and its mean displacement in picture pixels.
struct Arrow {
    // Both points are in the tile's own pixel coordinates.
    cv::Point2d from;
    cv::Point2d move;
};

void PutText(cv::Mat* picture, const std::string& text, cv::Point origin)
{
    // The origin is the bottom-left corner of the text's baseline.
    cv::putText(*picture, text, origin, cv::FONT_HERSHEY_SIMPLEX, 0.45, ArrowText(), 1, cv::LINE_AA);
}

// Hershey fonts know ASCII only: micrometres are written "um".
std::string AsciiUnit(const std::string& unit) { return unit.empty() ? std::string("px") : AsciiText(unit); }

std::string FormatValue(double value, const std::string& unit)
{
    char text[32];
    // The value gets three significant digits: 0.012345 becomes "0.0123", and 12.5 with no unit
    // gives "12.5 px".
    if (std::snprintf(text, sizeof text, "%.3g", value) < 0) return AsciiUnit(unit);
    return std::string(text) + " " + AsciiUnit(unit);
}

// The mean displacement of every step x step cell, in picture pixels; cells without finite values are left
// out.
std::vector<Arrow> CellArrows(const ArrowPicturePair& pair, int32_t width, int32_t height,
                              const ArrowPictureOptions& options)
{
    std::vector<Arrow> arrows;
    const int32_t step = options.step;
    // Cells at the right and bottom edges are cut short. Width 10 with step 4 gives columns [0,4),
    // [4,8) and [8,10), with centres 2, 6 and 9.
    for (int32_t top = 0; top < height; top += step) {
        for (int32_t left = 0; left < width; left += step) {
            const int32_t bottom = std::min(height, top + step);
            const int32_t right = std::min(width, left + step);
            double sumX = 0.0;
            double sumY = 0.0;
            int64_t count = 0;
            for (int32_t row = top; row < bottom; ++row) {
                for (int32_t column = left; column < right; ++column) {
                    // x, y and frame are row-major, with width values per row.
                    const size_t i =
                        static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(column);
                    const auto u = static_cast<double>(pair.x[i]);
                    const auto v = static_cast<double>(pair.y[i]);
                    // NaN or infinite vectors are skipped, so a cell's mean uses only its finite
                    // ones, and a cell with none gets no arrow.
                    if (!std::isfinite(u) || !std::isfinite(v)) continue;
                    sumX += u;
                    sumY += v;
                    ++count;
                }
            }
            if (count == 0) continue;
            const auto n = static_cast<double>(count);
            arrows.push_back(
                {cv::Point2d((left + right) / 2.0, (top + bottom) / 2.0),
                 cv::Point2d(sumX / n * options.pixelsPerUnitX, sumY / n * options.pixelsPerUnitY)});
        }
    }
    return arrows;
}

void DrawArrow(cv::Mat* tile, cv::Point2d from, cv::Point2d move, const cv::Scalar& colour)
{
    const double length = std::hypot(move.x, move.y);
    // The test is written as a negated >= so that a NaN length is skipped too.
    if (!(length >= 0.5)) return;  // shorter than half a pixel: nothing to see
    constexpr int32_t SHIFT = 4;   // sub-pixel coordinates, 1/16 pixel
    // arrowedLine takes integer points, so with SHIFT 4 a coordinate of 2.5 is passed as 40.
    const auto fixed = [](double value) { return static_cast<int>(std::lround(value * (1 << SHIFT))); };
    const cv::Point start(fixed(from.x), fixed(from.y));
    const cv::Point end(fixed(from.x + move.x), fixed(from.y + move.y));
    // The tip size is a fraction of the length, capped near 6 pixels. Length 30 gives 0.2, a
    // 6-pixel tip; length 10 gives 0.4, a 4-pixel tip.
    cv::arrowedLine(*tile, start, end, colour, 1, cv::LINE_AA, SHIFT, std::min(0.4, 6.0 / length));
}

// The legend: which way is which, and how long an arrow is for how much displacement.
void DrawLegend(cv::Mat* picture, cv::Point corner, const ArrowPictureOptions& options, double unitsPerStep)
{
    PutText(picture, "arrows: displacement", cv::Point(corner.x + 10, corner.y + 20));
    PutText(picture, "from the first frame", cv::Point(corner.x + 10, corner.y + 40));
    PutText(picture, "of each pair, as seen:", cv::Point(corner.x + 10, corner.y + 60));
    PutText(picture, "right, left, up, down", cv::Point(corner.x + 10, corner.y + 80));
    PutText(picture, "scale:", cv::Point(corner.x + 10, corner.y + 116));
    const cv::Point2d start(corner.x + 16, corner.y + 136);
    if (unitsPerStep > 0.0) {
        // The sample arrow is exactly one grid step long in pixels, the length that stands for
        // unitsPerStep.
        DrawArrow(picture, start, cv::Point2d(options.step, 0.0), ArrowColour());
        PutText(picture, "= " + FormatValue(unitsPerStep, options.unit),
                cv::Point(corner.x + 24 + options.step, corner.y + 141));
        // The largest displacement as the summary gives it; arrows are cell means, so none need reach it.
        const double largest = options.largest >= 0.0 ? options.largest : unitsPerStep * ARROW_LONGEST_STEPS;
        PutText(picture, "largest: " + FormatValue(largest, options.unit),
                cv::Point(corner.x + 10, corner.y + 170));
    } else {
        PutText(picture, "no motion", cv::Point(corner.x + 10, corner.y + 141));
    }
    PutText(picture, "one arrow per " + std::to_string(options.step) + " px",
            cv::Point(corner.x + 10, corner.y + 196));
}

int32_t RenderBody(const std::vector<ArrowPicturePair>& pairs, int32_t width, int32_t height,
                   const ArrowPictureOptions& options, cv::Mat* picture, double* unitsPerStep,
                   std::string* message)
{
    // Zero or non-finite scales are refused; a zero x scale would make unitsPerPixel below
    // infinite.
    if (pairs.empty() || width <= 0 || height <= 0 || options.step < 1 ||
        !std::isfinite(options.pixelsPerUnitX) || !std::isfinite(options.pixelsPerUnitY) ||
        options.pixelsPerUnitX == 0.0 || options.pixelsPerUnitY == 0.0) {
        *message = "an arrow picture needs at least one pair, a positive size and step, and finite scales";
        return CLI_ERR_ARGUMENT;
    }
    std::vector<std::vector<Arrow>> arrows;
    double longestPixels = 0.0;
    for (const ArrowPicturePair& pair : pairs) {
        // Each pair's x, y and frame must each hold width*height values.
        if (pair.x == nullptr || pair.y == nullptr || pair.frame == nullptr) {
            *message = "an arrow picture pair lacks its data";
            return CLI_ERR_ARGUMENT;
        }
        arrows.push_back(CellArrows(pair, width, height, options));
        // The longest arrow is taken over every pair, so all tiles share one scale and their
        // arrows can be compared.
        for (const Arrow& arrow : arrows.back())
            longestPixels = std::max(longestPixels, std::hypot(arrow.move.x, arrow.move.y));
    }
    // The scale bar lies along x: with pixels that are not square, it holds for x alone.
    const double unitsPerPixel = 1.0 / std::abs(options.pixelsPerUnitX);
    // A displacement of fullLength (else the longest arrow) spans ARROW_LONGEST_STEPS grid steps; the
    // legend says what one step stands for.
    const double fullPixels = options.fullLength > 0.0 && std::isfinite(options.fullLength)
                                  ? options.fullLength / unitsPerPixel
                                  : longestPixels;
    // The scale maps displacement pixels to drawn pixels. With step 16 and a longest arrow of 8
    // pixels, it is ARROW_LONGEST_STEPS*2, so that arrow spans ARROW_LONGEST_STEPS steps. No
    // motion gives 0, and DrawArrow then skips every arrow.
    const double scale = fullPixels > 0.0 ? ARROW_LONGEST_STEPS * options.step / fullPixels : 0.0;
    *unitsPerStep = scale > 0.0 ? options.step / scale * unitsPerPixel : 0.0;
    const auto tileCount = static_cast<int32_t>(pairs.size());
    // This makes a nearly square grid: 5 pairs give 3 columns and 2 rows, and 9 give 3 and 3.
    const auto columns = static_cast<int32_t>(std::ceil(std::sqrt(static_cast<double>(tileCount))));
    const int32_t rows = (tileCount + columns - 1) / columns;
    const int32_t cellWidth = width + ARROW_GAP;
    const int32_t cellHeight = ARROW_LABEL_HEIGHT + height + ARROW_GAP;
    const int32_t gridWidth = ARROW_GAP + columns * cellWidth;
    const int32_t gridHeight = ARROW_GAP + rows * cellHeight;
    // The legend column is added to the right of the grid.
    picture->create(std::max(gridHeight, ARROW_LEGEND_HEIGHT), gridWidth + ARROW_LEGEND_WIDTH, CV_8UC3);
    picture->setTo(ArrowBackground());
    for (int32_t i = 0; i < tileCount; ++i) {
        const ArrowPicturePair& pair = pairs[static_cast<size_t>(i)];
        const int32_t left = ARROW_GAP + (i % columns) * cellWidth;
        const int32_t top = ARROW_GAP + (i / columns) * cellHeight;
        // The tile is a view into the picture, not a copy, and drawing on it is clipped to the
        // tile, so arrows near an edge do not spill into neighbouring tiles.
        cv::Mat tile = (*picture)(cv::Rect(left, top + ARROW_LABEL_HEIGHT, width, height));
        // The frame is wrapped without a copy and read as width bytes per row. The const_cast only
        // satisfies cv::Mat's constructor, and the frame is only read.
        const cv::Mat grey(height, width, CV_8UC1, const_cast<uint8_t*>(pair.frame));
        // The tile already has the size and type GRAY2BGR produces, so cvtColor writes into the
        // picture instead of allocating a new matrix.
        cv::cvtColor(grey, tile, cv::COLOR_GRAY2BGR);
        for (const Arrow& arrow : arrows[static_cast<size_t>(i)])
            DrawArrow(&tile, arrow.from, arrow.move * scale, ArrowColour());
        PutText(picture, PairLabel(pair.pairIndex, options.pairDigits, options.frameFirst, options.frameStep),
                cv::Point(left, top + ARROW_LABEL_HEIGHT - 7));
    }
    DrawLegend(picture, cv::Point(gridWidth, 0), options, *unitsPerStep);
    return CLI_OK;
}

}  // namespace

int32_t RenderArrowPicture(const std::vector<ArrowPicturePair>& pairs, int32_t width, int32_t height,
                           const ArrowPictureOptions& options, cv::Mat* picture, double* unitsPerStep,
                           std::string* message)
{
    // Any std::exception is turned into a message and an error code, so no such exception leaves
    // this function.
    try {
        return RenderBody(pairs, width, height, options, picture, unitsPerStep, message);
    } catch (const std::exception& error) {
        *message = std::string("the arrow picture cannot be drawn: ") + error.what();
        return CLI_ERR_INTERNAL;
    }
}

int32_t WriteArrowPicture(const std::string& path, const std::vector<ArrowPicturePair>& pairs, int32_t width,
                          int32_t height, const ArrowPictureOptions& options, std::string* message)
{
    cv::Mat picture;
    double unitsPerStep = 0.0;
    int32_t result = RenderArrowPicture(pairs, width, height, options, &picture, &unitsPerStep, message);
    if (result != CLI_OK) {
        *message = path + ": " + *message;
        return result;
    }
    return WritePngPicture(path, picture, message);
}
