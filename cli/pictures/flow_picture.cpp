// Pictures of flow fields: colour-wheel coding with a legend, one pair or a labelled montage, as PNG.
#include "cli/pictures/flow_picture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "cli/cli_errors.h"
#include "cli/output/output_file.h"

namespace {

// The wheel: hues from red through yellow, green, cyan, blue and magenta back to red, with more steps
// where the eye tells hues apart well (the colour coding of Baker et al.'s flow benchmark).
struct HueSegment {
    // Number of table entries this segment gives; the six segments add up to 55 entries (15 + 6 +
    // 4 + 11 + 13 + 6).
    int32_t steps;
    std::array<int32_t, 3> from;  // red, green, blue at the segment's start
    std::array<int32_t, 3> to;    // at its end
};

// Each segment's end colour is the next segment's start, and Wheel stops one step short of each
// end, so no colour appears twice. The last segment ends on the first segment's start, which
// closes the circle.
const HueSegment HUE_SEGMENTS[] = {
    {15, {255, 0, 0}, {255, 255, 0}},  // red to yellow
    {6, {255, 255, 0}, {0, 255, 0}},   // yellow to green
    {4, {0, 255, 0}, {0, 255, 255}},   // green to cyan
    {11, {0, 255, 255}, {0, 0, 255}},  // cyan to blue
    {13, {0, 0, 255}, {255, 0, 255}},  // blue to magenta
    {6, {255, 0, 255}, {255, 0, 0}},   // magenta to red
};

// Space above each tile for its label; the label's baseline sits 7 pixels above the tile.
constexpr int32_t PICTURE_LABEL_HEIGHT = 22;
constexpr int32_t PICTURE_GAP = 6;
constexpr int32_t LEGEND_WIDTH = 210;
constexpr int32_t LEGEND_WHEEL_RADIUS = 60;
// The picture is at least this tall, so the legend column fits even beside a single short row of
// tiles.
constexpr int32_t LEGEND_HEIGHT = 360;
// OpenCV scalars are blue, green, red. FlowColour also returns this grey for non-finite vectors,
// so masked pixels blend into the background.
const cv::Scalar PICTURE_BACKGROUND(48, 48, 48);
const cv::Scalar PICTURE_TEXT(235, 235, 235);

using WheelTable = std::vector<std::array<double, 3>>;  // red, green, blue in 0..1

// Built once, on first use, in a function-local static; C++ makes that initialisation thread-safe,
// so every FlowColour call shares one table of 55 entries.
const WheelTable& Wheel()
{
    static const WheelTable wheel = [] {
        WheelTable table;
        for (const HueSegment& segment : HUE_SEGMENTS) {
            for (int32_t i = 0; i < segment.steps; ++i) {
                std::array<double, 3> colour{};
                for (int c = 0; c < 3; ++c) {
                    // Integer arithmetic truncates. For example, red to yellow at i = 7 gives
                    // green 0 + 255 * 7 / 15 = 1785 / 15 = 119.
                    const int32_t level =
                        segment.from[c] + (segment.to[c] - segment.from[c]) * i / segment.steps;
                    colour[c] = level / 255.0;
                }
                table.push_back(colour);
            }
        }
        return table;
    }();
    return wheel;
}

// Rounds to the nearest byte and clamps to 0..255. The negated test sends NaN to 0 as well as
// negatives. For example, 0.5 gives floor(127.5 + 0.5) = 128.
uint8_t ToByte(double level)
{
    if (!(level > 0.0)) {
        return 0;
    }
    if (level >= 1.0) {
        return 255;
    }
    return static_cast<uint8_t>(std::floor(level * 255.0 + 0.5));
}

// %.3g keeps three significant digits, so 12.3456 becomes "12.3 px" when no unit is given. Other
// units pass through AsciiText because the Hershey fonts draw ASCII only.
std::string FormatLength(double value, const std::string& unit)
{
    char number[32];
    std::snprintf(number, sizeof number, "%.3g", value);
    return std::string(number) + " " + (unit.empty() ? std::string("px") : AsciiText(unit));
}

void PutText(cv::Mat* picture, const std::string& text, cv::Point origin, double scale = 0.45)
{
    cv::putText(*picture, text, origin, cv::FONT_HERSHEY_SIMPLEX, scale, PICTURE_TEXT, 1, cv::LINE_AA);
}

// Scans the first count values of every pair and skips non-finite lengths, so NaN pixels left out
// by a mask cannot set the scale. The result is 0 when no finite vector is longer than zero.
double LongestVector(const std::vector<FlowPicturePair>& pairs, size_t count)
{
    double longest = 0.0;
    for (const FlowPicturePair& pair : pairs) {
        for (size_t i = 0; i < count; ++i) {
            // Squares of float values are exact in double and cannot overflow: hypot without its cost.
            const double u = pair.x[i], v = pair.y[i];
            const double length = std::sqrt(u * u + v * v);
            if (std::isfinite(length)) {
                longest = std::max(longest, length);
            }
        }
    }
    return longest;
}

// The legend: the wheel drawn in image directions (a pixel right of the centre shows the colour of a
// displacement to the right), its axes, and the length at the rim.
void DrawLegend(cv::Mat* picture, cv::Point corner, double maxMagnitude, const std::string& unit)
{
    // The wheel's centre sits 44 pixels plus one radius below the legend's top, which leaves room
    // for the title at +16 and for the "up" label above the rim.
    const cv::Point centre(corner.x + LEGEND_WIDTH / 2, corner.y + 44 + LEGEND_WHEEL_RADIUS);
    const int32_t radius = LEGEND_WHEEL_RADIUS;
    for (int32_t dy = -radius; dy <= radius; ++dy) {
        for (int32_t dx = -radius; dx <= radius; ++dx) {
            // Only pixels inside the disc are painted. Because the offsets are divided by the
            // radius, the rim has length 1, the full-colour length, so the disc runs from white at
            // the centre to full colour at the rim.
            if (dx * dx + dy * dy > radius * radius) {
                continue;
            }
            picture->at<cv::Vec3b>(centre.y + dy, centre.x + dx) =
                FlowColour(static_cast<double>(dx) / radius, static_cast<double>(dy) / radius);
        }
    }
    // The outline uses radius + 1, so it lies just outside the painted disc instead of over its
    // rim pixels.
    cv::circle(*picture, centre, radius + 1, PICTURE_TEXT, 1, cv::LINE_AA);
    PutText(picture, "flow colour key", cv::Point(corner.x + 10, corner.y + 16));
    // The directions as seen on the screen: the wheel's colour at each side is the motion that way.
    PutText(picture, "right", cv::Point(centre.x + radius + 4, centre.y + 4), 0.38);
    PutText(picture, "left", cv::Point(centre.x - radius - 31, centre.y + 4), 0.38);
    PutText(picture, "down", cv::Point(centre.x - 17, centre.y + radius + 16), 0.38);
    PutText(picture, "up", cv::Point(centre.x - 7, centre.y - radius - 6), 0.38);
    const char* const lines[] = {"hue: direction of motion", "saturation: length", "white: no motion"};
    int32_t baseline = centre.y + radius + 48;
    for (const char* line : lines) {
        PutText(picture, line, cv::Point(corner.x + 10, baseline));
        baseline += 20;
    }
    // The rim stands for maxMagnitude, the same length the tiles were divided by.
    PutText(picture, "rim: " + FormatLength(maxMagnitude, unit), cv::Point(corner.x + 10, baseline));
    PutText(picture, "darker: longer than rim", cv::Point(corner.x + 10, baseline + 20));
}

// Checks the input, fixes the full-colour length, lays out a near-square grid of tiles, then draws
// each tile with its label and the legend to the right. Exceptions propagate to RenderFlowPicture.
int32_t RenderFlowPictureBody(const std::vector<FlowPicturePair>& pairs, int32_t width, int32_t height,
                              const FlowPictureOptions& options, cv::Mat* picture, double* usedMaxMagnitude,
                              std::string* message)
{
    if (pairs.empty() || width <= 0 || height <= 0) {
        *message = "a flow picture needs at least one pair and a positive size";
        return CLI_ERR_ARGUMENT;
    }
    for (const FlowPicturePair& pair : pairs) {
        if (pair.x == nullptr || pair.y == nullptr) {
            *message = "a flow picture pair lacks its data";
            return CLI_ERR_ARGUMENT;
        }
    }
    // Computed in size_t, so width * height cannot overflow int32.
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    double maxMagnitude = options.maxMagnitude;
    // The negated comparison also catches NaN. A NaN, infinite, zero or negative option falls back
    // to the longest finite vector of all the pairs.
    if (!(maxMagnitude > 0.0) || !std::isfinite(maxMagnitude)) {
        maxMagnitude = LongestVector(pairs, count);
        if (!(maxMagnitude > 0.0)) {
            maxMagnitude = 1.0;  // no motion at all: everything is white whatever the scale
        }
    }
    *usedMaxMagnitude = maxMagnitude;

    int32_t tileWidth = width;
    int32_t tileHeight = height;
    // For example, 1024 x 512 with maxTileSide 256 gives shrink 0.25 and tiles of 256 x 128. The
    // max(1, ...) keeps a very thin side from rounding to 0.
    if (options.maxTileSide > 0 && std::max(width, height) > options.maxTileSide) {
        const double shrink = static_cast<double>(options.maxTileSide) / std::max(width, height);
        tileWidth = std::max(1, static_cast<int32_t>(std::lround(width * shrink)));
        tileHeight = std::max(1, static_cast<int32_t>(std::lround(height * shrink)));
    }
    const auto tileCount = static_cast<int32_t>(pairs.size());
    // For example, 5 pairs give ceil(sqrt 5) = 3 columns and (5 + 2) / 3 = 2 rows; the sixth cell
    // stays background.
    const auto columns = static_cast<int32_t>(std::ceil(std::sqrt(static_cast<double>(tileCount))));
    const int32_t rows = (tileCount + columns - 1) / columns;
    const int32_t cellWidth = tileWidth + PICTURE_GAP;
    const int32_t cellHeight = PICTURE_LABEL_HEIGHT + tileHeight + PICTURE_GAP;
    const int32_t gridWidth = PICTURE_GAP + columns * cellWidth;
    const int32_t gridHeight = PICTURE_GAP + rows * cellHeight;
    // The legend column starts where the grid ends, at gridWidth.
    picture->create(std::max(gridHeight, LEGEND_HEIGHT), gridWidth + LEGEND_WIDTH, CV_8UC3);
    picture->setTo(PICTURE_BACKGROUND);

    // Declared outside the loop so that create() and resize can reuse the same buffers for every
    // tile of one size.
    cv::Mat colours;
    cv::Mat tile;
    for (int32_t i = 0; i < tileCount; ++i) {
        const FlowPicturePair& pair = pairs[static_cast<size_t>(i)];
        RenderFlowColours(pair.x, pair.y, width, height, maxMagnitude, &colours);
        if (tileWidth != width || tileHeight != height) {
            // INTER_AREA averages the source pixels under each tile pixel, which suits shrinking.
            cv::resize(colours, tile, cv::Size(tileWidth, tileHeight), 0, 0, cv::INTER_AREA);
        } else {
            // Plain Mat assignment shares the pixels of colours; copyTo below does the copy into
            // the picture.
            tile = colours;
        }
        const int32_t left = PICTURE_GAP + (i % columns) * cellWidth;
        const int32_t top = PICTURE_GAP + (i / columns) * cellHeight;
        tile.copyTo((*picture)(cv::Rect(left, top + PICTURE_LABEL_HEIGHT, tileWidth, tileHeight)));
        PutText(picture, PairLabel(pair.pairIndex, options.pairDigits, options.frameFirst, options.frameStep),
                cv::Point(left, top + PICTURE_LABEL_HEIGHT - 7));
    }
    DrawLegend(picture, cv::Point(gridWidth, 0), maxMagnitude, options.unit);
    return CLI_OK;
}

}  // namespace

