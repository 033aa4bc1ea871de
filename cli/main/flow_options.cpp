// Reading drevlin-flow's command line: a table of options, each with its own small reader.
#include "cli/main/flow_options.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "cli/cli_errors.h"
#include "cli/main/exit_codes.h"

namespace {

// Identifiers that link each OPTIONS entry to its case in ApplyOption; OPTION_VERSION is the one
// reached through the switch's default.
enum : int32_t {
    OPTION_COMMAND,
    OPTION_OUTPUT,
    OPTION_NPY,
    OPTION_PICTURE,
    OPTION_PICTURE_MAX,
    OPTION_CONVERT,
    OPTION_CHUNK,
    OPTION_THREADS,
    OPTION_MODULE,
    OPTION_QUIET,
    OPTION_HELP,
    OPTION_VERSION
};

// One row of the option table: a short letter, a long name matched without its leading dashes,
// whether a value must follow, and the id that ApplyOption dispatches on.
struct OptionEntry {
    char shortName;  // 0: long form only
    const char* longName;
    bool takesValue;
    int32_t id;
};

// Both finders search this table in order, so short letters and long names must stay unique, since
// the first match wins. Entries without a short letter can only be written as --name.
const OptionEntry OPTIONS[] = {
    {'c', "command", true, OPTION_COMMAND},
    {'o', "output", true, OPTION_OUTPUT},
    {0, "npy", false, OPTION_NPY},
    {0, "picture", true, OPTION_PICTURE},
    {0, "picture-max", true, OPTION_PICTURE_MAX},
    {0, "convert", true, OPTION_CONVERT},
    {0, "chunk", true, OPTION_CHUNK},
    {0, "threads", true, OPTION_THREADS},
    {0, "module", true, OPTION_MODULE},
    {'q', "quiet", false, OPTION_QUIET},
    {'h', "help", false, OPTION_HELP},
    {'V', "version", false, OPTION_VERSION},
};

// Upper bounds for --chunk and --threads; the thread bound also keeps the parsed value within
// int32_t.
constexpr int64_t MAX_CHUNK_FRAMES = 1000000;
constexpr int64_t MAX_THREADS = 1024;

// Read a whole decimal integer. Return false if `text` is not one or lies outside [minimum, maximum].
bool ReadInteger(const std::string& text, int64_t minimum, int64_t maximum, int64_t* value)
{
    // strtoll would accept a leading sign or whitespace, so these are refused first: "-3", "+3"
    // and " 3" all fail even where the range would allow them.
    if (text.empty() || text[0] == '-' || text[0] == '+' ||
        std::isspace(static_cast<unsigned char>(text[0]))) {
        return false;
    }
    // errno is cleared so that an ERANGE from an overflowing number such as "99999999999999999999"
    // is told apart from a value left over from an earlier call.
    errno = 0;
    char* end = nullptr;
    const long long parsed = std::strtoll(text.c_str(), &end, 10);
    // end == start catches text with no digits, and *end != '\0' catches trailing characters, so
    // "12abc" and "12 " are refused; leading zeros are accepted, so "007" gives 7.
    if (errno != 0 || end == text.c_str() || *end != '\0' || parsed < minimum || parsed > maximum) {
        return false;
    }
    *value = parsed;
    return true;
}

// Every refusal of the command line goes through here: the text becomes the message and the result
// is the usage exit code.
int32_t Refuse(const std::string& text, std::string* message)
{
    *message = text;
    return EXITCODE_USAGE;
}

int32_t ReadPictureChoice(const std::string& value, FlowOptions* options, std::string* message)
{
    // The three words are checked before the number, so only text that is none of them is read as
    // a pair index; any whole number from 0 is accepted here, whatever the stack's length.
    if (value == "montage") {
        options->pictureMode = PICTURE_MONTAGE;
    } else if (value == "all") {
        options->pictureMode = PICTURE_ALL;
    } else if (value == "none") {
        options->pictureMode = PICTURE_NONE;
    } else if (ReadInteger(value, 0, INT64_MAX, &options->picturePair)) {
        options->pictureMode = PICTURE_PAIR;
    } else {
        return Refuse("--picture takes montage, all, none or a pair number from 0, not \"" + value + "\"",
                      message);
    }
    return EXITCODE_OK;
}

// Applies one option's value to `options`; options that take no value get an empty string. Returns
// EXITCODE_OK or a refusal, and ParseFlowOptions stops at the first refusal.
int32_t ApplyOption(int32_t id, const std::string& value, FlowOptions* options, std::string* message)
{
    switch (id) {
        // Each -c adds a command line, so repeating it queues several commands in the order given.
        case OPTION_COMMAND: options->commandLines.push_back(value); return EXITCODE_OK;
        case OPTION_OUTPUT:
            if (value.empty()) return Refuse("--output needs a folder name", message);
            options->outputFolder = value;
            return EXITCODE_OK;
        case OPTION_NPY: options->writeNpy = true; return EXITCODE_OK;
        case OPTION_PICTURE: return ReadPictureChoice(value, options, message);
        case OPTION_PICTURE_MAX: {
            char* end = nullptr;
            const double parsed = std::strtod(value.c_str(), &end);
            // For empty text strtod leaves `end` at the start, where *end is already '\0', so
            // emptiness is tested on its own. isfinite refuses "inf" and "nan", the negated
            // comparison also refuses NaN, and "0" and "-1" fail as not positive.
            if (value.empty() || *end != '\0' || !std::isfinite(parsed) || !(parsed > 0.0)) {
                return Refuse("--picture-max takes a positive number, not \"" + value + "\"", message);
            }
            options->pictureMax = parsed;
            return EXITCODE_OK;
        }
        case OPTION_CONVERT:
            // The conversion parser's message is kept and prefixed with the option's name, and its
            // CLI_* result is mapped onto the usage exit code.
            if (ParseConversionMode(value, &options->conversion, message) != CLI_OK) {
                *message = "--convert: " + *message;
                return EXITCODE_USAGE;
            }
            return EXITCODE_OK;
        case OPTION_CHUNK:
            // ReadInteger writes chunkFrames only when the value lies in 2..MAX_CHUNK_FRAMES, so a
            // refused value leaves the earlier setting in place.
            if (!ReadInteger(value, 2, MAX_CHUNK_FRAMES, &options->chunkFrames)) {
                return Refuse("--chunk takes a number of frames from 2 to " +
                                  std::to_string(MAX_CHUNK_FRAMES) + ", not \"" + value + "\"",
                              message);
            }
            return EXITCODE_OK;
        case OPTION_THREADS: {
            int64_t threads = 0;
            if (!ReadInteger(value, 1, MAX_THREADS, &threads)) {
                return Refuse("--threads takes a number from 1 to " + std::to_string(MAX_THREADS) +
                                  ", not \"" + value + "\"",
                              message);
            }
            // The cast keeps every bit, as ReadInteger has already held the value to
            // 1..MAX_THREADS.
            options->threads = static_cast<int32_t>(threads);
            return EXITCODE_OK;
        }
        case OPTION_MODULE:
            if (value.empty()) return Refuse("--module needs a file name", message);
            options->modulePath = value;
            return EXITCODE_OK;
        case OPTION_QUIET: options->quiet = true; return EXITCODE_OK;
        case OPTION_HELP: options->showHelp = true; return EXITCODE_OK;
        // Only OPTION_VERSION reaches the default, as every other id in the table has its own
        // case.
        default: options->showVersion = true; return EXITCODE_OK;
    }
}

// Linear search over the table by exact, case-sensitive name; nullptr means the option is unknown.
const OptionEntry* FindLongOption(const std::string& name)
{
    for (const OptionEntry& option : OPTIONS) {
        if (name == option.longName) return &option;
    }
    return nullptr;
}

const OptionEntry* FindShortOption(char name)
{
    for (const OptionEntry& option : OPTIONS) {
        // Long-only entries carry 0 as their letter, which the first test skips.
        if (option.shortName != 0 && option.shortName == name) return &option;
    }
    return nullptr;
}

}  // namespace

