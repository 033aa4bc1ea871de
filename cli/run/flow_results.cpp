// Streaming one command's output layers into files, statistics and pictures.
#include "cli/run/flow_results.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>

#include <opencv2/imgproc.hpp>

#include "cli/cli_errors.h"
#include "cli/fields/flow_velocity.h"
#include "cli/pictures/flow_arrows.h"
#include "cli/pictures/flow_picture.h"
#include "cli/run/exit_codes.h"
#include "cli/run/flow_options.h"
#include "cli/run/output_names.h"
#include "numconv/numeric_types.h"

namespace {

// Gathers the colour-wheel settings: the plan's picture scale, the value unit fixed in
// OpenCommandOutputs, and the frame numbering used to label each pair.
FlowPictureOptions PictureOptions(const OutputPlan& plan, const CommandOutputs& outputs)
{
    FlowPictureOptions options;
    options.maxMagnitude = plan.pictureMax;
    options.unit = outputs.valueUnit;
    options.pairDigits = PairNumberDigits(plan.pairCount);
    options.frameFirst = plan.frameFirst;
    options.frameStep = plan.frameStep;
    return options;
}

// The parentheses build a std::string before `kind` is added; `kind + "_pair"` would add two
// character pointers and not compile. With the defaults the result reads "_flow_pair", then
// PairNumberText(pairIndex, plan.pairCount), then ".png".
std::string PairFileSuffix(const OutputPlan& plan, int64_t pairIndex, const char* kind = "_flow")
{
    return kind + ("_pair" + PairNumberText(pairIndex, plan.pairCount)) + ".png";
}

// Arrows are drawn in picture pixels: values in the stack's unit are divided by its pixel steps, and a
// montage tile `shrink` times the frame's size shrinks them alike.
ArrowPictureOptions ArrowOptions(const OutputPlan& plan, const CommandOutputs& outputs, double shrink)
{
    ArrowPictureOptions options;
    options.step = plan.arrowStep;
    const bool pixels = outputs.pixelValues;
    // Pixels per value unit along X: with a step of 0.5 units per pixel and shrink 1, a
    // displacement of 2 units is drawn 4 pixels long; in a tile at shrink 0.25 it is drawn 1 pixel
    // long. Pixel-valued results use a step of 1.
    options.pixelsPerUnitX = shrink / (pixels ? 1.0 : outputs.calibration.stepX);
    options.pixelsPerUnitY = shrink / (pixels ? 1.0 : outputs.calibration.stepY);
    options.unit = outputs.valueUnit;
    options.pairDigits = PairNumberDigits(plan.pairCount);
    options.frameFirst = plan.frameFirst;
    options.frameStep = plan.frameStep;
    options.fullLength = plan.pictureMax;
    return options;
}

// Writes one arrow picture of the given pairs at the given size. The legend's largest value comes
// from the pairs' full-size statistics, not from the shrunk data.
int32_t WriteArrows(const OutputPlan& plan, const std::vector<ArrowPicturePair>& pairs, int32_t width,
                    int32_t height, const std::string& suffix, CommandOutputs* outputs, std::string* message)
{
    const std::string path = OutputPath(plan, *outputs, suffix);
    // 1 for single full-size pairs; for montage tiles it is the tile width over the frame width.
    // The X ratio serves both axes because KeepPictureLayer shrinks both sides by one factor, up
    // to rounding.
    const double shrink = static_cast<double>(width) / plan.width;
    ArrowPictureOptions options = ArrowOptions(plan, *outputs, shrink);
    // The legend's largest displacement is the summary's, of the full-size pairs shown.
    for (const ArrowPicturePair& pair : pairs) {
        // pairStats gets one entry per pair taken so far, so an index outside it is skipped rather
        // than read out of range.
        if (pair.pairIndex >= 0 && static_cast<size_t>(pair.pairIndex) < outputs->pairStats.size())
            options.largest = std::max(options.largest,
                                       outputs->pairStats[static_cast<size_t>(pair.pairIndex)].maxMagnitude);
    }
    // A failed write returns the converted exit code and records no path; only written files reach
    // writtenFiles.
    const int32_t result = WriteArrowPicture(path, pairs, width, height, options, message);
    if (result != CLI_OK) return ExitCodeOfCliError(result);
    outputs->writtenFiles.push_back(path);
    return EXITCODE_OK;
}

// Write one pair's pictures on their own, as soon as it arrives (--picture all).
int32_t WritePairPicture(const OutputPlan& plan, int64_t pairIndex, const float* x, const float* y,
                         const uint8_t* frame, CommandOutputs* outputs, std::string* message)
{
    // Arrows need the pair's frame pixels, so with no chunk pixels the arrow picture is skipped
    // without an error.
    if ((plan.pictureKinds & PICTURE_KIND_ARROWS) != 0 && frame != nullptr) {
        ArrowPicturePair arrows;
        arrows.x = x;
        arrows.y = y;
        arrows.frame = frame;
        arrows.pairIndex = pairIndex;
        // Any nonzero status stops here, before the wheel picture is tried.
        if (int32_t status = WriteArrows(plan, {arrows}, plan.width, plan.height,
                                         PairFileSuffix(plan, pairIndex, "_arrows"), outputs, message))
            return status;
    }
    // Arrows only: the wheel picture is not requested.
    if ((plan.pictureKinds & PICTURE_KIND_WHEEL) == 0) return EXITCODE_OK;
    const std::string path = OutputPath(plan, *outputs, PairFileSuffix(plan, pairIndex));
    FlowPicturePair pair;
    pair.x = x;
    pair.y = y;
    pair.pairIndex = pairIndex;
    // WriteFlowPicture reports the scale it used. pictureMaxUsed keeps the largest over all pairs
    // written so far.
    double used = 0.0;
    const int32_t result = WriteFlowPicture(path, {pair}, plan.width, plan.height,
                                            PictureOptions(plan, *outputs), &used, message);
    if (result != CLI_OK) return ExitCodeOfCliError(result);
    outputs->writtenFiles.push_back(path);
    outputs->pictureMaxUsed = std::max(outputs->pictureMaxUsed, used);
    return EXITCODE_OK;
}

// Keep a pair for the picture drawn at the end; montage tiles are averaged down to MONTAGE_TILE_SIDE.
void KeepPictureLayer(const OutputPlan& plan, int64_t pairIndex, const float* x, const float* y,
                      const uint8_t* frame, CommandOutputs* outputs)
{
    // Copies the pair into owned vectors, because the wave's data belongs to the host and
    // TakeOutputLayers only reaches it during that call.
    PictureLayer layer;
    layer.pairIndex = pairIndex;
    layer.width = plan.width;
    layer.height = plan.height;
    const int32_t longer = std::max(plan.width, plan.height);
    // Only montage tiles shrink; a PICTURE_PAIR layer keeps the full frame size. Example: a longer
    // side of 1000 with a tile side of 250 gives shrink 0.25, so 1000 x 600 becomes 250 x 150.
    if (plan.pictureMode == PICTURE_MONTAGE && longer > MONTAGE_TILE_SIDE) {
        const double shrink = static_cast<double>(MONTAGE_TILE_SIDE) / longer;
        // The floor of 1 stops a very thin frame from rounding one side down to zero pixels.
        layer.width = std::max(1, static_cast<int32_t>(std::lround(plan.width * shrink)));
        layer.height = std::max(1, static_cast<int32_t>(std::lround(plan.height * shrink)));
    }
    const size_t count = static_cast<size_t>(layer.width) * static_cast<size_t>(layer.height);
    layer.x.resize(count);
    layer.y.resize(count);
    const float* sources[2] = {x, y};
    std::vector<float>* targets[2] = {&layer.x, &layer.y};
    for (int i = 0; i < 2; ++i) {
        // These Mat headers wrap the existing buffers without copying. The const_cast is only
        // there because the constructor takes a non-const pointer; the source is only read.
        const cv::Mat source(plan.height, plan.width, CV_32FC1, const_cast<float*>(sources[i]));
        cv::Mat target(layer.height, layer.width, CV_32FC1, targets[i]->data());
        if (layer.width == plan.width && layer.height == plan.height) {
            source.copyTo(target);
        } else {
            // The target already has the requested size and type, so resize writes straight into
            // the layer's vector. INTER_AREA averages blocks of vectors instead of picking single
            // ones.
            cv::resize(source, target, target.size(), 0.0, 0.0, cv::INTER_AREA);
        }
    }
    // One byte per pixel, matching CV_8UC1. When no shrink applies, resizing to the same size just
    // copies the frame.
    if ((plan.pictureKinds & PICTURE_KIND_ARROWS) != 0 && frame != nullptr) {
        layer.frame.resize(count);
        const cv::Mat source(plan.height, plan.width, CV_8UC1, const_cast<uint8_t*>(frame));
        cv::Mat target(layer.height, layer.width, CV_8UC1, layer.frame.data());
        cv::resize(source, target, target.size(), 0.0, 0.0, cv::INTER_AREA);
    }
    outputs->pictureLayers.push_back(std::move(layer));
}

// Reports whether a pair goes into the picture drawn at the end. PICTURE_ALL pairs are written at
// once elsewhere, and PICTURE_NONE keeps none.
bool ShowsInPicture(const OutputPlan& plan, int64_t pairIndex)
{
    if (plan.pictureMode == PICTURE_PAIR) return pairIndex == plan.picturePair;
    if (plan.pictureMode != PICTURE_MONTAGE) return false;
    for (int64_t shown : MontagePairs(plan.pairCount)) {
        if (shown == pairIndex) return true;
    }
    return false;
}

// Compares the measured layer with the built-in sample's true motion, in the same unit: pixels or
// calibrated units as chosen by pixelValues.
int32_t CompareWithSample(const OutputPlan& plan, int64_t pairIndex, const float* x, const float* y,
                          CommandOutputs* outputs, std::string* message)
{
    const size_t count = static_cast<size_t>(plan.width) * static_cast<size_t>(plan.height);
    std::vector<float> trueX(count);
    std::vector<float> trueY(count);
    int32_t result = GetSampleTrueDisplacement(*plan.sample, pairIndex, outputs->pixelValues, trueX.data(),
                                               trueY.data(), message);
    // The measured layer was already divided by the interval in TakeOutputLayers, so the truth is
    // divided alike. Without this, per-time runs would compare velocities with displacements.
    if (result == CLI_OK && plan.perTimeInterval > 0.0)
        DivideFlowLayer(plan.perTimeInterval, static_cast<int64_t>(count), trueX.data(), trueY.data());
    EndpointErrorStats errors;
    // Error statistics are pushed only when both fetching the truth and computing the error
    // succeeded, so pairErrors never gets an entry that is only partly filled.
    if (result == CLI_OK) {
        result = ComputeEndpointError(x, y, trueX.data(), trueY.data(), plan.width, plan.height,
                                      ENDPOINT_ERROR_MARGIN, &errors, message);
    }
    if (result != CLI_OK) return ExitCodeOfCliError(result);
    outputs->pairErrors.push_back(errors);
    return EXITCODE_OK;
}

// The wave must be a float matrix of the stack's rows and columns with `layers` layers.
int32_t CheckOutputWave(const OutputPlan& plan, WaveHandle wave, const std::string& name, int64_t* layers,
                        std::string* message)
{
    int64_t sizes[4] = {0, 0, 0, 0};
    // A missing wave is an internal error: the module did not produce the named output.
    if (wave == nullptr) {
        *message = "the operation made no wave " + name;
        return EXITCODE_INTERNAL;
    }
    // Type, rank, width, height and layer count must all match. TakeOutputLayers takes the layer
    // count from x, so this checks x against itself and y against x.
    if (HostWaveType(wave) != TYPE_FLOAT32 || HostWaveDimensions(wave, sizes) != 3 ||
        sizes[0] != plan.width || sizes[1] != plan.height || sizes[2] != *layers) {
        *message = "the operation's wave " + name + " is not a float stack of " + std::to_string(plan.width) +
                   " x " + std::to_string(plan.height) + " x " + std::to_string(*layers);
        return EXITCODE_INTERNAL;
    }
    return EXITCODE_OK;
}

}  // namespace

