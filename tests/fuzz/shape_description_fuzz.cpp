// Fuzz target: the reader of tifffile's JSON shape description, with the invariants that a shape it
// takes has 2 to SHAPE_MAX_AXES positive axes and that the page count of a page it ends in is positive.
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/input/shape_description.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<int64_t> shape;
    if (!ParseShapeDescription(text, &shape)) return 0;
    if (shape.size() < 2 || shape.size() > SHAPE_MAX_AXES) std::abort();
    for (int64_t axis : shape) {
        if (axis <= 0) std::abort();
    }
    const int64_t height = shape[shape.size() - 2];
    const int64_t width = shape.back();
    if (ShapePageCount(shape, height, width, 1, false) < 0) std::abort();
    if (shape.size() >= 3 && ShapePageCount(shape, shape[shape.size() - 3], height, width, false) < 0)
        std::abort();
    return 0;
}