// Scans argv once: options are applied as they come, and everything else is gathered as a
// positional. After the scan, the first positional becomes the command line unless -c gave one,
// and the rest are the inputs. Help and version requests return before any command is required.
int32_t ParseFlowOptions(int argc, char** argv, FlowOptions* options, std::string* message)
{
    std::vector<std::string> positionals;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // A lone "-", any text not starting with '-', and every argument after "--" are
        // positionals.
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            positionals.push_back(argument);
            continue;
        }
        // "--" ends option parsing, so an input whose name starts with '-' can follow it.
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        const OptionEntry* option = nullptr;
        std::string value;
        bool hasValue = false;
        if (argument[1] == '-') {
            // "--chunk=8" splits at the '=' (index 7) into the name "chunk" (from index 2, length
            // 7 - 2 = 5) and the value "8"; without '=' the whole rest is the name, and the value
            // may come from the next argument.
            const size_t equals = argument.find('=');
            option = FindLongOption(
                argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2));
            if (equals != std::string::npos) {
                value = argument.substr(equals + 1);
                hasValue = true;
            }
        } else {
            // A short option is one letter, and any further characters are its value, so
            // "-ofolder" sets the output folder; letters cannot be grouped, and "-qh" is refused
            // because -q takes no value.
            option = FindShortOption(argument[1]);
            if (argument.size() > 2) {
                value = argument.substr(2);
                hasValue = true;
            }
        }
        if (option == nullptr) {
            return Refuse("unknown option \"" + argument + "\"; see --help", message);
        }
        // An attached value on an option that takes none is refused even when it is empty, as in
        // "--npy=".
        if (!option->takesValue && hasValue) {
            return Refuse("option \"" + argument + "\" takes no value", message);
        }
        // The next argument is taken whole as the value even if it begins with '-', so "-o -x"
        // names the folder "-x".
        if (option->takesValue && !hasValue) {
            if (i + 1 >= argc) return Refuse("option \"" + argument + "\" needs a value", message);
            value = argv[++i];
        }
        if (const int32_t status = ApplyOption(option->id, value, options, message)) return status;
    }
    // Help or version needs no command line or inputs; every option before this point was still
    // parsed, and the first bad one has already been refused.
    if (options->showHelp || options->showVersion) return EXITCODE_OK;
    size_t firstInput = 0;
    if (options->commandLines.empty()) {
        if (positionals.empty()) {
            return Refuse(
                "no command line given, e.g. drevlin-flow \"DrevlinDIS stack\" frames.tif; see --help",
                message);
        }
        // Without -c the first positional is the command: "X stack" a.tif b.tif gives the command
        // "X stack" and the inputs a.tif and b.tif. With -c every positional is an input.
        options->commandLines.push_back(positionals[0]);
        firstInput = 1;
    }
    // An empty input list is accepted here and passed on as it is.
    options->inputs.assign(positionals.begin() + static_cast<std::ptrdiff_t>(firstInput), positionals.end());
    return EXITCODE_OK;
}