std::string PairLabel(int64_t pairIndex, int32_t pairDigits, int64_t frameFirst, int64_t frameStep)
{
    char text[128];
    // Computed in long long. For example, frameFirst 2, frameStep 3 and pair 0 give first frame 2
    // and second frame 5.
    const auto first = static_cast<long long>(frameFirst) + static_cast<long long>(pairIndex) * frameStep;
    // The width pairDigits pads all three numbers, so with 2 digits, pair 3 with frameFirst 0 and
    // frameStep 1 reads "pair 03 (frames 03-04)".
    std::snprintf(text, sizeof text, "pair %0*lld (frames %0*lld-%0*lld)", pairDigits,
                  static_cast<long long>(pairIndex), pairDigits, first, pairDigits,
                  first + static_cast<long long>(frameStep));
    return text;
}

// Inside the unit circle, colours blend from white toward the wheel colour. Beyond it the hue
// stays and brightness drops to 75 %. Non-finite input gives the background grey.
cv::Vec3b FlowColour(double u, double v)
{
    if (!std::isfinite(u) || !std::isfinite(v)) {
        return cv::Vec3b(static_cast<uint8_t>(PICTURE_BACKGROUND[0]),
                         static_cast<uint8_t>(PICTURE_BACKGROUND[1]),
                         static_cast<uint8_t>(PICTURE_BACKGROUND[2]));
    }
    const WheelTable& wheel = Wheel();
    const auto steps = static_cast<double>(wheel.size());
    const double length = std::hypot(u, v);
    // Angle of the opposite vector, so a displacement to the right starts the wheel at red.
    const double turn = std::atan2(-v, -u) / std::numbers::pi;  // -1 .. 1
    // All steps around the full turn, so the last colour blends back into red without a seam.
    const double position = (turn + 1.0) / 2.0 * steps;
    const double whole = std::floor(position);
    const double blend = position - whole;
    // Position reaches steps only when turn is 1 (atan2 returning pi). That maps back to entry 0,
    // the same colour as turn -1.
    const size_t lower = whole >= steps ? 0 : static_cast<size_t>(whole);
    // The modulo makes the last entry blend into entry 0.
    const size_t upper = (lower + 1) % wheel.size();
    cv::Vec3b colour;
    for (int c = 0; c < 3; ++c) {
        double level = (1.0 - blend) * wheel[lower][c] + blend * wheel[upper][c];
        // For example, a wheel level of 0 at length 0.5 gives 1 - 0.5 * 1 = 0.5, halfway to white.
        // At length 0 every channel is 1, white.
        level = length <= 1.0 ? 1.0 - length * (1.0 - level) : level * 0.75;
        // Table channels are red, green, blue, so channel c is stored at 2 - c.
        colour[2 - c] = ToByte(level);  // OpenCV pictures are blue, green, red
    }
    return colour;
}