// Chooses the pairs a montage shows: every pair when there are at most PICTURE_MONTAGE_PAIRS, and
// none when pairCount is 0.
std::vector<int64_t> MontagePairs(int64_t pairCount)
{
    std::vector<int64_t> pairs;
    if (pairCount <= PICTURE_MONTAGE_PAIRS) {
        for (int64_t i = 0; i < pairCount; ++i) pairs.push_back(i);
        return pairs;
    }
    // For 100 pairs, at = i * 99 / 11 = 9i, giving 0, 9, …, 99. With more than 12 pairs the gap is
    // above 1, so the rounded indices never repeat.
    for (int64_t i = 0; i < PICTURE_MONTAGE_PAIRS; ++i) {
        // Evenly from the first pair to the last; the products stay far below 2^53.
        const double at =
            static_cast<double>(i) * static_cast<double>(pairCount - 1) / (PICTURE_MONTAGE_PAIRS - 1);
        pairs.push_back(static_cast<int64_t>(std::llround(at)));
    }
    return pairs;
}

std::string OutputPath(const OutputPlan& plan, const CommandOutputs& outputs, const std::string& suffix)
{
    // The folder, then the stem and command label joined by "_", then the suffix, which supplies
    // its own separator and extension.
    return plan.folder + "/" + plan.stem + "_" + outputs.command.fileLabel + suffix;
}

