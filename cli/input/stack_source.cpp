// Image stacks read frame range by frame range through the reader of their format: a multi-page TIFF,
// frame files, a video or the sample stack.
#include "cli/input/stack_source.h"

#include <exception>
#include <new>
#include <utility>

#include "cli/cli_errors.h"

namespace {

// The readers OpenStackSource asks, in order; the first whose probe takes the inputs opens them. The
// frame files come last: they take whatever is left (several files, a folder, a lone PNG).
const StackReader* const STACK_READERS[] = {&VIDEO_READER, &SAMPLE_READER, &TIFF_STACK_READER,
                                            &FRAME_FILES_READER};

// Bytes of one 8-bit frame in ReadFrames' output: width * height, e.g. 320 x 240 gives 76800. Both
// sides are cast first so the product is taken in size_t, not int32_t.
size_t FrameBytes(const StackInfo& info)
{
    return static_cast<size_t>(info.width) * static_cast<size_t>(info.height);
}

// Run `body`, turning an escaping exception into CLI_ERR_INTERNAL so none crosses the library's interface.
template <typename Body>
int32_t Guarded(std::string* message, Body body)
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        *message = "out of memory";
    } catch (const std::exception& error) {
        *message = std::string("unexpected failure: ") + error.what();
    }
    // Reached only after a catch has filled *message. Exceptions not derived from std::exception
    // still propagate.
    return CLI_ERR_INTERNAL;
}

// Turns any stored frame into luma, then applies the source's conversion. It uses the range held
// in info, which ExamineValues fills when scale needs it.
int32_t ConvertFrame(StackSource* source, const cv::Mat& frame, bool bgrOrder, uint8_t* destination,
                     std::string* message)
{
    cv::Mat luma;
    int32_t result = FrameToLuma(frame, bgrOrder, &luma, message);
    if (result == CLI_OK) {
        result = ConvertLumaTo8Bit(luma, source->conversion, source->info.valueMinimum,
                                   source->info.valueMaximum, destination, message);
    }
    return result;
}

// Pass over every frame once: for scale, the range it maps onto 0..255; for clip and shift, what they clip.
int32_t ExamineValues(StackSource* source, std::string* message)
{
    // Each pass gathers one measure: clipped counts when the conversion clips, otherwise the value
    // range.
    const bool counting = ConversionClips(source->info.sampleKind, source->conversion);
    ClipCount clipping;
    cv::Mat frame;
    cv::Mat luma;
    bool found = false;
    double minimum = 0.0;
    double maximum = 0.0;
    // Every stored frame is read directly by index. This runs before OpenStackBody takes any
    // --frames range, so scale maps the whole stack's range.
    for (int64_t index = 0; index < source->info.frameCount; ++index) {
        bool bgrOrder = false;
        int32_t result = source->reader->readFrame(source->state, index, &frame, &bgrOrder, message);
        if (result == CLI_OK) {
            result = FrameToLuma(frame, bgrOrder, &luma, message);
        }
        // Any failing frame ends the pass, leaving hasValueRange and hasClipping unset.
        if (result != CLI_OK) {
            return result;
        }
        if (counting) {
            CountClippedValues(luma, source->conversion, &clipping);
        } else {
            ExtendValueRange(luma, &minimum, &maximum, &found);
        }
    }
    if (counting) {
        source->info.hasClipping = true;
        source->info.clipping = clipping;
        return CLI_OK;
    }
    source->info.hasValueRange = true;
    source->info.valueMinimum = minimum;
    source->info.valueMaximum = maximum;
    return CLI_OK;
}

// The checks every kind of source ends with: frame count, conversion, and the range for scale.
int32_t FinishOpen(StackSource* source, const std::string& label, std::string* message)
{
    // Checked before conversion, so a one-frame stack is refused without reading its values, e.g.
    // "x.tif: 1 frame; optical flow needs at least two".
    if (source->info.frameCount < 2) {
        *message = label + ": " + std::to_string(source->info.frameCount) +
                   (source->info.frameCount == 1 ? " frame" : " frames") +
                   "; optical flow needs at least two";
        return CLI_ERR_TOO_FEW_FRAMES;
    }
    // These readers hand over 8-bit frames and were given CONVERT_NONE in OpenStackBody, so there
    // is nothing to check or measure.
    if (!source->reader->takesConversion) {
        return CLI_OK;
    }
    std::string reason;
    const int32_t result = CheckConversion(source->info.sampleKind, source->conversion, &reason);
    if (result != CLI_OK) {
        *message = label + ": " + reason;
        return result;
    }
    // Only these modes cost a full extra pass over the frames.
    if (ConversionNeedsRange(source->info.sampleKind, source->conversion) ||
        ConversionClips(source->info.sampleKind, source->conversion)) {
        return ExamineValues(source, message);
    }
    return CLI_OK;
}

