// Formatting the run's summary: compact tables, values in the results' own unit.
#include "cli/run/flow_summary.h"

#include <algorithm>
#include <cmath>

#include "cli/fields/flow_velocity.h"
#include "cli/input/sample_kind.h"
#include "cli/run/output_names.h"
#include "cli/run/terminal_text.h"

namespace {

// Formats with printf into a 64-byte buffer. The default gives four significant digits; for
// example, 0.123456 becomes "0.1235".
std::string Number(double value, const char* format = "%.4g")
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string DescribeCalibration(const StackCalibration& c)
{
    // Without a unit, the pixel steps are not shown.
    std::string text = "uncalibrated (pixels)";
    if (!c.unit.empty()) {
        // Equal steps are shown once, as "0.65 µm per pixel". Unequal steps are shown as "0.65 x
        // 0.8 µm per pixel".
        text = c.stepX == c.stepY ? Number(c.stepX) : Number(c.stepX) + " x " + Number(c.stepY);
        text += " " + c.unit + " per pixel";
    }
    if (c.frameInterval > 0.0)
        text += ", " + Number(c.frameInterval) + " " + (c.timeUnit.empty() ? "s" : c.timeUnit) + " per frame";
    return text;
}

std::string UnitLabel(const CommandOutputs& outputs)
{
    // An empty value unit means pixels and prints as "px". Other units pass through TerminalText.
    return outputs.valueUnit.empty() ? std::string("px") : TerminalText(outputs.valueUnit);
}

// Right-align `text` in `width` characters; UTF-8 units like "µm" count as the characters they show.
std::string PadLeft(const std::string& text, size_t width)
{
    size_t shown = 0;
    for (char c : text) {
        // Counts only bytes that are not UTF-8 continuation bytes (10xxxxxx), so "µm", three
        // bytes, counts as 2. Text wider than `width` is left uncut.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++shown;
    }
    return std::string(shown < width ? width - shown : 0, ' ') + text;
}

void PrintPairRow(FILE* out, const std::string& pair, const DisplacementStats& stats)
{
    // Each number takes 14 columns, the width the header pads its titles to.
    std::fprintf(out, "  %6s %14.4g %14.4g %14.4g %14.4g\n", pair.c_str(), stats.meanX, stats.meanY,
                 stats.meanMagnitude, stats.maxMagnitude);
}

void PrintPairTable(FILE* out, const CommandOutputs& outputs)
{
    const auto pairs = static_cast<int64_t>(outputs.pairStats.size());
    const std::string unit = " (" + UnitLabel(outputs) + ")";
    std::fprintf(out, "  %6s %s %s %s %s\n", "pair", PadLeft("mean x" + unit, 14).c_str(),
                 PadLeft("mean y" + unit, 14).c_str(), PadLeft("mean |d|" + unit, 14).c_str(),
                 PadLeft("max |d|" + unit, 14).c_str());
    for (int64_t i = 0; i < pairs; ++i) {
        // Long tables skip the middle. For example, with 20 pairs the rows for pairs 0 to 4 print,
        // then "...", then `i` jumps to 15 and the rows for pairs 15 to 19 print.
        if (pairs > SUMMARY_FULL_TABLE_PAIRS && i == SUMMARY_EDGE_ROWS) {
            std::fprintf(out, "  %6s\n", "...");
            i = pairs - SUMMARY_EDGE_ROWS;
        }
        PrintPairRow(out, PairNumberText(i, pairs), outputs.pairStats[static_cast<size_t>(i)]);
    }
    if (pairs > SUMMARY_FULL_TABLE_PAIRS) {
        // The whole stack in one row: means weighted by the vectors counted, the largest length.
        DisplacementStats all;
        double weight = 0.0;
        for (const DisplacementStats& s : outputs.pairStats) {
            const auto n = static_cast<double>(s.finiteCount);
            all.meanX += s.meanX * n;
            all.meanY += s.meanY * n;
            all.meanMagnitude += s.meanMagnitude * n;
            // The largest length is a plain maximum, not weighted.
            all.maxMagnitude = std::max(all.maxMagnitude, s.maxMagnitude);
            weight += n;
        }
        if (weight > 0.0) {
            all.meanX /= weight;
            all.meanY /= weight;
            all.meanMagnitude /= weight;
        }
        // Only long tables get the "all" row, since short tables already show every pair.
        PrintPairRow(out, "all", all);
    }
}

// Pools the per-pair mean errors, weighted by each pair's count. "Worst pair" is the highest
// per-pair mean, and "largest" is the highest single error.
void PrintEndpointError(FILE* out, const OutputPlan& plan, const CommandOutputs& outputs)
{
    double sum = 0.0;
    double worstPair = 0.0;
    double largest = 0.0;
    int64_t count = 0;
    for (const EndpointErrorStats& e : outputs.pairErrors) {
        sum += e.meanError * static_cast<double>(e.count);
        count += e.count;
        worstPair = std::max(worstPair, e.meanError);
        largest = std::max(largest, e.maxError);
    }
    // When no pair counted any error, nothing is printed.
    if (count == 0) return;
    const double mean = sum / static_cast<double>(count);
    const double pixel = plan.sample->pixelSize;
    std::string text = Number(mean) + " " + UnitLabel(outputs);
    const std::string pixelUnit =
        plan.perTimeInterval > 0.0 ? VelocityUnit("", plan.timeUnit) : std::string("px");
    // Values in a calibrated unit are also given in pixels, divided by the sample's pixel size.
    // For example, 0.13 µm with 0.65 µm pixels is 0.2 px. With --per-time, the pixel unit is a
    // rate built by VelocityUnit.
    if (!outputs.pixelValues)
        text.append(" (").append(Number(mean / pixel)).append(" ").append(pixelUnit).append(")");
    // The known motion's length per frame. For example, shifts of 3 and 4 give 5 px.
    const double truth = std::hypot(plan.sample->shiftX, plan.sample->shiftY);
    const std::string unit = std::string(1, ' ').append(UnitLabel(outputs));
    std::fprintf(out,
                 "  endpoint error: mean %s against the known %s px per frame; worst pair %s, largest %s"
                 " (%d-pixel border left out)\n",
                 text.c_str(), Number(truth, "%.3g").c_str(), (Number(worstPair) + unit).c_str(),
                 (Number(largest) + unit).c_str(), ENDPOINT_ERROR_MARGIN);
}

}  // namespace

