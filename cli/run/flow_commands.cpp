// Checking operation command lines with the host's template parser and describing their settings.
#include "cli/run/flow_commands.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "cli/run/exit_codes.h"
#include "cli/run/output_names.h"
#include "host/command_template.h"
#include "host/host_operations.h"

namespace {

// The flow operations this program knows: the waves each makes.
struct KnownOperation {
    const char* name;
    const char* outputX;
    const char* outputY;
    const char* method;  // names the method in file names
};

// An operation is accepted only when the module registered it and it is also listed here; names
// match case-insensitively, and the X and Y names are the waves each command's stack wave is
// checked against.
const KnownOperation KNOWN_OPERATIONS[] = {
    {"DrevlinFarneback", "M_FarnebackDrevlin_X", "M_FarnebackDrevlin_Y", "Farneback"},
    {"DrevlinDIS", "M_DISDrevlin_X", "M_DISDrevlin_Y", "DIS"},
};

// What an operation runs with when a value is not given, and whether it takes the value as an integer
// (truncated toward zero, as the operations do).
struct ParameterDefault {
    const char* name;
    double value;
    bool integer;
};

// Looked up by the template's parameter names with an exact, case-sensitive comparison; a
// parameter missing from this table has no default, so it shows in the settings only when the line
// gives it, and its number is 0 otherwise.
const ParameterDefault PARAMETER_DEFAULTS[] = {
    {"pyr_scale", 0.5, false}, {"levels", 3, true},        {"winsize", 15, true}, {"iterations", 3, true},
    {"poly_n", 5, true},       {"poly_sigma", 1.2, false}, {"preset", 1, true},
};

// Keywords without values and how the summary shows them, given and not given; /PXL shows as the unit.
struct SwitchKeyword {
    const char* keyword;
    const char* given;
    const char* absent;
};

// Matched case-insensitively against keywords that take no values; a switch listed here always
// appears in the settings, given or not, while an unlisted one appears only when given.
const SwitchKeyword SWITCH_KEYWORDS[] = {
    {"G", "flags 256 (Gaussian window)", "flags 0"},
};

// The wave name the template parser met in the line; the lookup answers a placeholder so parsing goes on.
struct WaveCapture {
    std::string name;
    int placeholder = 0;
};

// Each call overwrites the stored name, so if the parser looks up several waves the last one is
// kept; the returned pointer stays valid as long as the capture lives.
void* CaptureWave(void* context, const char* name)
{
    auto* capture = static_cast<WaveCapture*>(context);
    capture->name = name;
    return &capture->placeholder;
}

// Up to ten significant digits without trailing zeros: 1.2 gives "1.2", 0.5 gives "0.5" and 15
// gives "15".
std::string FormatNumber(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

// The value as the operation takes it: integers truncated toward zero, clamped to the 32-bit range.
std::string EffectiveValue(double value, bool integer)
{
    // Non-integer parameters are printed as they are, e.g. pyr_scale 0.5 stays "0.5".
    if (!integer) return FormatNumber(value);
    // NaN and out-of-range values are settled before the cast, because converting them to int32_t
    // is undefined; e.g. 3e9 gives "2147483647".
    if (std::isnan(value)) return "0";
    if (value >= 2147483647.0) return "2147483647";
    if (value <= -2147483648.0) return "-2147483648";
    // The cast truncates toward zero: 15.9 gives "15" and -2.7 gives "-2".
    return std::to_string(static_cast<int32_t>(value));
}

double ReadBlockReal(const std::vector<uint8_t>& block, uint32_t offset)
{
    double value = 0.0;
    // The sum is taken in size_t so a large offset cannot wrap; a value lying past the block's end
    // reads as 0.0, and memcpy reads it whatever the offset's alignment.
    if (static_cast<size_t>(offset) + sizeof value <= block.size())
        std::memcpy(&value, block.data() + offset, sizeof value);
    return value;
}

bool ReadBlockGiven(const std::vector<uint8_t>& block, uint32_t offset)
{
    // The template's given flag is a 32-bit word: any nonzero word counts as given, and an offset
    // past the block reads as not given.
    int32_t word = 0;
    if (static_cast<size_t>(offset) + sizeof word <= block.size())
        std::memcpy(&word, block.data() + offset, sizeof word);
    return word != 0;
}

void AppendSetting(std::string* settings, const std::string& text)
{
    // Settings are joined by ", ", e.g. "winsize 21, iterations 3".
    if (!settings->empty()) *settings += ", ";
    *settings += text;
}

// Describe every keyword's value as the operation will use it, in template order.
void DescribeSettings(const CommandTemplate& tmpl, const std::vector<uint8_t>& block, FlowCommand* command)
{
    // Each template keyword adds exactly one CommandKeyword, so command->keywords follows template
    // order even for keywords the line leaves out.
    for (const CmdTemplateKeyword& keyword : tmpl.keywords) {
        const bool given = ReadBlockGiven(block, keyword.givenOffset);
        CommandKeyword& used = command->keywords.emplace_back();
        used.name = keyword.name;
        used.given = given;
        // A keyword with no parameters is a switch: it adds no values, only its effect on pixels
        // or on the settings text.
        if (keyword.params.empty()) {
            const SwitchKeyword* known = nullptr;
            for (const SwitchKeyword& entry : SWITCH_KEYWORDS) {
                // The loop does not stop at a match, so with duplicate entries the last one wins.
                if (strcasecmp(entry.keyword, keyword.name.c_str()) == 0) known = &entry;
            }
            // /PXL is tested before the table, so it never enters the settings text; it only sets
            // pixels.
            if (strcasecmp(keyword.name.c_str(), "PXL") == 0) {
                command->pixels = given;
            } else if (known != nullptr) {
                AppendSetting(&command->settings, given ? known->given : known->absent);
            } else if (given) {
                // An unlisted switch is shown only when given, with a slash before the name as the
                // template spells it.
                AppendSetting(&command->settings, "/" + keyword.name);
            }
            continue;
        }
        // defaults, params, numbers and values each get one entry per parameter, so index i of
        // each refers to the same parameter.
        for (const CmdTemplateParam& param : keyword.params) {
            const ParameterDefault* fallback = nullptr;
            for (const ParameterDefault& entry : PARAMETER_DEFAULTS) {
                if (param.name == entry.name) fallback = &entry;
            }
            // A parameter without a table entry is treated as non-integer, and its default text is
            // empty.
            const bool integer = fallback != nullptr && fallback->integer;
            const std::string standard = fallback != nullptr ? EffectiveValue(fallback->value, integer) : "";
            used.defaults.push_back(standard);
            used.params.push_back(param.name);
            // numbers keeps the untruncated value: a given winsize of 21.7 is stored as 21.7 while
            // values holds "21".
            used.numbers.push_back(given                 ? ReadBlockReal(block, param.valueOffset)
                                   : fallback != nullptr ? fallback->value
                                                         : 0.0);
            used.values.push_back(given ? EffectiveValue(ReadBlockReal(block, param.valueOffset), integer)
                                        : standard);
            // Given values always enter the settings; absent ones enter only when a default
            // exists, e.g. an absent levels adds "levels 3".
            if (given) {
                AppendSetting(&command->settings,
                              param.name + " " +
                                  EffectiveValue(ReadBlockReal(block, param.valueOffset), integer));
            } else if (fallback != nullptr) {
                AppendSetting(&command->settings,
                              param.name + " " + EffectiveValue(fallback->value, integer));
            }
        }
    }
}

const KnownOperation* FindKnownOperation(const std::string& name)
{
    for (const KnownOperation& known : KNOWN_OPERATIONS) {
        // Case-insensitive, so "drevlindis" finds DrevlinDIS.
        if (strcasecmp(known.name, name.c_str()) == 0) return &known;
    }
    return nullptr;
}

// The first word of a command line.
std::string FirstWord(const std::string& line)
{
    // The same spaces as the template parser's: line ends separate words too.
    const size_t start = line.find_first_not_of(" \t\r\n");
    if (start == std::string::npos) return std::string();
    // A slash also ends the word, so "DrevlinDIS/PRST=2 stack" yields "DrevlinDIS"; a line of only
    // spaces yields an empty word.
    const size_t end = line.find_first_of(" \t\r\n/", start);
    return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Stores the message and returns the status that every refusal in this file gives.
int32_t Refuse(const std::string& text, std::string* message)
{
    *message = text;
    return EXITCODE_COMMAND;
}

}  // namespace

int32_t PrepareFlowCommand(const std::string& line, FlowCommand* command, std::string* message)
{
    *command = FlowCommand();
    // The command is reset first, so after a refusal it holds only the line and nothing from an
    // earlier call.
    command->line = line;
    const std::string word = FirstWord(line);
    const HostOperationInfo* registered = nullptr;
    // registered points into this local copy of the list, so it is used only within this call.
    const std::vector<HostOperationInfo> operations = HostRegisteredOperations();
    for (const HostOperationInfo& info : operations) {
        // Every entry is compared, and the last case-insensitive match wins.
        if (strcasecmp(info.name.c_str(), word.c_str()) == 0) registered = &info;
    }
    const KnownOperation* known = FindKnownOperation(word);
    // Both lookups must succeed: a module operation that has no entry in KNOWN_OPERATIONS is
    // refused just like an unknown word.
    if (registered == nullptr || known == nullptr) {
        std::string names;
        // The message lists the registered names joined by " or "; an empty first word adds no "no
        // such operation" clause.
        for (const HostOperationInfo& info : operations) names += (names.empty() ? "" : " or ") + info.name;
        return Refuse("\"" + line + "\" is not a command line of " + names +
                          (word.empty() ? std::string() : " (\"" + word + "\" is no such operation)"),
                      message);
    }
    CommandTemplate tmpl;
    std::string error;
    // The registered template is parsed on every call, before the line is matched against it.
    if (ParseCommandTemplate(registered->commandTemplate, &tmpl, &error) != 0) {
        return Refuse(registered->name + "'s template cannot be read: " + error, message);
    }
    WaveCapture capture;
    std::vector<uint8_t> block;
    // Filling the block checks the line's tokens against the template, and CaptureWave records the
    // wave name when the parser asks for one.
    if (FillParameterBlock(tmpl, line, CaptureWave, &capture, &block, &error) != 0) {
        return Refuse(registered->name + ": " + error, message);
    }
    // An empty capture means the parser never asked for a wave, so the stack would have no wave to
    // go into.
    if (capture.name.empty()) {
        return Refuse("\"" + line + "\" names no wave to hold the stack; end it with a wave name, e.g. \"" +
                          line + " stack\"",
                      message);
    }
    command->operation = registered->name;
    command->waveName = capture.name;
    command->outputX = known->outputX;
    command->outputY = known->outputY;
    command->method = known->method;
    DescribeSettings(tmpl, block, command);
    // The label is made from the finished command, so it must come after the method and
    // DescribeSettings have filled it.
    command->fileLabel = CommandFileLabel(*command);
    return EXITCODE_OK;
}

int32_t PrepareFlowCommands(const std::vector<std::string>& lines, std::vector<FlowCommand>* commands,
                            std::string* message)
{
    // Cleared first; after a refusal it holds the commands of the lines before the refused one.
    commands->clear();
    for (const std::string& line : lines) {
        FlowCommand command;
        // The first refused line ends the whole preparation with its status and message.
        if (const int32_t status = PrepareFlowCommand(line, &command, message)) return status;
        for (const FlowCommand& earlier : *commands) {
            // Labels compare exactly, case included, against every earlier command.
            if (earlier.fileLabel == command.fileLabel) {
                return Refuse("\"" + earlier.line + "\" and \"" + command.line +
                                  "\" would both write the files named " + command.fileLabel +
                                  "; run them with different settings or into different folders",
                              message);
            }
        }
        commands->push_back(command);
    }
    // Every pair is checked, each command against itself too, so "DrevlinDIS M_DISDrevlin_X" is
    // refused on its own; names compare case-insensitively.
    for (const FlowCommand& command : *commands) {
        for (const FlowCommand& other : *commands) {
            if (strcasecmp(command.waveName.c_str(), other.outputX.c_str()) == 0 ||
                strcasecmp(command.waveName.c_str(), other.outputY.c_str()) == 0) {
                return Refuse("\"" + command.line + "\": the stack's wave " + command.waveName +
                                  " is also an output of " + other.operation +
                                  "; name the stack's wave differently",
                              message);
            }
        }
    }
    return EXITCODE_OK;
}
