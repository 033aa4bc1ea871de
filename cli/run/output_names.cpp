// Names of result files and the pair numbering they share with pictures and the summary.
#include "cli/run/output_names.h"

#include <strings.h>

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

}  // namespace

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