// The text printed for --help; it is a raw string, so its line breaks and spacing appear exactly
// as written.
std::string FlowUsageText()
{
    return R"(Usage: drevlin-flow [options] "COMMAND" [INPUT...]
       drevlin-flow [options] -c "COMMAND" [-c "COMMAND"...] [INPUT...]

Runs Drevlin's dense optical flow on an image stack the way Tavra runs it: the module file
Drevlin-64.zek is loaded into the stand-in host and COMMAND, a Tavra command line, is run
through the operation's registered template. The wave COMMAND names holds the input stack:
    drevlin-flow "DrevlinFarneback /W=21 /PXL stack" cells.tif
    drevlin-flow -c "DrevlinFarneback stack" -c "DrevlinDIS /PRST=2 stack"

INPUT is a multi-page 8-bit grayscale TIFF, a folder of PNG or TIFF frames, or a list of
frame files in the order given. Without INPUT the built-in sample is used: a textured scene
moving by a known sub-pixel step per frame, so the run can check itself.

Operations:
  DrevlinFarneback [/PS=pyr_scale] [/L=levels] [/W=winsize] [/N=iterations] [/G]
                   [/POLY={poly_n, poly_sigma}] [/PXL] wave
  DrevlinDIS [/PRST=preset (0, 1 or 2)] [/PXL] wave
  Displacements come in the stack's unit (the TIFF's calibration); /PXL keeps pixels.

Options:
  -c, --command CMD    a command line to run; repeat it to run several in one pass
  -o, --output DIR     folder for the results (default ./drevlin-out, made when missing)
      --npy            also write X and Y as NumPy .npy files
      --picture WHICH  colour-wheel PNG: montage (default; up to 12 pairs spread over the
                       stack), all (one picture per pair), N (pair N: frames N and N+1,
                       counted from 0) or none
      --picture-max V  displacement drawn at full colour (default: the longest one drawn)
      --convert MODE   make 8-bit frames of 16-bit, float or colour ones: scale (the
                       stack's minimum..maximum onto 0..255), clip (rounded, clipped to
                       0..255) or shift (16-bit only: the top 8 bits); colour becomes luma
                       (0.299 R + 0.587 G + 0.114 B) first
      --chunk N        frames per invocation (N >= 2); chunks overlap by one frame, so
                       memory stays bounded by N (default: up to 32, fewer for large frames).
                       Every pair is computed on its own, so the results do not depend on N
      --threads N      threads to use (default: every core): OpenCV's thread setting for the
                       run, and so the number of frame pairs computed side by side; the
                       results do not depend on it
      --module PATH    the module file (default: Drevlin-64.zek beside the program or in
                       the folder above it)
  -q, --quiet          print nothing but errors
  -h, --help           show this text
  -V, --version        show the version

Results, in the output folder, for each command. <stem> names the input (cells for cells.tif),
<method> the method and its settings that differ from the defaults (DIS-preset1, Farneback-W21,
Farneback-L5-G-px; a DIS preset is always named, px means values in pixels), <NN> a pair, counted
from 0 and zero-padded as in the summary. Two commands that would write the same names are refused.
  <stem>_<method>_X.tif, _Y.tif           32-bit float stacks, one page per frame pair,
                                          with the stack's calibration and units
  <stem>_<method>_X.npy, _Y.npy           with --npy: float32, shape (pairs, height, width)
  <stem>_<method>_flow.png                the colour-wheel picture (montage)
  <stem>_<method>_flow_pair<NN>.png       with --picture N or --picture all: one pair
A file appears only when it is complete; after an error none of this run's files remain.

Exit status:
  0 success                          5 frames differ in size or kind, or fewer than two
  1 internal error                   6 the operation's template refuses the command line
  2 bad usage                        7 the operation returned an error code
  3 input missing or unreadable      8 results cannot be written
  4 frames need --convert            9 the module cannot be loaded
)";
}
