// Reading drevlin-flow's command line with CLI11: the program's options, the plain commands and the
// host command lines.
#include "cli/run/flow_options.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <CLI/CLI.hpp>

#include "cli/cli_errors.h"
#include "cli/fields/derived_fields.h"
#include "cli/pictures/flow_arrows.h"
#include "cli/run/exit_codes.h"
#include "cli/run/memory_estimate.h"
#include "cli/run/plain_commands.h"

namespace {

// Upper bound of --chunk; ReadChunk sets the lower bound of 2.
constexpr int64_t MAX_CHUNK_FRAMES = 1000000;
// Upper bound of --threads, which also keeps the value within int32_t for the cast in ReadThreads.
constexpr int64_t MAX_THREADS = 1024;

// Read a whole decimal integer. Return false if `text` is not one or lies outside [minimum, maximum].
bool ReadInteger(const std::string& text, int64_t minimum, int64_t maximum, int64_t* value)
{
    // strtoll would accept a leading sign or leading spaces, so they are refused here: "-1", "+3"
    // and " 4" all fail, while "007" reads as 7.
    if (text.empty() || text[0] == '-' || text[0] == '+' ||
        std::isspace(static_cast<unsigned char>(text[0]))) {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    const long long parsed = std::strtoll(text.c_str(), &end, 10);
    // errno catches overflow, end == text catches a value with no digits, and *end catches
    // trailing text such as "12x"; on failure *value is left untouched.
    if (errno != 0 || end == text.c_str() || *end != '\0' || parsed < minimum || parsed > maximum) {
        return false;
    }
    *value = parsed;
    return true;
}

// Stop the parse with a one-line message; the option's name is part of `text`.
[[noreturn]] void Refuse(const std::string& text) { throw CLI::ValidationError(text); }

// One word of --picture: a kind of picture or which pairs to show.
void ReadPictureWord(const std::string& word, int32_t* kinds, FlowOptions* options)
{
    // Kind words add bits to kinds; montage, all, none and a pair number each set pictureMode, so
    // among several of these the last word wins.
    if (word == "wheel") {
        *kinds |= PICTURE_KIND_WHEEL;
    } else if (word == "arrows") {
        *kinds |= PICTURE_KIND_ARROWS;
    } else if (word == "montage") {
        options->pictureMode = PICTURE_MONTAGE;
    } else if (word == "all") {
        options->pictureMode = PICTURE_ALL;
    } else if (word == "none") {
        options->pictureMode = PICTURE_NONE;
    } else if (ReadInteger(word, 0, INT64_MAX, &options->picturePair)) {
        options->pictureMode = PICTURE_PAIR;
    } else {
        // An empty word, as from "wheel,,arrows" or a trailing comma, is refused here too.
        Refuse("--picture takes wheel, arrows, montage, all, none or a pair number from 0, separated by "
               "commas, not \"" +
               word + "\"");
    }
}

void ReadPictureChoice(const std::string& value, FlowOptions* options)
{
    // kinds starts empty for each --picture, so a repeated --picture that names kinds replaces the
    // kinds of an earlier one rather than adding to them.
    int32_t kinds = 0;
    size_t start = 0;
    for (;;) {
        // Splits on commas: "arrows,3" reads "arrows" and then "3", giving the arrows kind and
        // pair 3; a value without commas is read as one word.
        const size_t comma = value.find(',', start);
        ReadPictureWord(value.substr(start, comma == std::string::npos ? std::string::npos : comma - start),
                        &kinds, options);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (kinds != 0) options->pictureKinds = kinds;  // naming no kind keeps the colour wheel
}

void ReadArrowStep(const std::string& value, FlowOptions* options)
{
    int64_t step = 0;
    // The range comes from the arrow limits and is checked before the value is narrowed to
    // int32_t.
    if (!ReadInteger(value, ARROW_STEP_MIN, ARROW_STEP_MAX, &step)) {
        Refuse("--arrow-step takes a number of pixels from " + std::to_string(ARROW_STEP_MIN) + " to " +
               std::to_string(ARROW_STEP_MAX) + ", not \"" + value + "\"");
    }
    options->arrowStep = static_cast<int32_t>(step);
}

void ReadPictureMax(const std::string& value, FlowOptions* options)
{
    char* end = nullptr;
    const double parsed = std::strtod(value.c_str(), &end);
    // The empty test is needed because strtod on "" leaves end at the terminator; isfinite refuses
    // "inf" and "nan", and !(parsed > 0.0) refuses 0 and negatives.
    if (value.empty() || *end != '\0' || !std::isfinite(parsed) || !(parsed > 0.0)) {
        Refuse("--picture-max takes a positive number, not \"" + value + "\"");
    }
    options->pictureMax = parsed;
}

void ReadConversion(const std::string& value, FlowOptions* options)
{
    std::string reason;
    // The parser's reason follows the option's name, so the one-line message names both.
    if (ParseConversionMode(value, &options->conversion, &reason) != CLI_OK) Refuse("--convert: " + reason);
}

void ReadDerivedFields(const std::string& value, FlowOptions* options)
{
    std::string reason;
    if (ParseDerivedFields(value, &options->derivedFields, &reason) != CLI_OK) Refuse("--derive: " + reason);
}

void ReadFrames(const std::string& value, FlowOptions* options)
{
    std::string reason;
    // The reason follows a space instead of a colon, so it reads as a continuation of "--frames".
    if (ParseFrameRange(value, &options->frames, &reason) != CLI_OK) Refuse("--frames " + reason);
}

void ReadChunk(const std::string& value, FlowOptions* options)
{
    // Writes straight into chunkFrames, which is an int64_t, accepting 2 to MAX_CHUNK_FRAMES
    // frames.
    if (!ReadInteger(value, 2, MAX_CHUNK_FRAMES, &options->chunkFrames)) {
        Refuse("--chunk takes a number of frames from 2 to " + std::to_string(MAX_CHUNK_FRAMES) + ", not \"" +
               value + "\"");
    }
}

void ReadThreads(const std::string& value, FlowOptions* options)
{
    int64_t threads = 0;
    if (!ReadInteger(value, 1, MAX_THREADS, &threads)) {
        Refuse("--threads takes a number from 1 to " + std::to_string(MAX_THREADS) + ", not \"" + value +
               "\"");
    }
    // The cast cannot lose value, because the range stops at MAX_THREADS.
    options->threads = static_cast<int32_t>(threads);
}

void ReadMaxMemory(const std::string& value, FlowOptions* options)
{
    // ReadMemorySize decides which size forms are accepted; the message only shows examples.
    if (!ReadMemorySize(value, &options->maxMemory)) {
        Refuse("--max-memory takes a size such as 800M or 4G, not \"" + value + "\"");
    }
}

void ReadFrameInterval(const std::string& value, FlowOptions* options)
{
    char* end = nullptr;
    const double parsed = std::strtod(value.c_str(), &end);
    // The same checks as --picture-max: a finite number above zero, so "0", "-1" and "inf" are
    // refused.
    if (value.empty() || *end != '\0' || !std::isfinite(parsed) || !(parsed > 0.0)) {
        Refuse("--frame-interval: expected a number of seconds above 0, got \"" + value + "\"");
    }
    options->frameInterval = parsed;
}

void ReadMinIntensity(const std::string& value, FlowOptions* options)
{
    char* end = nullptr;
    const double parsed = std::strtod(value.c_str(), &end);
    // The negated range test also refuses NaN, whose comparisons are all false; infinities fall
    // outside 0 to 255.
    if (value.empty() || *end != '\0' || !(parsed >= 0.0 && parsed <= 255.0)) {
        Refuse("--min-intensity: expected a number from 0 to 255 (the 8-bit frames' values), got \"" + value +
               "\"");
    }
    options->minIntensity = parsed;
}

void ReadMask(const std::string& value, FlowOptions* options)
{
    // An empty value is refused instead of being stored as the path.
    if (value.empty()) Refuse("--mask needs a file name");
    options->maskPath = value;
}

void ReadChannel(const std::string& value, FlowOptions* options)
{
    // Accepts 0 to HYPERSTACK_MAX_PLANES inclusive and writes straight into planes.channel.
    if (!ReadInteger(value, 0, HYPERSTACK_MAX_PLANES, &options->planes.channel)) {
        Refuse("--channel takes a channel number from 0, not \"" + value + "\"");
    }
}

void ReadSlice(const std::string& value, FlowOptions* options)
{
    // Accepts 0 to HYPERSTACK_MAX_PLANES inclusive and writes straight into planes.slice.
    if (!ReadInteger(value, 0, HYPERSTACK_MAX_PLANES, &options->planes.slice)) {
        Refuse("--slice takes a slice number from 0, not \"" + value + "\"");
    }
}

void ReadTimeAxis(const std::string& value, FlowOptions* options)
{
    std::string reason;
    // The reason follows a space, as for --frames.
    if (ParseTimeAxis(value, &options->planes.timeAxis, &reason) != CLI_OK) Refuse("--time-axis " + reason);
}

// An option whose value a reader of ours checks and stores.
struct ValueOption {
    // names uses CLI11's comma-separated form, typeName is the value's placeholder in CLI11's
    // output, and read receives the raw string to check and store.
    const char* names;
    const char* typeName;
    void (*read)(const std::string& value, FlowOptions* options);
};

// clang-format off
const ValueOption VALUE_OPTIONS[] = {
    {"--picture",     "WHICH", ReadPictureChoice},
    {"--picture-max", "V",     ReadPictureMax},
    {"--arrow-step",  "N",     ReadArrowStep},
    {"--convert",     "MODE",  ReadConversion},
    {"--chunk",       "N",     ReadChunk},
    {"--threads",     "N",     ReadThreads},
    {"--derive",      "LIST",  ReadDerivedFields},
    {"--frames",      "RANGE", ReadFrames},
    {"--max-memory",  "SIZE",  ReadMaxMemory},
    {"--frame-interval", "SECONDS", ReadFrameInterval},
    {"--mask",        "FILE",  ReadMask},
    {"--min-intensity", "V",   ReadMinIntensity},
    {"--channel",     "C",     ReadChannel},
    {"--slice",       "Z",     ReadSlice},
    {"--time-axis",   "AXIS",  ReadTimeAxis},
};
// clang-format on

// The program's own options, shared by every form of the command line.
void AddProgramOptions(CLI::App* app, FlowOptions* options)
{
    // Called without names, set_help_flag drops CLI11's built-in help, so -h and --help become an
    // ordinary flag that only sets showHelp.
    app->set_help_flag();  // --help prints FlowUsageText
    app->add_flag("-h,--help", options->showHelp);
    app->add_flag("-V,--version", options->showVersion);
    app->add_flag("-q,--quiet", options->quiet);
    // allow_extra_args(false) makes each -c take exactly one value; repeating -c appends the lines
    // in order.
    app->add_option("-c,--command", options->commandLines)->type_name("CMD")->allow_extra_args(false);
    // The callback runs during parse, so an empty --output is refused as a usage error.
    app->add_option_function<std::string>("-o,--output", [options](const std::string& value) {
        if (value.empty()) Refuse("--output needs a folder name");
        options->outputFolder = value;
    });
    app->add_flag("--npy", options->writeNpy);
    app->add_flag("--allow-short", options->allowShort);
    app->add_flag("--per-time", options->perTime);
    app->add_flag("--each", options->each);
    app->add_option_function<std::string>("--module", [options](const std::string& value) {
        if (value.empty()) Refuse("--module needs a file name");
        options->modulePath = value;
    });
    for (const ValueOption& option : VALUE_OPTIONS) {
        // The lambda captures a pointer into the static table, which outlives the app, instead of
        // a reference to the loop variable.
        const ValueOption* entry = &option;
        app->add_option_function<std::string>(
               option.names, [entry, options](const std::string& value) { entry->read(value, options); })
            ->type_name(option.typeName);
    }
}

// A one-line message for a refused command line, in the program's words where CLI11's are terse.
std::string DescribeParseError(const CLI::ParseError& error)
{
    std::string text = error.what();
    // CLI11's ExtrasError text names the leftover arguments after a colon; only the part after ":
    // " is kept, under the program's own wording.
    if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
        text = "unknown option or argument: " + text.substr(text.find(':') + 2);
    }
    // Every parse error ends by pointing to --help.
    return text + "; see --help";
}

}  // namespace

int32_t ParseFlowOptions(int argc, char** argv, FlowOptions* options, std::string* message)
{
    // The app lives only for this call, and its callbacks write straight into *options, so options
    // keeps whatever was parsed before a refusal.
    CLI::App app("Dense optical flow of image stacks through Drevlin", "drevlin-flow");
    AddProgramOptions(&app, options);
    PlainCommandOptions plain;
    // AddPlainCommands gets the same app, so the plain commands parse in the same pass and their
    // values land in plain.
    AddPlainCommands(&app, &plain);
    std::vector<std::string> positionals;
    // Collects every word that is not an option: the command line in Tavra's form and the inputs.
    app.add_option("args", positionals);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        *message = DescribeParseError(error);
        return EXITCODE_USAGE;
    }
    // Help and version skip the checks below, even when no command was given.
    if (options->showHelp || options->showVersion) return EXITCODE_OK;
    // An empty plain line means no plain command was used; otherwise its line is appended after
    // any -c lines and its own inputs become the run's inputs.
    const std::string plainLine = PlainCommandLine(plain);
    if (!plainLine.empty()) {
        // Positionals here stood before the plain command's name, where the program expects none.
        if (!positionals.empty()) {
            *message = "\"" + positionals[0] + "\" stands before the command; inputs come after its options";
            return EXITCODE_USAGE;
        }
        options->commandLines.push_back(plainLine);
        options->inputs = plain.inputs;
        return EXITCODE_OK;
    }
    size_t firstInput = 0;
    // Without -c, the first positional is the command line, e.g. "DrevlinDIS stack" in
    // drevlin-flow "DrevlinDIS stack" cells.tif; with -c, every positional is an input.
    if (options->commandLines.empty()) {
        if (positionals.empty()) {
            *message = "no command given, e.g. drevlin-flow dis frames.tif; see --help";
            return EXITCODE_USAGE;
        }
        options->commandLines.push_back(positionals[0]);
        firstInput = 1;
    }
    // The remaining positionals are the inputs; none means the built-in sample is used, as the
    // usage text says.
    options->inputs.assign(positionals.begin() + static_cast<std::ptrdiff_t>(firstInput), positionals.end());
    return EXITCODE_OK;
}

