// The plain commands `farneback` and `dis` and the host command lines they stand for.
#include "cli/run/plain_commands.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

#include <CLI/CLI.hpp>

namespace {

// A real as the host's command line reads it back exactly: the shortest text that round-trips.
std::string RealText(double value)
{
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// The parser's check of a value, in words that name the expected form: "" when it is one.
// CLI11 puts the option's name in front, e.g. `--winsize: expected a whole number, got "abc"`.
std::string ExpectWholeNumber(const std::string& text, long long minimum, const char* note)
{
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    const bool whole = !text.empty() && end != text.c_str() && *end == '\0' && errno == 0 &&
                       value >= INT_MIN && value <= INT_MAX;
    if (whole && value >= minimum) return std::string();
    const std::string form =
        minimum > INT_MIN ? "a whole number from " + std::to_string(minimum) : std::string("a whole number");
    return "expected " + form + ", got \"" + text + "\"" + note;
}

std::string ExpectNumber(const std::string& text, bool positive, const char* note)
{
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    const bool number = !text.empty() && end != text.c_str() && *end == '\0' && std::isfinite(value);
    if (number && (!positive || value > 0.0)) return std::string();
    return std::string("expected ") + (positive ? "a number above 0" : "a number") + ", got \"" + text +
           "\"" + note;
}

CLI::Validator WholeNumber(long long minimum = INT_MIN, const char* note = "")
{
    return CLI::Validator(
        [minimum, note](std::string& text) { return ExpectWholeNumber(text, minimum, note); }, "INT");
}

CLI::Validator Number(bool positive = false, const char* note = "")
{
    return CLI::Validator([positive, note](std::string& text) { return ExpectNumber(text, positive, note); },
                          "X");
}

// Add " /KEY=value" when the option was given on the command line.
void AppendGiven(const CLI::App* command, const char* option, const std::string& keyword,
                 const std::string& value, std::string* line)
{
    if (command->count(option) > 0) *line += " /" + keyword + "=" + value;
}

std::string FarnebackLine(const PlainCommandOptions& plain)
{
    const CLI::App* command = plain.farneback;
    std::string line = "DrevlinFarneback";
    AppendGiven(command, "--pyr-scale", "PS", RealText(plain.pyrScale), &line);
    AppendGiven(command, "--levels", "L", std::to_string(plain.levels), &line);
    AppendGiven(command, "--winsize", "W", std::to_string(plain.winsize), &line);
    AppendGiven(command, "--iterations", "N", std::to_string(plain.iterations), &line);
    if (plain.gaussian) line += " /G";
    if (command->count("--poly-n") > 0) {
        line += " /POLY={" + std::to_string(plain.polyN) + ", " + RealText(plain.polySigma) + "}";
    }
    if (plain.pixels) line += " /PXL";
    return line + " " + PLAIN_COMMAND_WAVE;
}

std::string DisLine(const PlainCommandOptions& plain)
{
    std::string line = "DrevlinDIS";
    AppendGiven(plain.dis, "--preset", "PRST", std::to_string(plain.preset), &line);
    if (plain.pixels) line += " /PXL";
    return line + " " + PLAIN_COMMAND_WAVE;
}

}  // namespace

void AddPlainCommands(CLI::App* app, PlainCommandOptions* plain)
{
    CLI::App* farneback = app->add_subcommand("farneback", "Farnebäck's dense optical flow");
    farneback->fallthrough();  // the program's own options may follow the command's
    // A negative level count or a scale of 0 or less means no pyramid to OpenCV, which --levels 0
    // says plainly; the plain options refuse them as slips. The module's own rules check the rest.
    farneback->add_option("--pyr-scale", plain->pyrScale, "image scale between pyramid levels")
        ->check(Number(true, " (for no pyramid give --levels 0)"));
    farneback->add_option("--levels", plain->levels, "pyramid levels")
        ->check(WholeNumber(0, " (0: no pyramid)"));
    farneback->add_option("--winsize", plain->winsize, "averaging window size")->check(WholeNumber());
    farneback->add_option("--iterations", plain->iterations, "iterations per level")->check(WholeNumber());
    CLI::Option* polyN = farneback->add_option("--poly-n", plain->polyN, "neighbourhood of the expansion")
                             ->check(WholeNumber());
    CLI::Option* polySigma =
        farneback->add_option("--poly-sigma", plain->polySigma, "its Gaussian's sigma")->check(Number());
    polyN->needs(polySigma);
    polySigma->needs(polyN);
    farneback->add_flag("--gaussian", plain->gaussian, "Gaussian averaging window");
    farneback->add_flag("--pixels", plain->pixels, "displacements in pixels");
    farneback->add_option("inputs", plain->inputs, "the stack");

    CLI::App* dis = app->add_subcommand("dis", "dense inverse search");
    dis->fallthrough();
    dis->add_option("--preset", plain->preset, "0 ultrafast, 1 fast, 2 medium")->check(WholeNumber());
    dis->add_flag("--pixels", plain->pixels, "displacements in pixels");
    dis->add_option("inputs", plain->inputs, "the stack");

    app->require_subcommand(0, 1);
    plain->farneback = farneback;
    plain->dis = dis;
}

std::string PlainCommandLine(const PlainCommandOptions& plain)
{
    if (plain.farneback != nullptr && plain.farneback->parsed()) return FarnebackLine(plain);
    if (plain.dis != nullptr && plain.dis->parsed()) return DisLine(plain);
    return std::string();
}
