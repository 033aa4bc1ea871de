// Operation registration (message 187) and running operations from command lines.
#include "host/host_operations.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "bridge/message_codes.h"
#include "host/command_template.h"
#include "host/host_data_folders.h"
#include "host/host_state.h"
#include "host/host_variables.h"
#include "host/host_waves.h"
#include "host/module_resources.h"
#include "host/operation_call.h"

namespace {

// One entry per accepted registration of message 187, found by name when a command line or a
// parameter block is run.
struct HostOperation {
    CommandTemplate tmpl;
    uintptr_t execute;                        // the module's execute function, called through HostCallExecute
    std::vector<std::string> numericOutputs;  // folded names of the declared output variables
    std::vector<std::string> stringOutputs;
};

std::vector<HostOperation>& Operations()
{
    // Registration refuses duplicate names, compared without regard to case, so each name appears
    // at most once here. FindOperation's first match is therefore the only one.
    static std::vector<HostOperation> operations;
    return operations;
}

// Registrations refused so far by configuration, so the n-th attempt can be singled out.
std::size_t refusedRegistrations = 0;

// The operation whose execute function is running, if any.
const HostOperation* runningOperation = nullptr;

// The folded names of a list such as "V_flag;V_count" (semicolons, commas or spaces between).
std::vector<std::string> OutputNames(const char* list)
{
    // Runs of separators and trailing separators yield no empty names. A null list gives an empty
    // vector, so the operation then declares no outputs of that type.
    std::vector<std::string> names;
    std::string name;
    for (const char* c = list ? list : "";; ++c) {
        if (*c && *c != ';' && *c != ',' && *c != ' ') {
            name += *c;
            continue;
        }
        if (!name.empty()) names.push_back(HostNameKey(name));
        name.clear();
        if (!*c) return names;
    }
}

// Runs the execute function with the operation marked as running (nested runs restore it).
int32_t Execute(const HostOperation* op, void* block)
{
    // Saving the outer operation lets an execute function run another operation: afterwards
    // HostCheckOperationOutput again checks against the outer one's declarations.
    const HostOperation* outer = runningOperation;
    runningOperation = op;
    int32_t code = HostCallExecute(op->execute, block);
    runningOperation = outer;
    return code;
}

const HostOperation* FindOperation(const std::string& name)
{
    // A linear search that compares names ignoring ASCII case, the same comparison HostRunCommand
    // uses for "KillWaves".
    for (const HostOperation& op : Operations())
        if (strcasecmp(op.tmpl.operationName.c_str(), name.c_str()) == 0) return &op;
    return nullptr;
}

int64_t ServeRegisterOperation(const HostRequest& r)
{
    // Arguments: 0 the command template, 1 and 2 the numeric and string output lists, 3 the
    // parameter block size, 4 the execute function.
    auto text = reinterpret_cast<const char*>(static_cast<uintptr_t>(r.args[0]));
    auto execute = static_cast<uintptr_t>(r.args[4]);
    // Only the low 32 bits of argument 3 are kept. They are compared below as unsigned, so a
    // negative size never equals a parsed template's size.
    int32_t blockSize = static_cast<int32_t>(static_cast<uint32_t>(r.args[3] & 0xFFFFFFFFu));
    if (!text || !execute) return HOST_ERR_BAD_ARGUMENTS;
    const HostConfig& config = Host().config;
    // A configured n refuses the n-th attempt, counting accepted and refused attempts but not ones
    // failing for other reasons. With n = 3 and two accepted, the third attempt is refused; the
    // counter then makes the sum 4, so no later attempt matches.
    if (config.refuseRegistration > 0 &&
        std::size_t(config.refuseRegistration) == Operations().size() + 1 + refusedRegistrations)
        return ++refusedRegistrations, config.registrationError;
    HostOperation op{{},
                     execute,
                     OutputNames(reinterpret_cast<const char*>(static_cast<uintptr_t>(r.args[1]))),
                     OutputNames(reinterpret_cast<const char*>(static_cast<uintptr_t>(r.args[2])))};
    std::string error;
    // The parser's error text is dropped; the module only learns HOST_ERR_BAD_COMMAND.
    if (ParseCommandTemplate(text, &op.tmpl, &error) != 0) return HOST_ERR_BAD_COMMAND;
    if (op.tmpl.blockSize != static_cast<uint32_t>(blockSize)) return HOST_ERR_BLOCK_SIZE;
    // Uniqueness is judged by the name the template itself declares, not by anything else the
    // module passed.
    if (FindOperation(op.tmpl.operationName)) return HOST_ERR_DUPLICATE_OPERATION;
    // Nothing is stored until every check has passed, so a failed registration leaves the list
    // unchanged.
    Operations().push_back(std::move(op));
    return 0;
}

const HostServiceEntry operationServices[] = {
    {MSG_REGISTER_OPERATION, 6, ServeRegisterOperation},
};

// The filler's context pointer is ignored here; waves are found by name alone.
void* LookupWave(void*, const char* name) { return HostFindWave(name); }

// Text values of one command line go to the operation as handles the host owns and disposes of
// once the operation has returned, as Tavra does.
struct CommandTexts {
    // The handles are disposed of in the destructor, so they live exactly as long as the
    // CommandTexts object in HostRunCommand.
    std::vector<Handle> handles;
    CommandTexts() = default;
    CommandTexts(const CommandTexts&) = delete;
    CommandTexts& operator=(const CommandTexts&) = delete;
    ~CommandTexts()
    {
        for (Handle h : handles) HostDisposeHandle(h);
    }
};

void* MakeTextHandle(void* context, std::string_view text)
{
    auto* texts = static_cast<CommandTexts*>(context);
    // Reserving room first means push_back cannot throw once the handle exists. Otherwise a new
    // handle could miss the list and never be disposed of.
    texts->handles.reserve(texts->handles.size() + 1);
    Handle h = HostNewHandle(static_cast<int64_t>(text.size()));
    // Null tells the parameter filler that the text could not be allocated; nothing is added to
    // the list.
    if (h == nullptr) return nullptr;
    texts->handles.push_back(h);
    // Empty text still gets a handle, of size 0.
    if (!text.empty()) std::memcpy(*h, text.data(), text.size());
    return h;
}

constexpr const char* KILL_WAVES = "KillWaves";

// The first word of a command line: the operation's name.
std::string OperationName(const std::string& commandLine)
{
    // The same spaces as the template parser's: line ends separate words too.
    size_t start = commandLine.find_first_not_of(" \t\r\n");
    // A blank line gives an empty name, which matches no operation, and HostRunCommand reports it
    // as unknown.
    if (start == std::string::npos) return std::string();
    // A slash also ends the word, so "KillWaves/Z a" names KillWaves.
    size_t end = commandLine.find_first_of(" \t\r\n/", start);
    return commandLine.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

std::span<const HostServiceEntry> HostOperationServices() { return operationServices; }

void HostResetOperations()
{
    Operations().clear();
    refusedRegistrations = 0;
}

std::vector<HostOperationInfo> HostRegisteredOperations()
{
    std::vector<HostOperationInfo> list;
    for (const HostOperation& op : Operations())
        list.push_back({op.tmpl.operationName, op.tmpl.text, static_cast<int32_t>(op.tmpl.blockSize)});
    return list;
}

// The host's own KillWaves: "KillWaves [/Z] name[, name…]" removes the named waves; without /Z a
// name that names no wave is an error (the waves before it are gone already), with it it is passed over.
int32_t RunKillWaves(const std::string& commandLine, std::string* error)
{
    // The command line begins, after spaces, with the operation's name, as HostRunCommand found it.
    std::string rest = commandLine.substr(commandLine.find_first_not_of(" \t") + std::strlen(KILL_WAVES));
    // Here rest is everything after the operation's name; any flag or list follows it after
    // optional spaces or tabs.
    size_t start = rest.find_first_not_of(" \t");
    bool quiet = false;
    // "/Z" is matched without regard to case and only as the first thing after the name. A later
    // "/Z" becomes part of a wave name.
    if (start != std::string::npos && strncasecmp(rest.c_str() + start, "/Z", 2) == 0) {
        quiet = true;
        start += 2;
    }
    rest = start == std::string::npos ? std::string() : rest.substr(start);
    size_t from = 0;
    // The test uses <= so that the piece after the last comma is still handled. Empty pieces, as
    // in "a,,b" or a trailing comma, are skipped without error.
    while (from <= rest.size()) {
        size_t comma = rest.find(',', from);
        std::string name = rest.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        const size_t first = name.find_first_not_of(" \t");
        const size_t last = name.find_last_not_of(" \t");
        name = first == std::string::npos ? std::string() : name.substr(first, last - first + 1);
        if (!name.empty()) {
            WaveHandle wave = HostFindWave(name.c_str());
            if (wave) {
                // A failure while killing stops at once; waves earlier in the list are already
                // gone.
                if (int32_t err = HostKillWave(wave)) return err;
            } else if (!quiet) {
                error->assign("no wave named \"")
                    .append(name)
                    .append("\" in \"")
                    .append(commandLine)
                    .append("\"");
                return HOST_ERR_BAD_COMMAND;
            }
        }
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    return 0;
}

int32_t HostRunCommand(const std::string& commandLine, std::string* error)
{
    std::string name = OperationName(commandLine);
    const HostOperation* op = FindOperation(name);
    // A module's own registered KillWaves takes precedence; the host's version runs only when none
    // is registered.
    if (!op && strcasecmp(name.c_str(), KILL_WAVES) == 0) return RunKillWaves(commandLine, error);
    if (!op) {
        *error = "unknown operation \"" + name + "\" in \"" + commandLine + "\"";
        return HOST_ERR_NO_SUCH_OPERATION;
    }
    // The block and the text handles outlive the execute call. The handles are disposed of only
    // after Execute returns, so the operation may use them throughout its run.
    std::vector<uint8_t> block;
    CommandTexts texts;
    // The CommandTexts object is the context MakeTextHandle receives, tying every text handle the
    // filler creates to this run.
    if (FillParameterBlock(op->tmpl, commandLine, LookupWave, &texts, &block, error, MakeTextHandle) != 0)
        return HOST_ERR_BAD_COMMAND;
    return Execute(op, block.data());
}

// Runs a ready-made parameter block with no command-line parsing. The block's size must equal the
// template's exactly, and the caller's bytes are passed to the execute function unchanged.
int32_t HostExecuteBlock(const std::string& operationName, std::vector<uint8_t>* block, std::string* error)
{
    const HostOperation* op = FindOperation(operationName);
    if (!op) {
        *error = "unknown operation \"" + operationName + "\"";
        return HOST_ERR_NO_SUCH_OPERATION;
    }
    if (block->size() != op->tmpl.blockSize) {
        *error = "parameter block of " + std::to_string(block->size()) + " bytes; " + operationName +
                 " takes " + std::to_string(op->tmpl.blockSize);
        return HOST_ERR_BLOCK_SIZE;
    }
    return Execute(op, block->data());
}

bool HostIsRegisteredOperation(const std::string& name) { return FindOperation(name) != nullptr; }

int32_t HostCheckOperationOutput(bool isString, std::string_view name)
{
    // Outputs can only be checked while an execute function runs. In nested runs, the innermost
    // operation's declarations apply.
    if (!runningOperation) return HOST_ERR_NO_RUNNING_OPERATION;
    const auto& declared = isString ? runningOperation->stringOutputs : runningOperation->numericOutputs;
    // The name is folded with HostNameKey, the same way OutputNames stored the declared names, so
    // case does not matter.
    return std::find(declared.begin(), declared.end(), HostNameKey(name)) != declared.end()
               ? 0
               : HOST_ERR_NOT_AN_OUTPUT;
}

std::string HostErrorMessage(int32_t code)
{
    // A code at or above MODULE_FIRST_ERROR_CODE with a matching message index takes the module's
    // text before any built-in case. With three messages, codes MODULE_FIRST_ERROR_CODE to
    // MODULE_FIRST_ERROR_CODE + 2 are looked up there; any other code falls to the switch. An
    // unknown code gives "error N".
    const auto& messages = LoadedModuleResources().errorMessages;
    if (code >= MODULE_FIRST_ERROR_CODE &&
        code - MODULE_FIRST_ERROR_CODE < static_cast<int32_t>(messages.size()))
        return messages[static_cast<size_t>(code - MODULE_FIRST_ERROR_CODE)];
    switch (code) {
        case 0: return "no error";
        case 17: return "expected an unsigned 8-bit wave";
        case 330: return "the wave parameter refers to no wave";
        case 592: return "expected a three-dimensional wave";
        case 823: return "the DIS preset must be 0, 1 or 2";
        case 978: return "this service must be called on the main thread";
        case 6313: return "the stack needs at least two frames";
        case HOST_ERR_BLOCK_SIZE: return "the parameter block size does not match the command template";
        case HOST_ERR_NO_SUCH_OPERATION: return "no such operation";
        case HOST_ERR_BAD_COMMAND: return "the command line does not fit the operation's template";
        case HOST_ERR_UNSERVED_MESSAGE: return "the host does not serve this message";
        case HOST_ERR_BAD_ARGUMENTS: return "bad arguments to a host service";
        case HOST_ERR_MEMORY_FULL: return "out of memory";
        default: return "error " + std::to_string(code);
    }
}