// Opens the X and Y files and the derived-field files for one command. Units and geometry are read
// from the first output wave, which is why TakeOutputLayers opens the files on its first chunk.
int32_t OpenCommandOutputs(const OutputPlan& plan, WaveHandle x, CommandOutputs* outputs,
                           std::string* message)
{
    // Dimension -1 asks for the data unit. An empty unit means the values are in pixels.
    outputs->valueUnit = HostGetWaveUnits(x, -1);
    outputs->pixelValues = outputs->valueUnit.empty();
    // Only the label changes to a velocity unit here; the values are divided layer by layer in
    // TakeOutputLayers.
    if (plan.perTimeInterval > 0.0) outputs->valueUnit = VelocityUnit(outputs->valueUnit, plan.timeUnit);
    // The files carry the geometry the module gave its outputs, and the stack's frame timing.
    outputs->calibration = plan.calibration;
    double offset = 0.0;
    HostGetWaveScaling(x, 0, &outputs->calibration.stepX, &offset);
    outputs->calibration.offsetX = offset;
    HostGetWaveScaling(x, 1, &outputs->calibration.stepY, &offset);
    outputs->calibration.offsetY = offset;
    outputs->calibration.unit = HostGetWaveUnits(x, 0);
    // Files always name a unit, so pixel results are labelled "px".
    const std::string fileUnit = outputs->valueUnit.empty() ? std::string("px") : outputs->valueUnit;
    const char* const components[2] = {"_X", "_Y"};
    FloatTiffWriter* tiffs[2] = {&outputs->tiffX, &outputs->tiffY};
    NpyWriter* npys[2] = {&outputs->npyX, &outputs->npyY};
    for (int i = 0; i < 2; ++i) {
        int32_t result = OpenFloatTiffWriter(OutputPath(plan, *outputs, std::string(components[i]) + ".tif"),
                                             plan.width, plan.height, plan.pairCount, outputs->calibration,
                                             fileUnit, tiffs[i], message);
        if (result == CLI_OK && plan.writeNpy) {
            result = OpenNpyWriter(OutputPath(plan, *outputs, std::string(components[i]) + ".npy"),
                                   plan.width, plan.height, plan.pairCount, npys[i], message);
        }
        // Any failure, even midway through the second component, aborts every writer, so no
        // half-opened file is left behind.
        if (result != CLI_OK) {
            AbortCommandOutputs(outputs);
            return ExitCodeOfCliError(result);
        }
    }
    if (int32_t status = OpenDerivedOutputs(plan, outputs, message)) {
        AbortCommandOutputs(outputs);
        return status;
    }
    // Set only once everything is open; later chunks skip opening.
    outputs->opened = true;
    return EXITCODE_OK;
}

