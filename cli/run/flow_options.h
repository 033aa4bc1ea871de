// The command line of drevlin-flow: options, operation command lines and inputs.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "cli/input/frame_conversion.h"
#include "cli/input/hyperstack_planes.h"
#include "cli/input/video_frames.h"
#include "cli/pictures/flow_arrows.h"

// Which colour-wheel pictures to write.
enum : int32_t {
    PICTURE_MONTAGE = 0,  // one picture of up to PICTURE_MONTAGE_PAIRS pairs spread over the stack
    PICTURE_ALL = 1,      // one picture per pair
    PICTURE_PAIR = 2,     // one picture of the pair `picturePair`
    PICTURE_NONE = 3
};
constexpr int32_t PICTURE_MONTAGE_PAIRS = 12;

// Which kinds of picture to draw, as bits: the colour wheel, arrows over the frames, or both.
enum : int32_t { PICTURE_KIND_WHEEL = 1, PICTURE_KIND_ARROWS = 2 };

struct FlowOptions {
    std::vector<std::string> commandLines;  // Tavra command lines, run in this order
    std::vector<std::string> inputs;        // nothing: the built-in sample
    std::string outputFolder = "drevlin-out";
    bool writeNpy = false;
    int32_t pictureMode = PICTURE_MONTAGE;
    int64_t picturePair = 0;
    int32_t pictureKinds = PICTURE_KIND_WHEEL;
    int32_t arrowStep = ARROW_STEP_DEFAULT;  // pixels between arrows
    double pictureMax = 0.0;                 // full-colour length; 0: the longest vector shown
    int32_t conversion = CONVERT_NONE;
    FrameRange frames;                   // --frames: a range of a video's frames
    std::vector<int32_t> derivedFields;  // DERIVED_* fields to write beside X and Y
    int64_t chunkFrames = 0;             // 0: chosen from the frame size
    int32_t threads = 0;                 // OpenCV's thread setting, and so the pair workers; 0: every core
    std::string modulePath;              // "": found beside the program
    int64_t maxMemory = 0;               // refuse runs estimated above this many bytes; 0: what is available
    bool allowShort = false;             // accept a stack with fewer frames than its file announces
    bool perTime = false;                // --per-time: velocities, values divided by the frame interval
    double frameInterval = 0.0;          // --frame-interval: seconds between the input's frames; 0: its own
    std::string maskPath;                // --mask: pixels outside it are NaN in the results
    double minIntensity = -1.0;          // --min-intensity: pixels darker in the pair's first frame are NaN
    bool each = false;                   // --each: every input is a stack of its own
    PlaneChoice planes;                  // --channel, --slice, --time-axis of a hyperstack
    bool quiet = false;
    bool showHelp = false;
    bool showVersion = false;
};

// Read argv. Without -c, the first argument that is not an option is the command line.
// Return 0, or EXITCODE_USAGE with a one-line message.
int32_t ParseFlowOptions(int argc, char** argv, FlowOptions* options, std::string* message);

// The text --help prints.
std::string FlowUsageText();