std::string FlowUsageText()
{
    // A raw string literal, so its spacing and line breaks are exactly what --help prints.
    return R"(Usage: drevlin-flow [options] farneback [FARNEBACK OPTIONS] [INPUT...]
       drevlin-flow [options] dis [--preset 0|1|2] [--pixels] [INPUT...]
       drevlin-flow [options] "COMMAND" [INPUT...]
       drevlin-flow [options] -c "COMMAND" [-c "COMMAND"...] [INPUT...]

Computes the dense optical flow between every pair of successive frames of an image stack with
Drevlin, the way Tavra runs it: the module file Drevlin-64.zek is loaded into a stand-in for
Tavra and each command runs as a Tavra command line. The plain commands farneback and dis
build that command line, print it in the summary and run it exactly as -c would:
    drevlin-flow farneback --winsize 21 cells.tif   runs  DrevlinFarneback /W=21 stack
    drevlin-flow dis --preset 2 --pixels cells.tif  runs  DrevlinDIS /PRST=2 /PXL stack
In Tavra's form, COMMAND ends with the name of the wave that receives the stack (any name):
    drevlin-flow -c "DrevlinFarneback stack" -c "DrevlinDIS /PRST=2 stack" cells.tif

INPUT is a multi-page TIFF (ImageJ and OME-TIFF stacks and hyperstacks with their
calibration and time step), a folder of PNG or TIFF frames, a list of frame files in the
order given, or a video (.avi, .mp4, .mov, .mkv; its frames become their luma, its frame
rate the results' time step). Without INPUT the built-in sample is used: a textured scene
moving by a known sub-pixel step per frame, so the run can check itself.

Farneback options (Tavra's keyword, default):
      --pyr-scale X     image scale between pyramid levels, above 0 and below 1 (/PS, 0.5)
      --levels N        pyramid levels, 0 for none (/L, 3)
      --winsize N       averaging window (/W, 15)
      --iterations N    iterations per level (/N, 3)
      --poly-n N --poly-sigma X   polynomial expansion's neighbourhood and sigma (/POLY, 5 and 1.2)
      --gaussian        Gaussian averaging window instead of a box (/G)
      --pixels          displacements in pixels (/PXL)
DIS options:
      --preset N        0 ultrafast, 1 fast, 2 medium (/PRST, 1)
      --pixels          displacements in pixels (/PXL)
Displacements come in the stack's length unit (its calibration) unless --pixels (/PXL) is given.
Every setting is checked against the module's rules before the input is opened (those that need
the frame size right after reading its header); a refused one ends the run with status 2.

Options:
  -c, --command CMD    a Tavra command line to run; repeat it to run several in one pass
  -o, --output DIR     folder for the results (default ./drevlin-out, made when missing)
      --npy            also write X, Y and the derived fields as NumPy .npy files
      --picture WHICH  PNG pictures, words separated by commas: wheel (colour wheel, the
                       default), arrows (arrows over the pair's first frame) or both; and
                       montage (default; up to 12 pairs spread over the stack), all (one
                       picture per pair), N (pair N: frames N and N+1, counted from 0) or
                       none. E.g. --picture wheel,arrows or --picture arrows,3
      --picture-max V  displacement drawn at full colour and as an arrow two steps long
                       (default: the longest one drawn), so pictures of runs compare
      --arrow-step N   pixels between arrows (default 24); the longest arrow spans two
                       steps and the picture says what one step stands for
      --derive LIST    also write fields derived from X and Y, a comma-separated list of
                       speed (sqrt(X^2 + Y^2), in the values' unit), angle (degrees from 0 to
                       360, counter-clockwise from right with y pointing up the screen; NaN
                       without motion), divergence (dX/dx + dY/dy) and curl (dY/dx - dX/dy),
                       the last two by central differences in the stack's own axes and units
      --convert MODE   make 8-bit frames of 16-bit, float or colour ones: scale (the
                       stack's minimum..maximum onto 0..255), clip (rounded, clipped to
                       0..255) or shift (16-bit only: the top 8 bits); colour becomes luma
                       (0.299 R + 0.587 G + 0.114 B) first. The summary warns, even with
                       --quiet, when clip or shift clips over 1% of the stack's values
      --channel C      take channel C (counted from 0) of a hyperstack with channels: its
                       time frames in that channel; needed for such a stack
      --slice Z        take slice Z (counted from 0) of a hyperstack with slices
      --time-axis channel|slice   take a stack's channels or slices as its time frames,
                       for stacks whose one axis is labelled so (tifffile's imagej=True
                       without axes labels a time series channels)
      --frames F:L[:S] take frames F to L of the stack or video (counted from 0, L included),
                       every S-th; the frame interval grows by S
      --chunk N        frames per invocation (N >= 2); chunks overlap by one frame, so
                       memory stays bounded by N (default: up to 32, fewer for large frames).
                       Every pair is computed on its own, so the results do not depend on N
      --threads N      threads to use (default: every core; never more than the cores):
                       OpenCV's thread setting for the run, and so the number of frame pairs
                       computed side by side; the results do not depend on it
      --module PATH    the module file (default: Drevlin-64.zek beside the program or in
                       the folder above it)
      --max-memory SIZE  refuse to start when the run is estimated to need more memory than
                       SIZE (e.g. 800M, 4G; default: the memory available)
      --allow-short    accept a stack with fewer frames than its file announces (a cut-off
                       file); the summary says how many are missing
      --per-time       velocities: X, Y and speed divided by the time between the frames
                       of each pair (the frame interval times the --frames step), in the
                       length unit per the stack's time unit (um/s, or px/s with --pixels);
                       divergence and curl then in 1/s. Needs a frame interval
      --frame-interval SECONDS  the time between the input's frames, for a stack that
                       gives none (it also goes into the results) or to replace its own
      --mask FILE      a single-frame image of the frames' size (PNG or TIFF): X, Y and
                       the derived fields are NaN where it is zero, and the statistics and
                       pictures leave those pixels out (the module's flow is unchanged)
      --min-intensity V  likewise NaN where the pair's first frame (after --convert) is
                       below V (0 to 255)
      --each           run every INPUT as a stack of its own (frame files are otherwise one
                       stack), each into its own result names, with a line per stack and a
                       count at the end; a stack that fails does not stop the others
  -q, --quiet          print nothing but errors and the warning of --convert clip or shift
  -h, --help           show this text
  -V, --version        show the version

Results, in the output folder, for each command. <stem> names the input (cells for cells.tif
and cells.ome.tif; cells.avi when another input of that name, such as cells.mp4, lies beside it),
followed by _f<F>-<L> (and s<S> for a step) with --frames and by _scale, _clip or _shift when
--convert converted the frames, e.g. cells_f2-20s3_scale. <method> is the method and its settings that
differ from the defaults (DIS-preset1, Farneback-W21, Farneback-L5-G-px; a DIS preset is always
named, px means values in pixels), <NN> a pair, counted from 0 and zero-padded as in the summary.
Two commands that would write the same names are refused.
  <stem>_<method>_X.tif, _Y.tif           32-bit float time series (ImageJ hyperstacks), one
                                          frame per pair, with the stack's calibration, units
                                          and frame interval
  <stem>_<method>_X.npy, _Y.npy           with --npy: float32, shape (pairs, height, width)
  <stem>_<method>_<field>.tif             with --derive: each field as a float time series
                                          (and .npy with --npy)
  <stem>_<method>_flow.png                the colour-wheel picture (montage)
  <stem>_<method>_flow_pair<NN>.png       with --picture N or --picture all: one pair
  <stem>_<method>_arrows.png, _arrows_pair<NN>.png   the same with --picture arrows
  <stem>_<method>_manifest.txt            the set's files, the command line, input, frames,
                                          conversion, settings, program version and time
The files of a run, derived fields and pictures included, replace older ones together once every
one is complete, and files an older set of the same <stem>_<method> had that the run does not
write again are removed with them; after an error or an interruption (Ctrl-C, SIGTERM, SIGHUP)
the output folder is left as it was. Runs into one folder take turns to commit, and a run killed
while committing is finished by the next run into the folder.

Exit status:
  0 success                          5 frames differ in size or kind, or fewer than two
  1 internal error                   6 a command line is refused by its template, or
                                       its files would clash with another's
  2 bad usage or a refused setting    7 the operation returned an error code
  3 input missing or unreadable      8 results cannot be written
  4 frames need --convert            9 the module cannot be loaded
                                    10 the run would need more memory than it may use
                                    11 the results are committed, but the summary could
                                       not be written to standard output
With --each the status is the first failed stack's, 0 when every stack succeeded.
When standard error is not a terminal, progress is written as plain lines (pairs done,
percentage, elapsed and remaining time), at most one every 10 s and one at the end.
)";
}