// One multiplication per value by 1 / maxMagnitude puts a vector of length maxMagnitude exactly on
// the wheel's rim.
void RenderFlowColours(const float* x, const float* y, int32_t width, int32_t height, double maxMagnitude,
                       cv::Mat* colours)
{
    colours->create(height, width, CV_8UC3);
    const double scale = 1.0 / maxMagnitude;
    for (int32_t row = 0; row < height; ++row) {
        cv::Vec3b* out = colours->ptr<cv::Vec3b>(row);
        const size_t rowStart = static_cast<size_t>(row) * static_cast<size_t>(width);
        for (int32_t column = 0; column < width; ++column) {
            const size_t i = rowStart + static_cast<size_t>(column);
            out[column] = FlowColour(x[i] * scale, y[i] * scale);
        }
    }
}

// Exceptions from OpenCV or from allocation become CLI_ERR_INTERNAL with their text in *message.
int32_t RenderFlowPicture(const std::vector<FlowPicturePair>& pairs, int32_t width, int32_t height,
                          const FlowPictureOptions& options, cv::Mat* picture, double* usedMaxMagnitude,
                          std::string* message)
{
    try {
        return RenderFlowPictureBody(pairs, width, height, options, picture, usedMaxMagnitude, message);
    } catch (const std::exception& error) {
        *message = std::string("the flow picture cannot be drawn: ") + error.what();
        return CLI_ERR_INTERNAL;
    }
}

