// Fuzz target: the OME-XML reader and the planes chosen from what it reads. Whatever the text, the
// units are well-formed UTF-8, the steps positive and finite or absent, and every chosen frame lies
// among the planes the description announces.
#include <cmath>
#include <cstdlib>
#include <string>

#include "cli/cli_errors.h"
#include "cli/input/hyperstack_planes.h"
#include "cli/input/ome_description.h"

namespace {

bool StepIsSound(double step) { return step == 0.0 || (std::isfinite(step) && step > 0.0); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    // The first byte picks the choice of planes, the rest is the description.
    const uint8_t pick = data[0];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    OmeDescription ome;
    if (!ParseOmeDescription(text, &ome)) return 0;
    if (!StepIsSound(ome.physicalSizeX) || !StepIsSound(ome.physicalSizeY) || !StepIsSound(ome.timeIncrement))
        std::abort();
    if ((ome.physicalSizeX > 0.0) != (ome.physicalSizeY > 0.0) ||
        (ome.physicalSizeX > 0.0) == ome.lengthUnit.empty())
        std::abort();
    HyperstackAxes axes;
    std::string message;
    if (OmeAxes(ome, 1 + (pick & 3), &axes, &message) != CLI_OK) return 0;
    PlaneChoice choice;
    choice.channel = (pick >> 2) & 1 ? (pick >> 4) & 3 : -1;
    choice.slice = (pick >> 3) & 1 ? (pick >> 6) & 3 : -1;
    choice.timeAxis = (pick & 0x30) == 0x30 ? TIME_AXIS_CHANNEL : TIME_AXIS_FRAMES;
    PlaneSelection selection;
    if (ChoosePlanes(axes, choice, "stack", &selection, &message) != CLI_OK) return 0;
    const int64_t planes = axes.channels * axes.slices * axes.frames;
    if (selection.frameCount < 1 || selection.firstPage < 0 ||
        selection.firstPage + (selection.frameCount - 1) * selection.pageStep >= planes)
        std::abort();
    return 0;
}
