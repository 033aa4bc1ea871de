// Each command's result set: its names checked before anything is computed, and its manifest, which
// lists the set's files with where they came from, so the set owns its names.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "cli/output/record_lines.h"
#include "cli/run/flow_options.h"
#include "cli/run/flow_results.h"

struct StackSource;

// The manifest's name for a command's set: "<stem>_<method>_manifest.txt" in the output folder.
std::string ManifestPath(const OutputPlan& plan, const CommandOutputs& outputs);

// Refuse names the output folder cannot hold: the longest name each command can write must fit the
// folder's limit on a name's length. Return 0, or EXITCODE_OUTPUT with a message naming it.
int32_t CheckResultNameLengths(const OutputPlan& plan, const std::vector<CommandOutputs>& outputs,
                               std::string* message);

// The command line as a shell would take it back: "drevlin-flow" and each argument, quoted with ''
// where it holds anything but letters, digits and -_./:=,+%@.
std::string InvocationText(int argc, char** argv);

// What every manifest of the run says of where its results came from: the program and its version,
// the time, the whole command line, the input, the frames taken and the conversion.
std::vector<RecordLine> RunProvenance(const std::string& commandLine, const FlowOptions& options,
                                      const StackSource& source);

// Write each command's manifest into the output batch (listing its files, itself included, and adding
// it to them), after the provenance and the command's own line and settings.
// Return 0, or EXITCODE_OUTPUT with a message.
int32_t WriteResultManifests(const OutputPlan& plan, const std::vector<RecordLine>& provenance,
                             std::vector<CommandOutputs>* outputs, std::string* message);
