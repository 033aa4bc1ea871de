// Fuzz target: command templates and Tavra command lines. The first byte chooses what the rest is: a
// template of its own (parsed, then a fixed line run against it), or a command line run against the
// templates Drevlin registers.
#include <string>
#include <string_view>
#include <vector>

#include "host/command_template.h"

namespace {

const char* const DREVLIN_TEMPLATES[] = {
    "DrevlinFarneback /PS=number:pyr_scale /L=number:levels /W=number:winsize /N=number:iterations /G "
    "/POLY={number:poly_n, number:poly_sigma} /PXL wave:waveH",
    "DrevlinDIS /PRST=number:preset /PXL wave:waveH",
};

int placeholder = 0;

void* AnyWave(void*, const char* name) { return name[0] == 'x' ? nullptr : &placeholder; }

void RunLine(const CommandTemplate& tmpl, std::string_view line)
{
    std::vector<uint8_t> block;
    std::string error;
    if (FillParameterBlock(tmpl, line, AnyWave, nullptr, &block, &error) == 0 &&
        block.size() != tmpl.blockSize)
        std::abort();  // a filled block always has the template's size
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    CommandTemplate tmpl;
    std::string error;
    if (data[0] % 3 == 0) {
        if (ParseCommandTemplate(text, &tmpl, &error) == 0) {
            size_t covered = 0;
            for (const CmdTemplateField& field : tmpl.fields) covered += field.size;
            if (covered != tmpl.blockSize) std::abort();  // fields cover the block without gaps
            RunLine(tmpl, text.substr(0, text.find(' ')));
        }
        return 0;
    }
    if (ParseCommandTemplate(DREVLIN_TEMPLATES[data[0] % 3 - 1], &tmpl, &error) != 0) std::abort();
    RunLine(tmpl, text);
    return 0;
}