// Takes one chunk of output layers starting at pair firstPair. It changes them in place, records
// statistics and pictures, then appends them to the files.
int32_t TakeOutputLayers(const OutputPlan& plan, int64_t firstPair, WaveHandle x, WaveHandle y,
                         CommandOutputs* outputs, std::string* message)
{
    int64_t sizes[4] = {0, 0, 0, 0};
    // The layer count comes from x itself. If x is missing or not three-dimensional this gives 0,
    // and the check below rejects x anyway.
    int64_t layers = x != nullptr && HostWaveDimensions(x, sizes) == 3 ? sizes[2] : 0;
    if (int32_t status = CheckOutputWave(plan, x, outputs->command.outputX, &layers, message)) return status;
    if (int32_t status = CheckOutputWave(plan, y, outputs->command.outputY, &layers, message)) return status;
    // Written as a subtraction so firstPair + layers cannot overflow. The chunk must end at or
    // before the last pair.
    if (firstPair < 0 || layers > plan.pairCount - firstPair) {
        *message = "the operation gave more layers than the stack has pairs";
        return EXITCODE_INTERNAL;
    }
    if (!outputs->opened) {
        if (int32_t status = OpenCommandOutputs(plan, x, outputs, message)) return status;
    }
    // The command line's own steps after the module, on the output waves it is about to kill.
    auto* xData = static_cast<float*>(HostWaveData(x));
    auto* yData = static_cast<float*>(HostWaveData(y));
    const int64_t layerSize = static_cast<int64_t>(plan.width) * plan.height;
    try {
        for (int64_t k = 0; k < layers; ++k) {
            float* layerX = xData + k * layerSize;
            float* layerY = yData + k * layerSize;
            const int64_t pairIndex = firstPair + k;
            // chunkPixels holds one byte per pixel for each layer of the chunk, aligned with the
            // layers, so layer k's frame starts k layer sizes in.
            const uint8_t* frame =
                outputs->chunkPixels != nullptr ? outputs->chunkPixels + k * layerSize : nullptr;
            // Masking, then dividing, then statistics: the statistics, sample errors and pictures
            // all see the same values that go to the files.
            if (FlowMaskActive(plan.mask)) MaskFlowLayer(plan.mask, frame, layerSize, layerX, layerY);
            if (plan.perTimeInterval > 0.0) DivideFlowLayer(plan.perTimeInterval, layerSize, layerX, layerY);
            DisplacementStats stats;
            int32_t result = ComputeDisplacementStats(layerX, layerY, layerSize, &stats, message);
            if (result != CLI_OK) return ExitCodeOfCliError(result);
            outputs->pairStats.push_back(stats);
            if (plan.sample != nullptr) {
                if (int32_t status = CompareWithSample(plan, pairIndex, layerX, layerY, outputs, message))
                    return status;
            }
            if (plan.pictureMode == PICTURE_ALL) {
                if (int32_t status =
                        WritePairPicture(plan, pairIndex, layerX, layerY, frame, outputs, message))
                    return status;
            } else if (ShowsInPicture(plan, pairIndex)) {
                KeepPictureLayer(plan, pairIndex, layerX, layerY, frame, outputs);
            }
        }
    } catch (const std::exception& error) {
        *message = std::string("the results cannot be summarised: ") + error.what();
        return EXITCODE_INTERNAL;
    }
    const float* planes[2] = {xData, yData};
    FloatTiffWriter* tiffs[2] = {&outputs->tiffX, &outputs->tiffY};
    NpyWriter* npys[2] = {&outputs->npyX, &outputs->npyY};
    // X is fully appended, TIFF and then NPY, before Y. A failure partway leaves Y one chunk
    // short; aborting is left to the caller.
    for (int i = 0; i < 2; ++i) {
        int32_t result = AppendPages(tiffs[i], planes[i], layers, message);
        if (result == CLI_OK && plan.writeNpy) result = AppendNpyPages(npys[i], planes[i], layers, message);
        if (result != CLI_OK) return ExitCodeOfCliError(result);
    }
    return AppendDerivedLayers(plan, xData, yData, layers, outputs, message);
}

