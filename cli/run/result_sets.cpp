// The names and manifests of each command's result set.
#include "cli/run/result_sets.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "cli/cli_errors.h"
#include "cli/fields/derived_fields.h"
#include "cli/input/stack_source.h"
#include "cli/output/output_file.h"
#include "cli/output/result_manifest.h"
#include "cli/run/exit_codes.h"
#include "cli/run/output_names.h"

namespace {

// Every suffix a command of this plan can write after "<stem>_<method>".
std::vector<std::string> ResultSuffixes(const OutputPlan& plan)
{
    // The manifest's own suffix is included so that its name is held to the folder's limit along
    // with the result files'.
    std::vector<std::string> suffixes = {"_X.tif", "_Y.tif", RESULT_MANIFEST_SUFFIX};
    if (plan.writeNpy) suffixes.insert(suffixes.end(), {"_X.npy", "_Y.npy"});
    for (const int32_t field : plan.derivedFields) {
        for (const char* extension : {".tif", ".npy"})
            suffixes.push_back(std::string("_") + DerivedFieldName(field) + extension);
    }
    if (plan.pictureMode == PICTURE_NONE) return suffixes;
    // Only one pair suffix is checked, the last pair's: for 12 pairs that is PairNumberText(11,
    // 12). The max keeps the index at 0 when pairCount is 0, so it never goes negative. A montage
    // has no pair part at all.
    const std::string pair =
        plan.pictureMode == PICTURE_MONTAGE
            ? std::string()
            : "_pair" + PairNumberText(std::max<int64_t>(plan.pairCount - 1, 0), plan.pairCount);
    if ((plan.pictureKinds & PICTURE_KIND_WHEEL) != 0) suffixes.push_back("_flow" + pair + ".png");
    if ((plan.pictureKinds & PICTURE_KIND_ARROWS) != 0) suffixes.push_back("_arrows" + pair + ".png");
    return suffixes;
}

// The longest file name the output folder takes.
size_t FolderNameLimit(const std::string& folder)
{
    errno = 0;
    const long limit = pathconf(folder.c_str(), _PC_NAME_MAX);
    // pathconf returns -1 when the folder has no limit or cannot be asked; 255 is then assumed,
    // and likewise for a zero result.
    return limit > 0 ? static_cast<size_t>(limit) : size_t{255};
}

// The current time as UTC, e.g. "2026-03-01T12:00:00Z".
std::string UtcNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    char text[32] = "";
    // If gmtime_r fails, text stays empty and the time line reads "".
    if (gmtime_r(&now, &parts) != nullptr) std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

const char* ConversionName(int32_t conversion)
{
    switch (conversion) {
        case CONVERT_SCALE: return "scale";
        case CONVERT_CLIP: return "clip";
        case CONVERT_SHIFT: return "shift";
        // Any code not listed, including CONVERT values added later, is recorded as "none".
        default: return "none";
    }
}

// One argument as a POSIX shell reads it back.
std::string ShellWord(const std::string& word)
{
    // An empty word is never plain, so it comes back as two quotes, which a shell reads as an
    // empty argument.
    bool plain = !word.empty();
    for (const char c : word) {
        plain = plain &&
                (std::isalnum(static_cast<unsigned char>(c)) != 0 || std::strchr("-_./:=,+%@", c) != nullptr);
    }
    if (plain) return word;
    std::string quoted = "'";
    // Inside single quotes a quote cannot be escaped, so each one closes the quoting, adds \' and
    // reopens it: it's becomes 'it'\''s'.
    for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace

std::string InvocationText(int argc, char** argv)
{
    // argv[0] is replaced by the fixed program name, so the text does not depend on the path the
    // program was started by.
    std::string text = "drevlin-flow";
    for (int i = 1; i < argc; ++i) text.append(" ").append(ShellWord(argv[i]));
    return text;
}

std::string ManifestPath(const OutputPlan& plan, const CommandOutputs& outputs)
{
    return OutputPath(plan, outputs, RESULT_MANIFEST_SUFFIX);
}

int32_t CheckResultNameLengths(const OutputPlan& plan, const std::vector<CommandOutputs>& outputs,
                               std::string* message)
{
    // One limit and one list of suffixes, both taken from the plan, serve every command. The first
    // name that is too long stops the check.
    const size_t limit = FolderNameLimit(plan.folder);
    const std::vector<std::string> suffixes = ResultSuffixes(plan);
    for (const CommandOutputs& output : outputs) {
        for (const std::string& suffix : suffixes) {
            // Only the file name is measured, since the limit applies to one name in the folder
            // and not to the whole path.
            const std::string name =
                std::filesystem::path(OutputPath(plan, output, suffix)).filename().string();
            if (name.size() <= limit) continue;
            *message = plan.folder + ": the result name " + name + " is " + std::to_string(name.size()) +
                       " bytes long, and the folder takes names of up to " + std::to_string(limit) +
                       "; give the input a shorter name";
            return EXITCODE_OUTPUT;
        }
    }
    return EXITCODE_OK;
}

std::vector<RecordLine> RunProvenance(const std::string& commandLine, const FlowOptions& options,
                                      const StackSource& source)
{
    std::vector<RecordLine> lines = {{"program", std::string("drevlin-flow ") + DREVLIN_VERSION},
                                     {"time", UtcNow()},
                                     {"invocation", commandLine}};
    // With no input given, the run reads the built-in sample, and that is recorded in place of a
    // path.
    if (options.inputs.empty()) lines.push_back({"input", "the built-in sample"});
    std::error_code error;
    for (const std::string& input : options.inputs) {
        // The error_code overload does not throw; when it fails, the input is recorded as it was
        // given.
        const std::filesystem::path absolute = std::filesystem::absolute(input, error);
        lines.push_back({"input", error ? input : absolute.string()});
    }
    const int64_t last = source.info.frameCount - 1;
    const FrameRange& range = options.frames;
    // A given range prints as first:last:step. Otherwise the whole stack is shown: 120 frames give
    // "0:119 (all 120 frames)".
    lines.push_back({"frames", range.given ? std::to_string(range.first) + ":" + std::to_string(range.last) +
                                                 ":" + std::to_string(range.step) + " (" +
                                                 std::to_string(source.info.frameCount) + " frames)"
                                           : "0:" + std::to_string(last) + " (all " +
                                                 std::to_string(source.info.frameCount) + " frames)"});
    // 8-bit frames are read without conversion, so the option is not recorded for them.
    lines.push_back({"conversion", source.info.sampleKind != STACK_SAMPLE_GRAY8
                                       ? ConversionName(options.conversion)
                                       : "none (8-bit frames)"});
    return lines;
}

int32_t WriteResultManifests(const OutputPlan& plan, const std::vector<RecordLine>& provenance,
                             std::vector<CommandOutputs>* outputs, std::string* message)
{
    for (CommandOutputs& output : *outputs) {
        const std::string path = ManifestPath(plan, output);
        ResultManifest manifest;
        manifest.provenance = provenance;
        // Each manifest repeats the shared provenance, then adds its own command line and
        // settings.
        manifest.provenance.push_back({"command", output.command.line});
        manifest.provenance.push_back({"settings", output.command.settings});
        // The path is appended to the caller's writtenFiles before listing, so the manifest names
        // itself. Only bare file names are listed.
        output.writtenFiles.push_back(path);
        for (const std::string& file : output.writtenFiles)
            manifest.files.push_back(std::filesystem::path(file).filename().string());
        const std::string text = FormatResultManifest(manifest);
        // The loop stops at the first write that fails; manifests already written stay on disk.
        if (WriteWholeOutputFile(path, text.data(), text.size(), message) != CLI_OK) return EXITCODE_OUTPUT;
    }
    return EXITCODE_OK;
}
