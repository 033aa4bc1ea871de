// Names of result files and the pair numbering they share with pictures and the summary.
#include "cli/run/output_names.h"

#include <strings.h>

#include <cctype>
#include <filesystem>

#include "cli/input/frame_conversion.h"
#include "cli/input/stack_source.h"
#include "cli/run/flow_commands.h"

namespace {

// How a keyword shows in a file name, and whether it shows even with its default value.
struct KeywordLabel {
    const char* keyword;
    const char* label;
    bool always;
};

// A DIS preset decides so much of the result that its files always say which one ran.
const KeywordLabel KEYWORD_LABELS[] = {
    {"PRST", "preset", true},
    {"PXL", "px", false},
};

const KeywordLabel* FindKeywordLabel(const std::string& keyword)
{
    for (const KeywordLabel& entry : KEYWORD_LABELS) {
        if (strcasecmp(entry.keyword, keyword.c_str()) == 0) return &entry;
    }
    return nullptr;
}

// Values joined by "x", e.g. "7x1.5" for /POLY={7, 1.5}.
std::string JoinedValues(const CommandKeyword& keyword)
{
    std::string text;
    for (const std::string& value : keyword.values) text += (text.empty() ? "" : "x") + value;
    return text;
}

// Extensions of the files the stack source reads as a whole stack, lower-case.
const char* const INPUT_EXTENSIONS[] = {".tif", ".tiff", ".png", ".avi", ".mp4", ".mov", ".mkv"};

std::string LowerAscii(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool IsInputExtension(const std::string& extension)
{
    for (const char* known : INPUT_EXTENSIONS) {
        if (LowerAscii(extension) == known) return true;
    }
    return false;
}

// True when the folder of input file `path` holds another input file of the same stem and another
// input extension. Folders do not count: an output folder is often named like its input.
bool HasNamesake(const std::filesystem::path& path)
{
    std::filesystem::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    const std::string stem = path.stem().string();
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const std::filesystem::path other = entries->path();
        if (other.filename() == path.filename()) continue;
        std::error_code kindError;
        if (!entries->is_directory(kindError) && other.stem().string() == stem &&
            IsInputExtension(other.extension().string())) {
            return true;
        }
    }
    return false;
}

// True for an OME-TIFF's name, cells.ome.tif: its ".ome" belongs to the extension.
bool IsOmeTiffName(const std::filesystem::path& path)
{
    const std::string extension = LowerAscii(path.extension().string());
    const std::string stem = path.stem().string();
    return (extension == ".tif" || extension == ".tiff") && stem.size() > 4 &&
           LowerAscii(stem.substr(stem.size() - 4)) == ".ome";
}

}  // namespace

std::string InputPathName(const std::string& input)
{
    std::filesystem::path path(input);
    if (!path.has_filename()) path = path.parent_path();  // "frames/" names the folder "frames"
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        const std::string name = path.filename().string();
        return name.empty() || name == "." || name == ".." ? std::string("stack") : name;
    }
    std::string stem = path.stem().string();
    if (IsOmeTiffName(path)) stem.resize(stem.size() - 4);
    if (stem.empty() || stem == "." || stem == "..") return "stack";
    return HasNamesake(path) ? path.filename().string() : stem;
}

namespace {

// The name of the input alone, before the range and conversion are added.
std::string InputName(const StackSource& source)
{
    return source.kind == STACK_SOURCE_SAMPLE ? std::string("sample") : InputPathName(source.path);
}

const char* ConversionLabel(int32_t conversion)
{
    switch (conversion) {
        case CONVERT_SCALE: return "scale";
        case CONVERT_CLIP: return "clip";
        case CONVERT_SHIFT: return "shift";
        default: return nullptr;
    }
}

}  // namespace

std::string ResultStem(const StackSource& source, const FrameRange& frames, int32_t conversion)
{
    std::string stem = InputName(source);
    if (frames.given) {
        // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on a literal added to a temporary.
        stem.append("_f")
            .append(std::to_string(frames.first))
            .append("-")
            .append(std::to_string(frames.last));
        if (frames.step > 1) stem.append("s").append(std::to_string(frames.step));
    }
    const char* converted =
        source.info.sampleKind != STACK_SAMPLE_GRAY8 ? ConversionLabel(conversion) : nullptr;
    if (converted != nullptr) stem += std::string("_") + converted;
    return stem;
}

std::string CommandFileLabel(const FlowCommand& command)
{
    std::string label = command.method;
    std::string pixels;
    for (const CommandKeyword& keyword : command.keywords) {
        const KeywordLabel* known = FindKeywordLabel(keyword.name);
        const std::string name = known != nullptr ? known->label : keyword.name;
        if (keyword.values.empty()) {
            // /PXL goes last, after the settings of the method itself.
            if (keyword.given) (strcasecmp(keyword.name.c_str(), "PXL") == 0 ? pixels : label) += "-" + name;
            continue;
        }
        const bool differs = keyword.given && keyword.values != keyword.defaults;
        if (differs || (known != nullptr && known->always)) label += "-" + name + JoinedValues(keyword);
    }
    return label + pixels;
}

int32_t PairNumberDigits(int64_t pairCount)
{
    return static_cast<int32_t>(std::to_string(pairCount > 1 ? pairCount - 1 : 0).size());
}

std::string PairNumberText(int64_t index, int64_t pairCount)
{
    const std::string number = std::to_string(index);
    const auto digits = static_cast<size_t>(PairNumberDigits(pairCount));
    return number.size() < digits ? std::string(digits - number.size(), '0') + number : number;
}
