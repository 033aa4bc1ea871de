// drevlin-flow: runs Drevlin's flow operations on image stacks from the command line. It loads
// Drevlin-64.zek into the stand-in host as Tavra would and runs Tavra command lines through the
// operations' registered templates, streaming the stack through them chunk by chunk.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core/utility.hpp>

#include "cli/cli_errors.h"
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
#include "cli/run/standard_output.h"
#include "cli/run/terminal_text.h"

namespace {

constexpr const char* PROGRAM_NAME = "drevlin-flow";

int32_t ReportError(int32_t status, const std::string& message)
{
    std::fprintf(stderr, "%s: error: %s\n", PROGRAM_NAME, TerminalText(message).c_str());
    return status;
}

// Everything after the options are read: module, commands, stack, streaming, results, summary.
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

    StackSource source;
    if (int32_t result = OpenStackSource(options.inputs, options.conversion, &source, &message,
                                         options.frames, options.allowShort)) {
        return ReportError(result == CLI_ERR_ARGUMENT ? EXITCODE_USAGE : ExitCodeOfCliError(result), message);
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
    if (plan.pictureMode == PICTURE_PAIR && plan.picturePair >= plan.pairCount) {
        CloseStackSource(&source);
        return ReportError(EXITCODE_USAGE, "--picture " + std::to_string(plan.picturePair) +
                                               ": the stack has pairs 0 to " +
                                               std::to_string(plan.pairCount - 1));
    }
    const int64_t chunkFrames =
        options.chunkFrames > 0 ? options.chunkFrames : DefaultChunkFrames(plan.width, plan.height);
    // The module runs as many pairs side by side as OpenCV's thread setting names.
    const int32_t threads = options.threads > 0
                                ? options.threads
                                : static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
    cv::setNumThreads(threads);
    MemoryPlan memory;
    memory.width = plan.width;
    memory.height = plan.height;
    memory.chunkFrames = std::min(chunkFrames, source.info.frameCount);
    memory.converts = source.info.sampleKind != STACK_SAMPLE_GRAY8;
    memory.keepsWholePair = plan.pictureMode == PICTURE_PAIR;
    memory.derivesFields = !plan.derivedFields.empty();
    memory.parallelPairs = std::min<int64_t>(threads, memory.chunkFrames - 1);
    if (int32_t status = CheckMemoryBudget(memory, commands, options.maxMemory, &message)) {
        CloseStackSource(&source);
        return ReportError(status, message);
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
        CloseStackSource(&source);
        return ReportError(status, message);
    }
    CloseOutputFolder();
    if (!options.quiet) {
        for (const CommandOutputs& output : outputs) PrintCommandSummary(stdout, plan, output);
    }
    CloseStackSource(&source);
    // The results are in place whatever happens to the summary; a lost summary still fails the run.
    if (int32_t lost = FinishStandardOutput(&message)) return ReportError(lost, message);
    return EXITCODE_OK;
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
