// Turning frames of any supported sample kind into the 8-bit grayscale frames the flow methods take.
#include "cli/input/frame_conversion.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <opencv2/imgproc.hpp>

#include "cli/cli_errors.h"

namespace {

// This table is shared by ParseConversionMode (name to mode) and ConversionModeName (mode to
// name). The names and modes are distinct, so each lookup has at most one match.
struct ConversionModeEntry {
    const char* name;
    int32_t mode;
};

const ConversionModeEntry CONVERSION_MODE_NAMES[] = {
    {"none", CONVERT_NONE}, {"scale", CONVERT_SCALE}, {"clip", CONVERT_CLIP}, {"shift", CONVERT_SHIFT}};

// Only used to add the luma note to the message in CheckConversion.
bool IsColourKind(int32_t sampleKind)
{
    return sampleKind == STACK_SAMPLE_COLOUR8 || sampleKind == STACK_SAMPLE_COLOUR16;
}

// Round a value already known to lie in [0, 255] to the nearest byte.
uint8_t RoundToByte(double value) { return static_cast<uint8_t>(std::floor(value + 0.5)); }

// Maps the stack's [minimum, minimum + 255 / factor] onto 0..255. For example, with a range of
// 100..1100 the factor is 0.255, and 600 gives 127.5, which rounds to 128.
uint8_t ScaleToByte(double value, double minimum, double factor)
{
    if (std::isnan(value)) {
        return 0;
    }
    const double scaled = (value - minimum) * factor;
    // The test is written as !(scaled > 0) so that it also catches NaN. That happens with factor 0
    // and an infinite value (infinity * 0), which then gives 0.
    if (!(scaled > 0.0)) {
        return 0;
    }
    if (scaled >= 255.0) {
        return 255;
    }
    return RoundToByte(scaled);
}

uint8_t ClipToByte(double value)
{
    if (std::isnan(value) || value <= 0.0) {
        return 0;
    }
    if (value >= 255.0) {
        return 255;
    }
    return RoundToByte(value);
}

// Rows of conversion, written once per sample type; the caller picks one per frame.
template <typename Sample>
void ScaleRow(const Sample* row, int32_t count, double minimum, double factor, uint8_t* out)
{
    for (int32_t i = 0; i < count; ++i) {
        out[i] = ScaleToByte(static_cast<double>(row[i]), minimum, factor);
    }
}

template <typename Sample>
void ClipRow(const Sample* row, int32_t count, uint8_t* out)
{
    for (int32_t i = 0; i < count; ++i) {
        out[i] = ClipToByte(static_cast<double>(row[i]));
    }
}

// Keeps the high byte only: 0x1234 gives 0x12, and any value from 1 to 255 gives 0.
void ShiftRow(const uint16_t* row, int32_t count, uint8_t* out)
{
    for (int32_t i = 0; i < count; ++i) {
        out[i] = static_cast<uint8_t>(row[i] >> 8);
    }
}

// Seeds both ends from the first finite value when *found is false. After that it only widens the
// range, so calls over successive frames build the range of the whole stack.
template <typename Sample>
void ExtendRange(const cv::Mat& luma, double* minimum, double* maximum, bool* found)
{
    for (int32_t r = 0; r < luma.rows; ++r) {
        const Sample* row = luma.ptr<Sample>(r);
        for (int32_t c = 0; c < luma.cols; ++c) {
            const double value = static_cast<double>(row[c]);
            if (!std::isfinite(value)) {
                continue;
            }
            if (!*found) {
                *minimum = value;
                *maximum = value;
                *found = true;
            } else if (value < *minimum) {
                *minimum = value;
            } else if (value > *maximum) {
                *maximum = value;
            }
        }
    }
}

// For shift, values from 1 to 255 count as clipped because their top 8 bits are 0. For clip,
// values outside 0..255 count, and ±inf is counted before the finite check leaves it out of the
// range.
template <typename Sample>
void CountClipped(const cv::Mat& luma, int32_t mode, ClipCount* count)
{
    for (int32_t r = 0; r < luma.rows; ++r) {
        const Sample* row = luma.ptr<Sample>(r);
        for (int32_t c = 0; c < luma.cols; ++c) {
            const double value = static_cast<double>(row[c]);
            // NaN is counted neither among the values nor among the clipped ones, so it does not
            // dilute or raise the share.
            if (std::isnan(value)) continue;  // NaN becomes 0 by rule, not by clipping
            ++count->values;
            if (mode == CONVERT_SHIFT ? value >= 1.0 && value < 256.0 : value < 0.0 || value > 255.0) {
                ++count->clipped;
            }
            if (!std::isfinite(value)) continue;
            // The first finite value seeds both ends, so the defaults of 0 never enter the range.
            if (!count->found) {
                count->minimum = value;
                count->maximum = value;
                count->found = true;
            }
            count->minimum = std::min(count->minimum, value);
            count->maximum = std::max(count->maximum, value);
        }
    }
}

// The 8-bit level `mode` turns a finite value into.
int32_t LevelOf(double value, int32_t mode)
{
    // Shift clamps into the 16-bit range before taking the high byte, so 4000 is on level 15. Clip
    // rounds and clips, the same way ConvertLumaTo8Bit does.
    if (mode == CONVERT_SHIFT) return static_cast<int32_t>(std::clamp(value, 0.0, 65535.0)) >> 8;
    return ClipToByte(value);
}

// 64 characters hold any %.6g or %.3g rendering of a double, and snprintf would truncate rather
// than overrun.
std::string Figure(double value, const char* format)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

// 8-bit kinds are excluded because their luma is already 8 bits and passes unchanged, so there is
// nothing to clip.
bool ConversionClips(int32_t sampleKind, int32_t mode)
{
    return (mode == CONVERT_CLIP || mode == CONVERT_SHIFT) && sampleKind != STACK_SAMPLE_GRAY8 &&
           sampleKind != STACK_SAMPLE_COLOUR8;
}

// Other depths are ignored; an 8U luma is copied as it is by ConvertLumaTo8Bit.
void CountClippedValues(const cv::Mat& luma, int32_t mode, ClipCount* count)
{
    if (luma.depth() == CV_16U) {
        CountClipped<uint16_t>(luma, mode, count);
    } else if (luma.depth() == CV_32F) {
        CountClipped<float>(luma, mode, count);
    }
}

// Returns nothing for scale or none, and for a stack with no counted values. A high clipped share
// takes precedence over the level test.
std::string DescribeClipping(const ClipCount& count, int32_t mode)
{
    if (count.values == 0 || (mode != CONVERT_CLIP && mode != CONVERT_SHIFT)) return std::string();
    const double share = static_cast<double>(count.clipped) / static_cast<double>(count.values);
    // Counts the span between the lowest and highest 8-bit level, not the levels actually used.
    // With clip, floats in 0..1 give 1 - 0 + 1 = 2 levels, which is below 16 and so draws the
    // warning.
    const int32_t levels = count.found ? LevelOf(count.maximum, mode) - LevelOf(count.minimum, mode) + 1 : 0;
    const std::string option = std::string("--convert ") + ConversionModeName(mode);
    const std::string range =
        count.found ? " (" + Figure(count.minimum, "%.6g") + ".." + Figure(count.maximum, "%.6g") + ")" : "";
    const std::string advice = "; --convert scale maps the stack's range onto 0..255 instead";
    // The comparison is strict, so exactly 1% clipped does not warn on share alone.
    if (share > CONVERT_CLIP_WARN_SHARE) {
        const std::string figure = Figure(share * 100.0, "%.3g") + "% of the stack's values" + range;
        return mode == CONVERT_SHIFT
                   ? option + " turned " + figure + " to 0 (values from 1 to 255 have no top 8 bits)" + advice
                   : option + " clipped " + figure + " to 0..255" + advice;
    }
    if (count.found && levels < CONVERT_CLIP_WARN_LEVELS) {
        return option + " leaves the stack's values" + range + " on " + std::to_string(levels) +
               " of 256 levels" + advice;
    }
    return std::string();
}

// The match is exact and case-sensitive, so "Scale" is refused.
int32_t ParseConversionMode(const std::string& name, int32_t* mode, std::string* message)
{
    for (const ConversionModeEntry& entry : CONVERSION_MODE_NAMES) {
        if (name == entry.name) {
            *mode = entry.mode;
            return CLI_OK;
        }
    }
    *message = "unknown conversion \"" + name + "\"; choose none, scale, clip or shift";
    return CLI_ERR_ARGUMENT;
}

// Modes outside the table give "unknown", so messages built from this stay well formed.
const char* ConversionModeName(int32_t mode)
{
    for (const ConversionModeEntry& entry : CONVERSION_MODE_NAMES) {
        if (mode == entry.mode) {
            return entry.name;
        }
    }
    return "unknown";
}

// The mode is validated first. 8-bit grayscale is then accepted with any mode, no mode at all is
// refused for every other kind, and finally shift is refused for float.
int32_t CheckConversion(int32_t sampleKind, int32_t mode, std::string* message)
{
    const std::string what = std::string("frames are ") + DescribeSampleKind(sampleKind);
    if (mode != CONVERT_NONE && mode != CONVERT_SCALE && mode != CONVERT_CLIP && mode != CONVERT_SHIFT) {
        *message = "unknown conversion mode " + std::to_string(mode);
        return CLI_ERR_ARGUMENT;
    }
    if (sampleKind == STACK_SAMPLE_GRAY8) {
        return CLI_OK;
    }
    if (mode == CONVERT_NONE) {
        if (sampleKind == STACK_SAMPLE_COLOUR8) {
            *message = what + ", not 8-bit grayscale; add --convert=scale, --convert=clip or --convert=shift "
                              "to use their luma (0.299 R + 0.587 G + 0.114 B)";
        } else if (sampleKind == STACK_SAMPLE_FLOAT32) {
            *message = what + ", not 8-bit; choose --convert=scale (stack minimum..maximum to 0..255) or "
                              "--convert=clip (values rounded and clipped to 0..255)";
        } else {
            *message = what +
                       ", not 8-bit; choose --convert=scale (stack minimum..maximum to 0..255), "
                       "--convert=clip (values above 255 become 255) or --convert=shift (top 8 bits)" +
                       (IsColourKind(sampleKind) ? std::string(", applied to their luma") : std::string());
        }
        return CLI_ERR_NEEDS_CONVERSION;
    }
    if (mode == CONVERT_SHIFT && sampleKind == STACK_SAMPLE_FLOAT32) {
        *message = what + "; --convert=shift takes the top 8 bits of 16-bit values, use --convert=scale or "
                          "--convert=clip";
        return CLI_ERR_OPTION;
    }
    return CLI_OK;
}

// 8-bit colour is excluded because its luma is already 8 bits, so the stack's range is never read
// for it.
bool ConversionNeedsRange(int32_t sampleKind, int32_t mode)
{
    return mode == CONVERT_SCALE && sampleKind != STACK_SAMPLE_GRAY8 && sampleKind != STACK_SAMPLE_COLOUR8;
}

// The one-channel case assigns the cv::Mat header, which shares the frame's data. cvtColor keeps
// the bit depth, so a 16-bit colour frame gives a 16-bit luma.
int32_t FrameToLuma(const cv::Mat& frame, bool bgrOrder, cv::Mat* luma, std::string* message)
{
    switch (frame.channels()) {
        case 1: *luma = frame; return CLI_OK;
        case 3: cv::cvtColor(frame, *luma, bgrOrder ? cv::COLOR_BGR2GRAY : cv::COLOR_RGB2GRAY); return CLI_OK;
        case 4:
            cv::cvtColor(frame, *luma, bgrOrder ? cv::COLOR_BGRA2GRAY : cv::COLOR_RGBA2GRAY);
            return CLI_OK;
        default:
            *message = "frames with " + std::to_string(frame.channels()) + " channels are not supported";
            return CLI_ERR_UNSUPPORTED;
    }
}

// Depths other than 8U, 16U and 32F leave the range and *found untouched.
void ExtendValueRange(const cv::Mat& luma, double* minimum, double* maximum, bool* found)
{
    switch (luma.depth()) {
        case CV_8U: ExtendRange<uint8_t>(luma, minimum, maximum, found); break;
        case CV_16U: ExtendRange<uint16_t>(luma, minimum, maximum, found); break;
        case CV_32F: ExtendRange<float>(luma, minimum, maximum, found); break;
        default: break;
    }
}

// `destination` must hold rows * cols bytes. Each row is read through ptr(r), so a cv::Mat with
// row padding is handled too.
int32_t ConvertLumaTo8Bit(const cv::Mat& luma, int32_t mode, double rangeMinimum, double rangeMaximum,
                          uint8_t* destination, std::string* message)
{
    if (luma.channels() != 1) {
        *message = "conversion needs one-channel frames";
        return CLI_ERR_ARGUMENT;
    }
    const int32_t width = luma.cols;
    const int32_t depth = luma.depth();
    // 8-bit frames are copied before the mode checks, so they pass with any mode, none included.
    if (depth == CV_8U) {
        for (int32_t r = 0; r < luma.rows; ++r) {
            const uint8_t* row = luma.ptr<uint8_t>(r);
            std::copy(row, row + width, destination + static_cast<size_t>(r) * static_cast<size_t>(width));
        }
        return CLI_OK;
    }
    if (depth != CV_16U && depth != CV_32F) {
        *message = "conversion takes 8-bit, 16-bit or float frames";
        return CLI_ERR_ARGUMENT;
    }
    if (mode == CONVERT_NONE || (mode == CONVERT_SHIFT && depth == CV_32F)) {
        *message = std::string("conversion mode ") + ConversionModeName(mode) +
                   " cannot make 8 bits of these frames";
        return CLI_ERR_ARGUMENT;
    }
    // A flat stack, or a range left at equal values, gives span 0 and so factor 0; every finite
    // value then scales to 0.
    const double span = rangeMaximum - rangeMinimum;
    const double factor = span > 0.0 ? 255.0 / span : 0.0;
    for (int32_t r = 0; r < luma.rows; ++r) {
        uint8_t* out = destination + static_cast<size_t>(r) * static_cast<size_t>(width);
        // The conversion is chosen per row from the depth and the mode; clip is the fallback for
        // both 16U and 32F.
        if (depth == CV_16U && mode == CONVERT_SHIFT) {
            ShiftRow(luma.ptr<uint16_t>(r), width, out);
        } else if (depth == CV_16U && mode == CONVERT_SCALE) {
            ScaleRow(luma.ptr<uint16_t>(r), width, rangeMinimum, factor, out);
        } else if (depth == CV_16U) {
            ClipRow(luma.ptr<uint16_t>(r), width, out);
        } else if (mode == CONVERT_SCALE) {
            ScaleRow(luma.ptr<float>(r), width, rangeMinimum, factor, out);
        } else {
            ClipRow(luma.ptr<float>(r), width, out);
        }
    }
    return CLI_OK;
}
