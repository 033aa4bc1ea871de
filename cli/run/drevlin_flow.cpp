// drevlin-flow: runs Drevlin's flow operations on image stacks from the command line. It loads
// Drevlin-64.zek into the stand-in host as Tavra would and runs Tavra command lines through the
// operations' registered templates, streaming the stack through them chunk by chunk.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli_errors.h"
#include "cli/input/mask_image.h"
#include "cli/input/stack_source.h"
#include "cli/output/output_file.h"
#include "cli/run/exit_codes.h"
#include "cli/run/flow_commands.h"
#include "cli/run/flow_options.h"
#include "cli/run/flow_results.h"
#include "cli/run/flow_stream.h"
#include "cli/run/flow_summary.h"
#include "cli/run/interrupt_cleanup.h"
#include "cli/run/memory_estimate.h"
#include "cli/run/module_setup.h"
#include "cli/run/output_folder.h"
#include "cli/run/output_names.h"
#include "cli/run/result_sets.h"
#include "cli/run/settings_check.h"
#include "cli/run/standard_output.h"
#include "cli/run/terminal_text.h"

namespace {

constexpr const char* PROGRAM_NAME = "drevlin-flow";

int32_t ReportError(int32_t status, const std::string& message)
{
    std::fprintf(stderr, "%s: error: %s\n", PROGRAM_NAME, TerminalText(message).c_str());
    return status;
}

// Give the stack the frame interval of --frame-interval (seconds between the input's frames, so times
// the --frames step), and with --per-time make sure there is one. Return 0, or EXITCODE_USAGE.
int32_t SetFrameTiming(const FlowOptions& options, StackSource* source, std::string* message)
{
    StackCalibration& calibration = source->info.calibration;
    if (options.frameInterval > 0.0) {
        calibration.frameInterval = options.frameInterval * static_cast<double>(options.frames.step);
        calibration.timeUnit.assign(1, 's');  // not = "s": GCC 12 warns falsely (-Wrestrict) on that
    }
    if (options.perTime && !(calibration.frameInterval > 0.0)) {
        *message = source->path;
        message->append(source->path.empty() ? "--per-time" : ": --per-time");
        message->append(" needs the time between frames, which the input does not give; add --frame-interval "
                        "SECONDS");
        return EXITCODE_USAGE;
    }
    return EXITCODE_OK;
}

// An open stack: the checks that need its header, before anything is printed, then the streaming, the
// results and the summary.
int32_t RunOpenStack(const FlowOptions& options, const std::vector<FlowCommand>& commands,
                     const std::string& invocation, StackSource* sourcePointer, std::string* stem,
                     std::string* messagePointer)
{
    StackSource& source = *sourcePointer;
    std::string& message = *messagePointer;
    // The rules that depend on the frame size, from the header.
    if (int32_t status = CheckCommandSettings(commands, source.info.width, source.info.height, &message))
        return status;
    if (int32_t status = SetFrameTiming(options, &source, &message)) return status;
    std::vector<uint8_t> mask;
    if (!options.maskPath.empty()) {
        if (int32_t result =
                ReadMaskImage(options.maskPath, source.info.width, source.info.height, &mask, &message))
            return ExitCodeOfCliError(result);
    }
    OutputPlan plan;
    plan.folder = options.outputFolder;
    plan.stem = ResultStem(source, options.frames, options.conversion);
    plan.width = source.info.width;
    plan.height = source.info.height;
    plan.pairCount = source.info.frameCount - 1;
    plan.calibration = source.info.calibration;
    plan.writeNpy = options.writeNpy;
    plan.pictureMode = options.pictureMode;
    plan.picturePair = options.picturePair;
    plan.pictureKinds = options.pictureKinds;
    plan.arrowStep = options.arrowStep;
    plan.pictureMax = options.pictureMax;
    plan.derivedFields = options.derivedFields;
    plan.sample = SampleStackOf(source);
    plan.mask.inside = mask.empty() ? nullptr : mask.data();
    plan.mask.minIntensity = options.minIntensity;
    if (options.perTime) {
        plan.perTimeInterval = source.info.calibration.frameInterval;
        plan.timeUnit = source.info.calibration.timeUnit;
    }
    // Tiles name the stack's own frames: those --frames took, whichever reader took them.
    plan.frameFirst = options.frames.given ? options.frames.first : 0;
    plan.frameStep = options.frames.given ? options.frames.step : 1;
    *stem = plan.stem;
    if (plan.pictureMode == PICTURE_PAIR && plan.picturePair >= plan.pairCount) {
        message = "--picture " + std::to_string(plan.picturePair) + ": the stack has pairs 0 to " +
                  std::to_string(plan.pairCount - 1);
        return EXITCODE_USAGE;
    }
    const int64_t chunkFrames =
        options.chunkFrames > 0 ? options.chunkFrames : DefaultChunkFrames(plan.width, plan.height);
    // The module runs as many pairs side by side as OpenCV's thread setting names (set in RunFlow
    // before any stack was opened; the same call gives the same count).
    const int32_t threads = ApplyOpenCvSettings(options.threads, options.quiet);
    MemoryPlan memory;
    memory.width = plan.width;
    memory.height = plan.height;
    memory.chunkFrames = std::min(chunkFrames, source.info.frameCount);
    memory.converts = source.info.sampleKind != STACK_SAMPLE_GRAY8;
    memory.keepsWholePair = plan.pictureMode == PICTURE_PAIR;
    memory.derivesFields = !plan.derivedFields.empty();
    memory.parallelPairs = std::min<int64_t>(threads, memory.chunkFrames - 1);
    if (int32_t status = CheckMemoryBudget(memory, commands, options.maxMemory, &message)) return status;
    if (options.quiet && !ConversionWarning(source).empty()) {
        std::fprintf(stderr, "%s: warning: %s\n", PROGRAM_NAME,
                     TerminalText(ConversionWarning(source)).c_str());
    }
    if (!options.quiet)
        PrintStackSummary(stdout, source, chunkFrames, ChunkCount(source.info.frameCount, chunkFrames),
                          threads);
    std::fflush(stdout);

    std::vector<std::string> createdFolders;
    std::vector<CommandOutputs> outputs(commands.size());
    for (size_t i = 0; i < commands.size(); ++i) outputs[i].command = commands[i];
    int32_t status = MakeOutputFolder(plan.folder, &createdFolders, &message);
    SetInterruptFolders(createdFolders);
    if (status == EXITCODE_OK) status = OpenResultFolder(plan.folder, &message);
    if (status == EXITCODE_OK) status = CheckResultNameLengths(plan, outputs, &message);
    // Every result of the run is committed together at the end, so a failure leaves the folder as it was.
    BeginOutputBatch();
    if (status == EXITCODE_OK)
        status = RunFlowStream(&source, plan, chunkFrames, !options.quiet, &outputs, &message);
    for (size_t i = 0; i < outputs.size() && status == EXITCODE_OK; ++i) {
        status = FinishCommandOutputs(plan, &outputs[i], &message);
    }
    if (status == EXITCODE_OK)
        status = WriteResultManifests(plan, RunProvenance(invocation, options, source), &outputs, &message);
    if (status == EXITCODE_OK) status = ExitCodeOfCliError(CommitOutputBatch(&message));
    if (status != EXITCODE_OK) {
        for (CommandOutputs& output : outputs) AbortCommandOutputs(&output);
        DiscardOutputBatch();
        CloseOutputFolder();
        RemoveCreatedFolders(createdFolders);
        return status;
    }
    CloseOutputFolder();
    if (!options.quiet) {
        for (const CommandOutputs& output : outputs) PrintCommandSummary(stdout, plan, output);
    }
    return EXITCODE_OK;
}

// One stack: open it, check what needs its header, stream it through the commands, commit its results
// and print its summary. Return 0, or an EXITCODE_* status with a message; nothing stays open.
int32_t RunStack(const FlowOptions& options, const std::vector<std::string>& inputs,
                 const std::vector<FlowCommand>& commands, const std::string& invocation, std::string* stem,
                 std::string* message)
{
    StackSource source;
    if (int32_t result = OpenStackSource(inputs, options.conversion, &source, message, options.frames,
                                         options.allowShort, options.planes)) {
        return result == CLI_ERR_ARGUMENT ? EXITCODE_USAGE : ExitCodeOfCliError(result);
    }
    const int32_t status = RunOpenStack(options, commands, invocation, &source, stem, message);
    CloseStackSource(&source);
    return status;
}

// --each: every input a stack of its own, a line per stack and a count at the end. A failed stack is
// reported and the others still run. Return 0, or the first failed stack's status.
int32_t RunEach(const FlowOptions& options, const std::vector<FlowCommand>& commands,
                const std::string& invocation)
{
    const size_t count = options.inputs.size();
    // Each stack's results are named after it: two inputs of one name would overwrite each other's.
    for (size_t i = 0; i < count; ++i) {
        for (size_t j = 0; j < i; ++j) {
            if (InputPathName(options.inputs[i]) == InputPathName(options.inputs[j])) {
                return ReportError(EXITCODE_USAGE, "--each: " + options.inputs[j] + " and " +
                                                       options.inputs[i] +
                                                       " would write results of the same names; give them "
                                                       "different names or run them into different folders");
            }
        }
    }
    int32_t firstFailure = EXITCODE_OK;
    size_t failed = 0;
    for (size_t i = 0; i < count; ++i) {
        const std::string& input = options.inputs[i];
        std::string stem;
        std::string message;
        const auto start = std::chrono::steady_clock::now();
        const int32_t status = RunStack(options, {input}, commands, invocation, &stem, &message);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (status != EXITCODE_OK) {
            ReportError(status, std::string(input).append(": ").append(message));
            if (firstFailure == EXITCODE_OK) firstFailure = status;
            ++failed;
        }
        if (!options.quiet || status != EXITCODE_OK) {
            std::printf(
                "%s [%zu/%zu] %s: %s (%.3g s)\n", PROGRAM_NAME, i + 1, count, TerminalText(input).c_str(),
                status == EXITCODE_OK ? "done" : ("failed, exit status " + std::to_string(status)).c_str(),
                seconds);
        }
        std::fflush(stdout);
    }
    std::printf("%s: %zu of %zu stacks done, %zu failed\n", PROGRAM_NAME, count - failed, count, failed);
    return firstFailure;
}

// Everything after the options are read: module, commands and their settings, then the stack or stacks.
int32_t RunFlow(const FlowOptions& options, const std::string& invocation)
{
    std::string message;
    std::string modulePath;
    if (int32_t status = FindModuleFile(options.modulePath, &modulePath, &message))
        return ReportError(status, message);
    if (int32_t status = LoadDrevlinModule(modulePath, &message)) return ReportError(status, message);
    std::vector<FlowCommand> commands;
    if (int32_t status = PrepareFlowCommands(options.commandLines, &commands, &message)) {
        return ReportError(status, message);
    }
    // Every setting against the module's rules before the input is opened; those that need the frame
    // size again from the stack's header.
    if (int32_t status = CheckCommandSettings(commands, SETTINGS_PROBE_SIDE, SETTINGS_PROBE_SIDE, &message))
        return ReportError(status, message);
    // OpenCV's settings before any stack is opened, so the decoders' warnings already follow --quiet.
    ApplyOpenCvSettings(options.threads, options.quiet);
    int32_t status = EXITCODE_OK;
    if (options.each) {
        if (options.inputs.empty()) return ReportError(EXITCODE_USAGE, "--each needs at least one INPUT");
        status = RunEach(options, commands, invocation);
    } else {
        std::string stem;
        status = RunStack(options, options.inputs, commands, invocation, &stem, &message);
        if (status != EXITCODE_OK) return ReportError(status, message);
    }
    // The results are in place whatever happens to the summary; a lost summary still fails the run.
    if (int32_t lost = FinishStandardOutput(&message)) return ReportError(lost, message);
    return status;
}

int32_t Main(int argc, char** argv)
{
    FlowOptions options;
    std::string message;
    if (int32_t status = ParseFlowOptions(argc, argv, &options, &message))
        return ReportError(status, message);
    if (options.showHelp) {
        std::fputs(FlowUsageText().c_str(), stdout);
        return EXITCODE_OK;
    }
    if (options.showVersion) {
        std::printf("%s %s (Drevlin %s in a stand-in for Tavra 8.0.4.0)\n", PROGRAM_NAME, DREVLIN_VERSION,
                    DREVLIN_VERSION);
        return EXITCODE_OK;
    }
    return RunFlow(options, InvocationText(argc, argv));
}

}  // namespace

int main(int argc, char** argv)
{
    ReserveStandardStreams();
    // Before anything else, so every later thread leaves the interrupting signals to the clean-up.
    if (const int error = StartInterruptCleanup()) {
        return ReportError(EXITCODE_INTERNAL,
                           std::string("cannot watch for interruptions: ") + std::strerror(error));
    }
    try {
        return Main(argc, argv);
    } catch (const std::bad_alloc&) {
        return ReportError(EXITCODE_INTERNAL, "out of memory");
    } catch (const std::exception& error) {
        return ReportError(EXITCODE_INTERNAL, std::string("unexpected failure: ") + error.what());
    } catch (...) {
        return ReportError(EXITCODE_INTERNAL, "unexpected failure");
    }
}
