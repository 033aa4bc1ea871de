// The flow's error codes: code 10001 + i has the i-th text of the module's 'STR#' list, and
// FlowErrorText gives the same texts to front ends without a host.
#pragma once
#include <cstdint>

// Codes of the host's error space that the flow core returns too; the host owns their texts.
enum : int32_t {
    FLOW_ERR_DIS_PRESET = 823,       // a DIS preset outside 0 to 2
    FLOW_ERR_TOO_FEW_FRAMES = 6313,  // fewer than two frames
};

enum : int32_t {
    ERR_HOST_TOO_OLD = 10001,          // "Drevlin requires Tavra 8.00 or later."
    FLOW_ERR_OPENCV = 10002,           // OpenCV raised an error; a notice says which
    FLOW_ERR_INPUT_IS_OUTPUT = 10003,  // the input wave would be replaced by an output
    // Settings and frames refused before OpenCV sees them (flow_limits.cpp).
    FLOW_ERR_SETTINGS = 10004,         // the record does not match its method, or flags other than /G
    FLOW_ERR_FRAME_SIZE = 10005,       // a frame side or the pixel count is out of range
    FLOW_ERR_PYR_SCALE = 10006,        // /PS not below 1, or NaN
    FLOW_ERR_LEVELS = 10007,           // /L with /PS gives too many pyramid levels
    FLOW_ERR_WINSIZE = 10008,          // /W outside [1, 10000]
    FLOW_ERR_ITERATIONS = 10009,       // /N above 1000
    FLOW_ERR_POLY_N = 10010,           // /POLY's poly_n outside [0, 1000]
    FLOW_ERR_DIS_FRAME_SMALL = 10011,  // frames too small for a DIS patch
    FLOW_ERR_DIS_FRAME_SHAPE = 10012,  // frames too long along dimension 0 for DIS
    FLOW_ERR_STARTUP = 10013,          // an exception escaped start-up; a notice says which
    // Farnebäck settings that OpenCV accepts but that give no flow: zeros or NaN in every value.
    FLOW_ERR_NO_ITERATIONS = 10014,  // /N below 1
    FLOW_ERR_NO_POLY_N = 10015,      // /POLY's poly_n 0
    FLOW_ERR_POLY_SIGMA = 10016,     // /POLY's poly_sigma NaN, or positive and below 0.17
    // Farnebäck frames too small for meaningful flow: OpenCV accepts them and returns near zero.
    FLOW_ERR_FARNEBACK_FRAME_SMALL = 10017,
};
// The last of the module's own codes, so tests can walk them all.
constexpr int32_t FLOW_ERR_LAST = FLOW_ERR_FARNEBACK_FRAME_SMALL;
