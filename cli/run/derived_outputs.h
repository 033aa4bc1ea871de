// The derived fields of one command (--derive): each a float stack beside X and Y, written as the
// chunks come in.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "cli/fields/derived_fields.h"
#include "cli/output/float_tiff_writer.h"
#include "cli/output/npy_writer.h"

struct OutputPlan;
struct CommandOutputs;

struct DerivedOutput {
    int32_t field = 0;  // DERIVED_*
    FloatTiffWriter tiff;
    NpyWriter npy;
};

struct DerivedOutputs {
    std::vector<DerivedOutput> files;
    DerivedGeometry geometry;
    std::vector<float> layer;  // one computed layer at a time
};

// Start a stack per field of plan.derivedFields, once the command's calibration and value unit are known.
// Return 0, or an EXITCODE_* status with a message; nothing stays on disk.
int32_t OpenDerivedOutputs(const OutputPlan& plan, CommandOutputs* outputs, std::string* message);

// Compute and append every field for `layers` layers of X and Y. Return 0, or an EXITCODE_* status.
int32_t AppendDerivedLayers(const OutputPlan& plan, const float* x, const float* y, int64_t layers,
                            CommandOutputs* outputs, std::string* message);

// Finish every field's files under their names, noting them among the written files.
// Return 0, or an EXITCODE_* status.
int32_t FinishDerivedOutputs(const OutputPlan& plan, CommandOutputs* outputs, std::string* message);

// Give up: the unfinished files are discarded. Safe on outputs never opened.
void AbortDerivedOutputs(DerivedOutputs* derived);