// Keep the frames of `range` only: stack frame k becomes stored frame first + k * step, and the frame
// interval grows by the step. Return 0, or CLI_ERR_ARGUMENT / CLI_ERR_TOO_FEW_FRAMES with a message.
int32_t TakeFrameRange(const FrameRange& range, StackSource* source, std::string* message)
{
    const int64_t stored = source->info.frameCount;
    // Compared with the stored count: with 10 stored frames, --frames 2:10 is refused because the
    // last index is 9.
    if (range.last >= stored) {
        *message = source->path + ": --frames " + std::to_string(range.first) + ":" +
                   std::to_string(range.last) + " reaches past the stack's frames 0 to " +
                   std::to_string(stored - 1);
        return CLI_ERR_ARGUMENT;
    }
    source->rangeFirst = range.first;
    source->rangeStep = range.step;
    // E.g. first 2, last 10, step 2 gives (10 - 2) / 2 + 1 = 5 frames (stored 2, 4, 6, 8, 10), and
    // the frame interval doubles.
    source->info.frameCount = (range.last - range.first) / range.step + 1;
    source->info.calibration.frameInterval *= static_cast<double>(range.step);
    if (source->info.frameCount < 2) {
        *message = source->path + ": --frames leaves 1 frame; optical flow needs at least two";
        return CLI_ERR_TOO_FEW_FRAMES;
    }
    return CLI_OK;
}

int32_t OpenStackBody(const StackReader& reader, const StackRequest& request, StackSource* source,
                      std::string* message)
{
    // Refused before open, so no reader state exists yet to release.
    if (!reader.takesPlanes && PlaneChoiceGiven(request.planes)) {
        *message = "--channel, --slice and --time-axis choose planes of a TIFF or OME-TIFF hyperstack, "
                   "not of these inputs";
        return CLI_ERR_OPTION;
    }
    StackOpening opening;
    // On failure the reader has already released its state, so source still holds nothing of it.
    const int32_t result = reader.open(request, &opening, message);
    if (result != CLI_OK) {
        return result;
    }
    // The state first, so that CloseStackSource releases it whatever follows.
    source->reader = &reader;
    source->state = opening.state;
    source->kind = reader.kind;
    source->info = std::move(opening.info);
    // Readers that do not take conversion get CONVERT_NONE, so ConvertFrame only turns their
    // frames into luma.
    source->conversion = reader.takesConversion ? request.conversion : static_cast<int32_t>(CONVERT_NONE);
    source->path = std::move(opening.path);
    source->decodesInPlace = opening.decodesInPlace;
    // Messages about the whole stack name the reader's label, falling back to the path when the
    // label is empty.
    if (const int32_t finished =
            FinishOpen(source, opening.label.empty() ? source->path : opening.label, message)) {
        return finished;
    }
    // Runs after FinishOpen, so any value pass has already seen every stored frame.
    if (request.range.given && !reader.takesRange) {
        return TakeFrameRange(request.range, source, message);
    }
    return CLI_OK;
}

int32_t ReadFramesBody(StackSource* source, int64_t first, int64_t count, uint8_t* destination,
                       std::string* message)
{
    const StackInfo& info = source->info;
    if (source->reader == nullptr) {
        *message = "the stack is not open";
        return CLI_ERR_ARGUMENT;
    }
    // Bounds are written without adding first + count, so huge values cannot overflow. A zero
    // count at first == frameCount passes and reads nothing.
    if (first < 0 || count < 0 || first > info.frameCount || count > info.frameCount - first) {
        *message = std::to_string(count) + " frames from index " + std::to_string(first) +
                   " do not lie within the stack's " + std::to_string(info.frameCount) + " frames";
        return CLI_ERR_ARGUMENT;
    }
    const size_t frameBytes = FrameBytes(info);
    cv::Mat frame;
    for (int64_t i = 0; i < count; ++i) {
        uint8_t* out = destination + static_cast<size_t>(i) * frameBytes;
        if (source->decodesInPlace) {
            // 8-bit grayscale is decoded straight into the caller's memory.
            frame = cv::Mat(info.height, info.width, CV_8UC1, out);
        }
        bool bgrOrder = false;
        // Maps the requested frame to a stored one, e.g. rangeFirst 2, rangeStep 2: frame 3 reads
        // stored frame 8.
        const int64_t stored = source->rangeFirst + (first + i) * source->rangeStep;
        int32_t result = source->reader->readFrame(source->state, stored, &frame, &bgrOrder, message);
        // If the reader decoded into the wrapped memory, frame.data still equals out and the bytes
        // are final. Otherwise the frame is converted into out.
        if (result == CLI_OK && frame.data != out) {
            result = ConvertFrame(source, frame, bgrOrder, out, message);
        }
        if (result != CLI_OK) {
            return result;
        }
    }
    return CLI_OK;
}