std::string DescribeStack(const StackSource& source)
{
    const StackInfo& info = source.info;
    std::string text = DescribeStackInput(source) + ": " + std::to_string(info.width) + " x " +
                       std::to_string(info.height) + " pixels, " + std::to_string(info.frameCount) +
                       " frames, " + DescribeSampleKind(info.sampleKind);
    // A reader that takes no conversion gives luma. Otherwise the conversion mode is named, along
    // with the value range mapped onto 0..255 when the stack has one.
    if (info.sampleKind != STACK_SAMPLE_GRAY8 && !source.reader->takesConversion) {
        text += " taken as luma";
    } else if (info.sampleKind != STACK_SAMPLE_GRAY8) {
        text += std::string(" converted to 8 bits by ") + ConversionModeName(source.conversion);
        if (info.hasValueRange)
            text += " (" + Number(info.valueMinimum) + ".." + Number(info.valueMaximum) + " onto 0..255)";
    }
    text += ", " + DescribeCalibration(info.calibration);
    if (const SampleStackSettings* sample = SampleStackOf(source)) {
        // shiftY is printed negated, as a motion up.
        text += "; true motion " + Number(sample->shiftX) + " px right and " + Number(-sample->shiftY) +
                " px up per frame";
    }
    return text;
}

std::string ConversionWarning(const StackSource& source)
{
    // Gives an empty string when nothing clipped; PrintStackSummary prints the warning only when
    // the text is not empty.
    return source.info.hasClipping ? DescribeClipping(source.info.clipping, source.conversion)
                                   : std::string();
}