int32_t FinishCommandOutputs(const OutputPlan& plan, CommandOutputs* outputs, std::string* message)
{
    // Arrow pictures are drawn only when the kept layers carry frame pixels, and that is judged
    // from the first layer alone.
    if (!outputs->pictureLayers.empty() && !outputs->pictureLayers.front().frame.empty()) {
        std::vector<ArrowPicturePair> pairs;
        for (const PictureLayer& layer : outputs->pictureLayers) {
            ArrowPicturePair pair;
            pair.x = layer.x.data();
            pair.y = layer.y.data();
            pair.frame = layer.frame.data();
            pair.pairIndex = layer.pairIndex;
            pairs.push_back(pair);
        }
        const PictureLayer& first = outputs->pictureLayers.front();
        // A single chosen pair is named by its number; a montage gets one fixed name per command.
        const std::string suffix = plan.pictureMode == PICTURE_PAIR
                                       ? PairFileSuffix(plan, plan.picturePair, "_arrows")
                                       : "_arrows.png";
        if (int32_t status = WriteArrows(plan, pairs, first.width, first.height, suffix, outputs, message))
            return status;
    }
    if (!outputs->pictureLayers.empty() && (plan.pictureKinds & PICTURE_KIND_WHEEL) != 0) {
        std::vector<FlowPicturePair> pairs;
        for (const PictureLayer& layer : outputs->pictureLayers) {
            FlowPicturePair pair;
            pair.x = layer.x.data();
            pair.y = layer.y.data();
            pair.pairIndex = layer.pairIndex;
            pairs.push_back(pair);
        }
        const PictureLayer& first = outputs->pictureLayers.front();
        const std::string suffix =
            plan.pictureMode == PICTURE_PAIR ? PairFileSuffix(plan, plan.picturePair) : "_flow.png";
        const std::string path = OutputPath(plan, *outputs, suffix);
        const int32_t result =
            WriteFlowPicture(path, pairs, first.width, first.height, PictureOptions(plan, *outputs),
                             &outputs->pictureMaxUsed, message);
        if (result != CLI_OK) return ExitCodeOfCliError(result);
        outputs->writtenFiles.push_back(path);
    }
    FloatTiffWriter* tiffs[2] = {&outputs->tiffX, &outputs->tiffY};
    NpyWriter* npys[2] = {&outputs->npyX, &outputs->npyY};
    const char* const components[2] = {"_X", "_Y"};
    for (int i = 0; i < 2; ++i) {
        // Each file is listed as written only after it closes without error.
        const int32_t result = CloseFloatTiffWriter(tiffs[i], message);
        if (result != CLI_OK) return ExitCodeOfCliError(result);
        outputs->writtenFiles.push_back(OutputPath(plan, *outputs, std::string(components[i]) + ".tif"));
    }
    // The NPY files are closed only when they were opened, that is when writeNpy is set.
    for (int i = 0; i < 2 && plan.writeNpy; ++i) {
        const int32_t result = CloseNpyWriter(npys[i], message);
        if (result != CLI_OK) return ExitCodeOfCliError(result);
        outputs->writtenFiles.push_back(OutputPath(plan, *outputs, std::string(components[i]) + ".npy"));
    }
    return FinishDerivedOutputs(plan, outputs, message);
}

// Drops every open writer of the command, derived fields included.
void AbortCommandOutputs(CommandOutputs* outputs)
{
    AbortFloatTiffWriter(&outputs->tiffX);
    AbortFloatTiffWriter(&outputs->tiffY);
    AbortNpyWriter(&outputs->npyX);
    AbortNpyWriter(&outputs->npyY);
    AbortDerivedOutputs(&outputs->derived);
    // Finished files are still the run's batch, which the caller discards: no older result is touched.
    outputs->writtenFiles.clear();
    // Cleared so a later TakeOutputLayers would open the files again rather than write to aborted
    // ones.
    outputs->opened = false;
}