// "; frames 2 to 10 every 2" when --frames took part of a stack, else "".
std::string RangeText(const StackSource& source)
{
    // A stack untouched by --frames adds nothing. Otherwise, e.g. rangeFirst 2, 5 frames, step 2
    // gives "; frames 2 to 10 every 2".
    if (source.rangeFirst == 0 && source.rangeStep == 1) return std::string();
    std::string text = "; frames " + std::to_string(source.rangeFirst) + " to " +
                       std::to_string(source.rangeFirst + (source.info.frameCount - 1) * source.rangeStep);
    return source.rangeStep > 1 ? text + " every " + std::to_string(source.rangeStep) : text;
}

}  // namespace

int32_t OpenStackWith(const StackReader& reader, const StackRequest& request, StackSource* source,
                      std::string* message)
{
    // Releases any earlier state first, so a source can be reopened without holding the previous
    // reader's state.
    CloseStackSource(source);
    const int32_t result = Guarded(message, [&] { return OpenStackBody(reader, request, source, message); });
    if (result != CLI_OK) {
        // Releases whatever OpenStackBody stored before a later check failed, e.g. a state kept
        // when FinishOpen refused the stack.
        CloseStackSource(source);
    }
    return result;
}

int32_t OpenStackSource(const std::vector<std::string>& inputs, int32_t conversion, StackSource* source,
                        std::string* message, const FrameRange& range, bool allowShort,
                        const PlaneChoice& planes)
{
    const StackReader* chosen = nullptr;
    StackRequest request;
    // Copying the inputs and running the probes both happen inside Guarded, so an exception there
    // becomes CLI_ERR_INTERNAL.
    const int32_t result = Guarded(message, [&] {
        request.inputs = inputs;
        request.conversion = conversion;
        request.range = range;
        request.allowShort = allowShort;
        request.planes = planes;
        for (const StackReader* reader : STACK_READERS) {
            if (reader->probe(request)) {
                chosen = reader;
                break;
            }
        }
        return static_cast<int32_t>(CLI_OK);
    });
    if (result == CLI_OK && chosen == nullptr) {
        *message = "no reader takes these inputs";
    }
    // The source is closed on either failure, and an unclaimed input returns CLI_ERR_UNSUPPORTED
    // with the message above.
    if (result != CLI_OK || chosen == nullptr) {
        CloseStackSource(source);
        return result != CLI_OK ? result : static_cast<int32_t>(CLI_ERR_UNSUPPORTED);
    }
    return OpenStackWith(*chosen, request, source, message);
}

int32_t ReadFrames(StackSource* source, int64_t first, int64_t count, uint8_t* destination,
                   std::string* message)
{
    // first and count are in the source's frames, after any --frames range, and are mapped to
    // stored frames in ReadFramesBody.
    return Guarded(message, [&] { return ReadFramesBody(source, first, count, destination, message); });
}

void CloseStackSource(StackSource* source)
{
    // The null checks let closed or never-opened sources pass. Resetting to defaults then sets
    // kind 0 and reader null, so a second close does nothing.
    if (source->reader != nullptr && source->state != nullptr) {
        source->reader->close(source->state);
    }
    *source = StackSource();
}

std::string DescribeStackInput(const StackSource& source)
{
    // A closed source has no reader to ask, so the text is empty.
    if (source.reader == nullptr) return std::string();
    // The reader gets the range text so it can place it inside its own words, as in "cells.tif
    // (TIFF stack; frames 2 to 10 every 2)".
    return source.reader->describe(source.state, RangeText(source));
}
