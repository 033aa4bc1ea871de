// The error texts of the flow: one row a code. The module's resource script carries the same
// texts in its 'STR#' list, where the host reads them; a test keeps the two alike.
#include "flow/core/flow_messages.h"

#include "flow/core/flow_errors.h"

namespace {

// One code and the text shown for it.
struct FlowErrorRow {
    int32_t code;
    const char* text;
};

// Rows are matched by code value, not by position, so their order is free; if two rows shared a
// code, the earlier one would win. The texts are string literals, so every pointer handed out
// stays valid for the life of the program.
constexpr FlowErrorRow FLOW_ERROR_TEXTS[] = {
    {ERR_HOST_TOO_OLD, "Drevlin requires Tavra 8.00 or later."},
    {FLOW_ERR_OPENCV, "OpenCV could not compute the flow; the notice output says why."},
    {FLOW_ERR_INPUT_IS_OUTPUT,
     "The input wave is also an output of this operation; rename it or run from another data folder."},
    {FLOW_ERR_SETTINGS, "Drevlin's flow settings are incomplete or hold a value no keyword can give; this is "
                        "a fault in Drevlin."},
    {FLOW_ERR_FRAME_SIZE,
     "Frames must have from 1 to 16777216 rows and columns, and at most 268435456 pixels."},
    {FLOW_ERR_PYR_SCALE, "/PS (pyr_scale) must be less than 1."},
    {FLOW_ERR_LEVELS, "/L (levels) with this /PS (pyr_scale) gives more than 1000 pyramid levels for these "
                      "frames; lower /L or /PS."},
    {FLOW_ERR_WINSIZE, "/W (winsize) must be at least 1 and at most 10000."},
    {FLOW_ERR_ITERATIONS, "/N (iterations) must be at most 1000."},
    {FLOW_ERR_POLY_N, "/POLY's first value (poly_n) must be at least 0 and at most 1000."},
    {FLOW_ERR_DIS_FRAME_SMALL,
     "DrevlinDIS needs frames of at least 8 rows and 8 columns, and at least 12 along one of the two."},
    {FLOW_ERR_DIS_FRAME_SHAPE,
     "DrevlinDIS cannot process frames this long along dimension 0 (rows) for their columns: give at least "
     "32 columns, or at least 2 columns for every 5 rows."},
    {FLOW_ERR_STARTUP, "Drevlin could not start; the notice output says why."},
    {FLOW_ERR_NO_ITERATIONS,
     "/N (iterations) must be at least 1: without an iteration Farneback computes no flow."},
    {FLOW_ERR_NO_POLY_N,
     "/POLY's first value (poly_n) must be at least 1: a neighbourhood of one pixel gives no flow."},
    {FLOW_ERR_POLY_SIGMA, "/POLY's second value (poly_sigma) must be at least 0.17, or 0 or less for 0.3 "
                          "times poly_n: smaller values and NaN give no flow."},
    {FLOW_ERR_FARNEBACK_FRAME_SMALL,
     "DrevlinFarneback needs frames of at least 16 rows and 16 columns: on smaller frames the flow is near "
     "zero or far off, since OpenCV weights the 5 pixels next to each edge down."},
    {FLOW_ERR_DIS_PRESET, "The DIS preset must be 0 (ultrafast), 1 (fast) or 2 (medium)."},
    {FLOW_ERR_TOO_FEW_FRAMES, "The stack must hold at least two frames."},
};

}  // namespace

// A linear search over the table: the first row whose code equals the argument gives the answer.
const char* FlowErrorText(int32_t code)
{
    for (const FlowErrorRow& row : FLOW_ERROR_TEXTS)
        if (row.code == code) return row.text;
    // A code with no row gives null, so a caller must check the result before printing it.
    return nullptr;
}