void PrintStackSummary(FILE* out, const StackSource& source, int64_t chunkFrames, int64_t chunkCount,
                       int32_t threads)
{
    std::fprintf(out, "Stack  %s\n", TerminalText(DescribeStack(source)).c_str());
    const std::string clipping = ConversionWarning(source);
    if (!clipping.empty()) std::fprintf(out, "       warning: %s\n", TerminalText(clipping).c_str());
    const int64_t missing = source.info.missingFrames;
    if (missing != 0) {
        // A negative count means the number of missing frames is unknown.
        const std::string count = missing < 0 ? std::string("an unknown number of") : std::to_string(missing);
        std::fprintf(out, "       cut short: %s frame%s missing at the end (--allow-short)\n", count.c_str(),
                     missing == 1 ? " is" : "s are");
    }
    // A single chunk gets no streaming line.
    if (chunkCount > 1) {
        std::fprintf(out, "       streamed in %lld chunks of up to %lld frames, overlapping by one\n",
                     static_cast<long long>(chunkCount), static_cast<long long>(chunkFrames));
    }
    std::fprintf(out, "       pairs computed on %d thread%s\n", threads, threads == 1 ? "" : "s");
}

void PrintCommandSummary(FILE* out, const OutputPlan& plan, const CommandOutputs& outputs)
{
    const FlowCommand& command = outputs.command;
    const auto pairs = static_cast<int64_t>(outputs.pairStats.size());
    std::fprintf(out, "\n%s\n", TerminalText(command.line).c_str());
    std::fprintf(out, "  settings: %s%svalues in %s%s\n", TerminalText(command.settings).c_str(),
                 command.settings.empty() ? "" : "; ", UnitLabel(outputs).c_str(),
                 command.pixels ? " (/PXL)" : "");
    // The per-pair time is the whole run time divided by the pairs. For example, 2.4 s over 99
    // pairs is 24.2 ms. With no pairs it shows 0 rather than dividing by zero.
    const double perPair = pairs > 0 ? outputs.runSeconds / static_cast<double>(pairs) : 0.0;
    std::fprintf(out, "  time: %s ms per pair (%lld pairs, %lld invocation%s, %s s in all)\n",
                 Number(perPair * 1000.0, "%.3g").c_str(), static_cast<long long>(pairs),
                 static_cast<long long>(outputs.invocations), outputs.invocations == 1 ? "" : "s",
                 Number(outputs.runSeconds, "%.3g").c_str());
    PrintPairTable(out, outputs);
    if (FlowMaskActive(plan.mask) && pairs > 0) {
        // The statistics above are over the pixels the mask and threshold keep.
        double kept = 0.0;
        for (const DisplacementStats& stats : outputs.pairStats)
            kept += static_cast<double>(stats.finiteCount);
        // Left out is 1 − kept / (width × height × pairs). For example, 2,000,000 vectors kept
        // from 512 × 512 frames over 10 pairs gives 23.7%.
        const double pixels = static_cast<double>(plan.width) * plan.height * static_cast<double>(pairs);
        std::fprintf(out, "  masked: %s%% of the pixels left out, the statistics over the rest\n",
                     Number(100.0 * (1.0 - kept / pixels), "%.3g").c_str());
    }
    if (plan.sample != nullptr) PrintEndpointError(out, plan, outputs);
    // A picture per pair can make a long list: name the first few and count the rest.
    std::string files;
    // More than six files show five names and a count. For example, 40 files give five names and
    // "and 35 more files". Six or fewer are all listed.
    const size_t listed = outputs.writtenFiles.size() > SUMMARY_LISTED_FILES ? SUMMARY_LISTED_FILES - 1
                                                                             : outputs.writtenFiles.size();
    for (size_t i = 0; i < listed; ++i) files += (files.empty() ? "" : ", ") + outputs.writtenFiles[i];
    if (listed < outputs.writtenFiles.size()) {
        files += " and " + std::to_string(outputs.writtenFiles.size() - listed) + " more files";
    }
    std::fprintf(out, "  wrote: %s\n", TerminalText(files).c_str());
}
