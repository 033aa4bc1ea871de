// The "shape" member of tifffile's JSON description and the page count it gives.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "cli/input/shape_description.h"

namespace {

TEST(ShapeDescription, ReadsTheShapeAtTheTopLevelAndRefusesAnythingElse)
{
    const struct {
        const char* text;
        std::vector<int64_t> shape;  // empty: refused
    } cases[] = {
        {R"({"shape": [60, 48, 64]})", {60, 48, 64}},
        {"{\n \"shape\" :[6,12,16,3] }", {6, 12, 16, 3}},
        // Members before it are skipped, brackets and quotes inside them included.
        {R"({"axes": "T]YX\"}", "a": {"shape": [9, 9, 9]}, "b": [1, [2]], "c": -1.5e3, "shape": [2, 3, 4]})",
         {2, 3, 4}},
        {R"({"shape": [48, 64]})", {48, 64}},
        {R"({"shape": [48]})", {}},                            // one axis is not an image
        {R"({"shape": [0, 48, 64]})", {}},                     // an empty axis
        {R"({"shape": [-6, 48, 64]})", {}},                    //
        {R"({"shape": [6.0, 48, 64]})", {}},                   // not an integer
        {R"({"shape": [6, 48, 64)", {}},                       // cut short
        {R"({"shape": [99999999999999999999, 48, 64]})", {}},  // beyond int64_t
        {R"({"axes": "TYX"})", {}},
        {R"({"a": [[[[)", {}},
        {R"(["shape", [6, 48, 64]])", {}},
        {"ImageJ=1.54f\nimages=6\n", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<int64_t> shape;
        EXPECT_EQ(ParseShapeDescription(c.text, &shape), !c.shape.empty());
        if (!c.shape.empty()) {
            EXPECT_EQ(shape, c.shape);
        }
    }
}

TEST(ShapeDescription, CountsThePagesBeforeThePageAxes)
{
    const struct {
        std::vector<int64_t> shape;
        int64_t samples;
        bool planar;
        int64_t pages;
    } cases[] = {
        {{60, 48, 64}, 1, false, 60},         {{48, 64}, 1, false, 1},  // one frame
        {{2, 5, 48, 64}, 1, false, 10},                                 // every leading axis counts pages
        {{6, 48, 64, 3}, 3, false, 6},                                  // colour, samples last
        {{6, 3, 48, 64}, 3, true, 6},                                   // colour stored plane by plane
        {{6, 48, 64}, 3, false, 0},                                     // no samples axis: not these pages
        {{60, 64, 48}, 1, false, 0},                                    // height and width swapped
        {{INT64_MAX, 2, 48, 64}, 1, false, 0}                           // the product overflows
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ShapePageCount(c.shape, 48, 64, c.samples, c.planar), c.pages)
            << ::testing::PrintToString(c.shape);
    }
}

}  // namespace
