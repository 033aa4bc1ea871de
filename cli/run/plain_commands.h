// The plain commands `farneback` and `dis`: options in a user's words that become the host's command
// line, which is then run exactly as a -c line is.
#pragma once
#include <string>
#include <vector>

namespace CLI {
class App;
}

// What the plain commands' options gave; unset values are left out of the command line.
struct PlainCommandOptions {
    CLI::App* farneback = nullptr;  // the subcommands, to ask which one was used
    CLI::App* dis = nullptr;
    double pyrScale = 0.0;
    int levels = 0;
    int winsize = 0;
    int iterations = 0;
    int polyN = 0;
    double polySigma = 0.0;
    bool gaussian = false;
    int preset = 0;
    bool pixels = false;
    std::vector<std::string> inputs;
};

// Add the subcommands and their options to `app`; their values land in `plain`, which must outlive
// the parse.
void AddPlainCommands(CLI::App* app, PlainCommandOptions* plain);

// After the parse: the host command line of the plain command used (e.g. "DrevlinFarneback /W=21
// stack"), or "" if none was used.
std::string PlainCommandLine(const PlainCommandOptions& plain);

// The wave name plain command lines give the stack.
constexpr const char* PLAIN_COMMAND_WAVE = "stack";
