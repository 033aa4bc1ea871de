// Operation command lines checked against the registered templates before any frame is read.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// One keyword of the operation's template as the line uses it: values as the operation takes them.
struct CommandKeyword {
    std::string name;                   // as the template spells it, e.g. "W"
    bool given = false;                 // the line names it
    std::vector<std::string> values;    // the values the operation runs with, given or default
    std::vector<std::string> defaults;  // the values it runs with when the keyword is absent
    std::vector<std::string> params;    // the template's names of the values, e.g. "winsize"
    std::vector<double> numbers;        // the values as given (or the defaults), before any truncation
};

struct FlowCommand {
    std::string line;       // as the user typed it
    std::string operation;  // the registered name, e.g. "DrevlinDIS"
    std::string waveName;   // the wave the line names: it receives the stack
    std::string outputX;    // the waves the operation makes, e.g. "M_DISDrevlin_X"
    std::string outputY;
    std::string settings;  // the values the operation runs with, defaults included, e.g. "preset 1"
    bool pixels = false;   // /PXL: displacements stay in pixels
    std::string method;    // the method's short name for file names, e.g. "DIS"
    std::vector<CommandKeyword> keywords;  // every keyword of the template, in template order
    std::string fileLabel;  // names the command's result files: the method and its non-default settings
};

// Parse `line` against the template its operation registered, as Tavra's command line does, without running
// it. Return 0, or EXITCODE_COMMAND with the host's message naming the refused token (or saying that the
// line names no wave for the stack).
int32_t PrepareFlowCommand(const std::string& line, FlowCommand* command, std::string* message);

// Prepare every line and label each command's result files after its method and settings. Two commands
// whose files would have the same names are refused, as is a wave name that is also an output name of
// one of the commands (the run would overwrite the stack). Return 0, or EXITCODE_COMMAND with a message.
int32_t PrepareFlowCommands(const std::vector<std::string>& lines, std::vector<FlowCommand>* commands,
                            std::string* message);
