// The settings record every front end hands to the flow computation, and its defaults.
#pragma once
#include <cstdint>

enum : int32_t { FLOW_FARNEBACK = 0, FLOW_DIS = 1 };
enum : int32_t { SETTING_INT = 0, SETTING_REAL = 1 };

// Farnebäck entries, read by position.
enum : int32_t {
    FARNEBACK_PYR_SCALE = 0,   // SETTING_REAL
    FARNEBACK_LEVELS = 1,      // SETTING_INT
    FARNEBACK_WINSIZE = 2,     // SETTING_INT
    FARNEBACK_ITERATIONS = 3,  // SETTING_INT
    FARNEBACK_POLY_N = 4,      // SETTING_INT
    FARNEBACK_POLY_SIGMA = 5,  // SETTING_REAL
    FARNEBACK_FLAGS = 6,       // SETTING_INT
    FARNEBACK_SETTING_COUNT = 7
};
enum : int32_t { DIS_PRESET = 0, DIS_SETTING_COUNT = 1 };

// OpenCV's Gaussian-window flag for the Farnebäck method.
enum : int32_t { FARNEBACK_GAUSSIAN_FLAG = 256 };

struct FlowSetting {
    int32_t kind;  // SETTING_INT or SETTING_REAL
    union {
        int32_t intValue;
        double realValue;
    } value;
};

struct FlowSettings {
    int32_t count;
    FlowSetting* entries;
    int32_t method;  // FLOW_FARNEBACK or FLOW_DIS
};

// Farnebäck's settings as values, with the defaults every front end offers.
struct FarnebackValues {
    double pyrScale = 0.5;
    int32_t levels = 3;
    int32_t winsize = 15;
    int32_t iterations = 3;
    int32_t polyN = 5;
    double polySigma = 1.2;
    bool gaussian = false;
};
constexpr FarnebackValues FARNEBACK_DEFAULTS{};
constexpr int32_t DIS_DEFAULT_PRESET = 1;  // fast

// Fills `entries` from the values and returns the record that points at them.
FlowSettings MakeFarnebackSettings(const FarnebackValues& values,
                                   FlowSetting (&entries)[FARNEBACK_SETTING_COUNT]);
FlowSettings MakeDISSettings(int32_t preset, FlowSetting (&entries)[DIS_SETTING_COUNT]);