// Encodes into memory first, so a failed encoding writes nothing. The whole buffer then goes to
// WriteWholeOutputFile in one call.
int32_t WritePngPicture(const std::string& path, const cv::Mat& picture, std::string* message)
{
    std::vector<uint8_t> encoded;
    try {
        if (!cv::imencode(".png", picture, encoded)) {
            *message = path + ": the picture cannot be encoded as PNG";
            return CLI_ERR_INTERNAL;
        }
    } catch (const std::exception& error) {
        *message = path + ": the picture cannot be encoded as PNG (" + error.what() + ")";
        return CLI_ERR_INTERNAL;
    }
    return WriteWholeOutputFile(path, encoded.data(), encoded.size(), message);
}

int32_t WriteFlowPicture(const std::string& path, const std::vector<FlowPicturePair>& pairs, int32_t width,
                         int32_t height, const FlowPictureOptions& options, double* usedMaxMagnitude,
                         std::string* message)
{
    cv::Mat picture;
    int32_t result = RenderFlowPicture(pairs, width, height, options, &picture, usedMaxMagnitude, message);
    if (result != CLI_OK) {
        *message = path + ": " + *message;
        return result;
    }
    return WritePngPicture(path, picture, message);
}

// ASCII bytes are copied. Any other lead byte gives one '?', and continuation bytes (10xxxxxx) are
// dropped, so a well-formed multibyte character becomes a single character.
std::string AsciiText(const std::string& text)
{
    std::string ascii;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            ascii.push_back(static_cast<char>(byte));
            // NOLINTNEXTLINE(bugprone-branch-clone): the micro sign and the Greek mu both mean micro
        } else if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xB5) {
            ascii.push_back('u');
            // Skips the second byte of the two-byte sequence just turned into 'u'.
            ++i;
        } else if (byte == 0xCE && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBC) {
            ascii.push_back('u');
            ++i;
        } else if ((byte & 0xC0) != 0x80) {
            ascii.push_back('?');
        }
    }
    return ascii;
}
