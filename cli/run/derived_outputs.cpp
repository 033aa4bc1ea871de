// Writing the derived fields of one command beside its X and Y stacks.
#include "cli/run/derived_outputs.h"

#include <exception>

#include "cli/cli_errors.h"
#include "cli/fields/flow_velocity.h"
#include "cli/run/exit_codes.h"
#include "cli/run/flow_results.h"

namespace {

// The path of a derived file: the command's output path with "_", the field's name and the
// extension added. Opening and finishing both build names here, so the names noted as written
// match the files opened.
std::string FieldPath(const OutputPlan& plan, const CommandOutputs& outputs, int32_t field,
                      const char* extension)
{
    return OutputPath(plan, outputs, std::string("_") + DerivedFieldName(field) + extension);
}

}  // namespace

// Fixes the geometry, then opens a TIFF and, with writeNpy, an NPY stack per field, in plan order.
// The first failure discards every file opened so far.
int32_t OpenDerivedOutputs(const OutputPlan& plan, CommandOutputs* outputs, std::string* message)
{
    DerivedOutputs* derived = &outputs->derived;
    // Derivatives are taken over the pixel steps in the values' own unit: physical, or 1 for pixels.
    const bool pixels = outputs->pixelValues;
    // With pixel values the steps are 1, so derivatives are per pixel; otherwise they use the
    // calibration's physical steps.
    derived->geometry = DerivedGeometry{plan.width, plan.height, pixels ? 1.0 : outputs->calibration.stepX,
                                        pixels ? 1.0 : outputs->calibration.stepY};
    derived->files.resize(plan.derivedFields.size());
    for (size_t i = 0; i < plan.derivedFields.size(); ++i) {
        DerivedOutput* file = &derived->files[i];
        file->field = plan.derivedFields[i];
        // Divergence and curl of velocities are rates: one per the time unit.
        std::string unit = DerivedFieldUnit(file->field, outputs->valueUnit);
        // A field gets the rate unit only when its own unit is empty and values are divided by the
        // frame interval.
        if (unit.empty() && plan.perTimeInterval > 0.0) unit = RateUnit(plan.timeUnit);
        int32_t result =
            OpenFloatTiffWriter(FieldPath(plan, *outputs, file->field, ".tif"), plan.width, plan.height,
                                plan.pairCount, outputs->calibration, unit, &file->tiff, message);
        if (result == CLI_OK && plan.writeNpy) {
            result = OpenNpyWriter(FieldPath(plan, *outputs, file->field, ".npy"), plan.width, plan.height,
                                   plan.pairCount, &file->npy, message);
        }
        if (result != CLI_OK) {
            // files was sized up front, so this abort covers every entry, including this field's
            // TIFF when only its NPY failed, and it empties the list.
            AbortDerivedOutputs(derived);
            return ExitCodeOfCliError(result);
        }
    }
    return EXITCODE_OK;
}

// x and y hold `layers` consecutive width * height layers. Each field of a layer is computed into
// the shared buffer and appended as one page before the next field overwrites it.
int32_t AppendDerivedLayers(const OutputPlan& plan, const float* x, const float* y, int64_t layers,
                            CommandOutputs* outputs, std::string* message)
{
    DerivedOutputs* derived = &outputs->derived;
    // With no derived fields the call does nothing, including after AbortDerivedOutputs has
    // cleared the list.
    if (derived->files.empty()) return EXITCODE_OK;
    const size_t layerSize = static_cast<size_t>(plan.width) * static_cast<size_t>(plan.height);
    try {
        // Resized on each call but kept between calls, so after the first chunk no allocation
        // takes place.
        derived->layer.resize(layerSize);
    } catch (const std::exception&) {
        *message = "out of memory for the derived fields";
        return EXITCODE_INTERNAL;
    }
    for (int64_t k = 0; k < layers; ++k) {
        const size_t start = static_cast<size_t>(k) * layerSize;
        for (DerivedOutput& file : derived->files) {
            int32_t result = ComputeDerivedField(file.field, x + start, y + start, derived->geometry,
                                                 derived->layer.data(), message);
            if (result == CLI_OK) result = AppendPages(&file.tiff, derived->layer.data(), 1, message);
            if (result == CLI_OK && plan.writeNpy)
                result = AppendNpyPages(&file.npy, derived->layer.data(), 1, message);
            if (result != CLI_OK) return ExitCodeOfCliError(result);
        }
    }
    return EXITCODE_OK;
}

int32_t FinishDerivedOutputs(const OutputPlan& plan, CommandOutputs* outputs, std::string* message)
{
    // A file's name is noted only after its close succeeds. The first failure returns at once.
    for (DerivedOutput& file : outputs->derived.files) {
        int32_t result = CloseFloatTiffWriter(&file.tiff, message);
        if (result != CLI_OK) return ExitCodeOfCliError(result);
        outputs->writtenFiles.push_back(FieldPath(plan, *outputs, file.field, ".tif"));
        if (!plan.writeNpy) continue;
        result = CloseNpyWriter(&file.npy, message);
        if (result != CLI_OK) return ExitCodeOfCliError(result);
        outputs->writtenFiles.push_back(FieldPath(plan, *outputs, file.field, ".npy"));
    }
    return EXITCODE_OK;
}

void AbortDerivedOutputs(DerivedOutputs* derived)
{
    for (DerivedOutput& file : derived->files) {
        AbortFloatTiffWriter(&file.tiff);
        AbortNpyWriter(&file.npy);
    }
    // An empty list makes later appends and finishes do nothing.
    derived->files.clear();
}
