// The two operations end to end: the real module in the stand-in host, run from command lines.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "flow/core/flow_errors.h"
#include "flow/param_blocks.h"
#include "numconv/numeric_types.h"
#include "tests/flow_fixture.h"

namespace {

// Fixture for every test here: SetUp loads the module into the host before each test, and
// MakeStack stores shape and frames next to the wave. CentralMean and the reference calls read
// those fields, so a test must call MakeStack before using them.
class FlowOperations : public ModuleTest {
protected:
    void SetUp() override { Load(); }

    // Makes the stack wave "stack" and remembers its frames.
    void MakeStack(const StackShape& s)
    {
        shape = s;
        // The frames are kept so that the reference computations run on exactly the pixels the
        // wave was built from.
        frames = MakeFrames(shape);
        stack = MakeStackWave("stack", frames, shape);
        ASSERT_NE(stack, nullptr);
    }

    // Expects the named output to equal the reference bit for bit.
    void ExpectBitIdentical(const char* name, const std::vector<float>& reference)
    {
        WaveHandle wave = HostFindWave(name);
        ASSERT_NE(wave, nullptr) << name;
        // -1 is the result for no differing element; the wave name goes into the failure message
        // to tell X from Y apart.
        EXPECT_EQ(FirstBitDifference(WaveFloats(wave), reference), -1) << name;
    }

    // Mean of a float output over the central region of one layer.
    double CentralMean(const char* name, int layer)
    {
        WaveHandle wave = HostFindWave(name);
        // Layers follow one another, each size0 × size1 floats, so layer 2 of a 64 × 48 output
        // starts 6144 floats in.
        auto* data =
            static_cast<const float*>(HostWaveData(wave)) + size_t(layer) * shape.size0 * shape.size1;
        double sum = 0;
        int n = 0;
        // Rows and columns run from a quarter to three quarters of each side, and a row is size0
        // floats long. For 96 × 64 that is rows 16 to 47 and columns 24 to 71, so n is 32 × 48 =
        // 1536.
        for (int r = shape.size1 / 4; r < 3 * shape.size1 / 4; ++r)
            for (int c = shape.size0 / 4; c < 3 * shape.size0 / 4; ++c, ++n) sum += data[r * shape.size0 + c];
        return sum / n;
    }

    // Shape of the last stack MakeStack made; CentralMean reads its sizes and the tests pass its
    // steps to the references.
    StackShape shape;
    std::vector<cv::Mat> frames;
    WaveHandle stack = nullptr;
};

// Four frames give three pairs; each row pairs a command line with the arguments the reference
// must be given to reproduce it.
TEST_F(FlowOperations, FarnebackMatchesOpenCVBitForBit)
{
    StackShape s;
    s.frames = 4;
    s.shift1 = 0.5;
    MakeStack(s);
    struct Case {
        const char* keywords;
        FarnebackArgs args;
        bool pixels;
    };
    // Fractional counts are cut toward zero (/L=2.7 gives 2, /W=21.9 gives 21, /N=1.9 gives 1). /G
    // becomes the flag value 256 and its absence 0. The /G row shows the values taken for every
    // keyword left out: 0.5, 3, 15, 3, 5 and 1.2.
    const Case cases[] = {
        {"", {}, false},
        {"/PS=0.6 /L=2.7 /W=9 /N=4 /POLY={7, 1.5} /G", {0.6, 2, 9, 4, 7, 1.5, 256}, false},
        {"/G", {0.5, 3, 15, 3, 5, 1.2, 256}, false},
        {"/W=21.9 /N=1.9 /PXL", {0.5, 3, 21, 1, 5, 1.2, 0}, true},
    };
    // All cases write the same two output names, so each check sees only the run just made.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keywords);
        ASSERT_EQ(Run(std::string("DrevlinFarneback ") + c.keywords + " stack"), 0) << lastError;
        std::vector<float> x, y;
        // The reference is given the stack's own steps and the case's pixels flag, so its scaling
        // matches what the command applies.
        ReferenceFarneback(frames, c.args, shape.step0, shape.step1, c.pixels, &x, &y);
        ExpectBitIdentical("M_FarnebackDrevlin_X", x);
        ExpectBitIdentical("M_FarnebackDrevlin_Y", y);
    }
}

// Three frames give two pairs, with shifts set along both dimensions.
TEST_F(FlowOperations, DISMatchesOpenCVBitForBit)
{
    StackShape s;
    s.frames = 3;
    s.shift0 = -0.75;
    s.shift1 = 1.25;
    MakeStack(s);
    struct Case {
        const char* keywords;
        int preset;
        bool pixels;
    };
    // With no /PRST the preset is 1, and /PRST=2.999 is cut to preset 2 rather than refused.
    const Case cases[] = {{"/PRST=0", 0, false},
                          {"/PRST=1", 1, false},
                          {"/PRST=2", 2, false},
                          {"", 1, false},
                          {"/PRST=2.999 /PXL", 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keywords);
        ASSERT_EQ(Run(std::string("DrevlinDIS ") + c.keywords + " stack"), 0) << lastError;
        std::vector<float> x, y;
        ReferenceDIS(frames, c.preset, shape.step0, shape.step1, c.pixels, &x, &y);
        ExpectBitIdentical("M_DISDrevlin_X", x);
        ExpectBitIdentical("M_DISDrevlin_Y", y);
    }
}

TEST_F(FlowOperations, OddFrameSizesAndUnitStepsMatchOpenCVBitForBit)
{
    // Layers that start off a 16-byte boundary and steps of 1 (copied as they are, −0 included).
    StackShape s;
    // A layer of 45 × 31 one-byte pixels is 1395 bytes, so layer 1 starts 3 bytes past a multiple
    // of 16.
    s.size0 = 45;
    s.size1 = 31;
    s.frames = 4;
    s.step0 = 1;
    s.step1 = -1.5;
    MakeStack(s);
    ASSERT_EQ(Run("DrevlinFarneback /W=7 stack"), 0) << lastError;
    std::vector<float> x, y;
    // Only the window differs from the default arguments, matching /W=7; the reference gets the
    // same steps as the stack, 1 and −1.5.
    FarnebackArgs args;
    args.winsize = 7;
    ReferenceFarneback(frames, args, 1, -1.5, false, &x, &y);
    ExpectBitIdentical("M_FarnebackDrevlin_X", x);
    ExpectBitIdentical("M_FarnebackDrevlin_Y", y);
    ASSERT_EQ(Run("DrevlinDIS /PRST=0 stack"), 0) << lastError;
    // Emptied so the DIS reference starts from empty vectors, as in the other tests.
    x.clear();
    y.clear();
    ReferenceDIS(frames, 0, 1, -1.5, false, &x, &y);
    ExpectBitIdentical("M_DISDrevlin_X", x);
    ExpectBitIdentical("M_DISDrevlin_Y", y);
}

TEST_F(FlowOperations, OutputsTakeTheInputsGeometryScalingAndUnits)
{
    StackShape s;
    s.frames = 4;
    // With a default StackShape the frames are 64 × 48, the sizes the byte counts in later tests
    // use as well, and four frames give three layers.
    MakeStack(s);
    // The input's layer dimension has scaling and units of its own, which the outputs must not take.
    HostSetWaveScaling(stack, 2, 0.25, 5);
    HostSetWaveUnits(stack, 2, "s");
    // Both runs go into the same names: a replaced output must look exactly like a new one.
    for (bool pixels : {false, true}) {
        ASSERT_EQ(Run(pixels ? "DrevlinDIS /PXL stack" : "DrevlinDIS stack"), 0) << lastError;
        for (const char* name : {"M_DISDrevlin_X", "M_DISDrevlin_Y"}) {
            SCOPED_TRACE(std::string(name) + (pixels ? " /PXL" : ""));
            WaveHandle w = HostFindWave(name);
            ASSERT_NE(w, nullptr);
            // The outputs are 32-bit floats whatever the input's type; the stack here is unsigned
            // 8-bit.
            EXPECT_EQ(HostWaveType(w), TYPE_FLOAT32);
            int64_t sizes[4];
            ASSERT_EQ(HostWaveDimensions(w, sizes), 3);
            EXPECT_EQ(sizes[0], 64);
            EXPECT_EQ(sizes[1], 48);
            EXPECT_EQ(sizes[2], 3);
            double step, offset;
            HostGetWaveScaling(w, 0, &step, &offset);
            // Dimensions 0 and 1 carry the steps, offsets and units the input was made with, for X
            // and Y alike.
            EXPECT_EQ(step, 0.5);
            EXPECT_EQ(offset, 10);
            HostGetWaveScaling(w, 1, &step, &offset);
            EXPECT_EQ(step, 2.0);
            EXPECT_EQ(offset, -3);
            HostGetWaveScaling(w, 2, &step, &offset);  // layers keep a new wave's scaling
            EXPECT_EQ(step, 1.0);
            EXPECT_EQ(offset, 0.0);
            EXPECT_EQ(HostGetWaveUnits(w, 0), "µm");
            EXPECT_EQ(HostGetWaveUnits(w, 1), "mm");
            EXPECT_EQ(HostGetWaveUnits(w, 2), "");
            // A layer scaling set by hand must not survive the next run.
            HostSetWaveScaling(w, 2, 7, 3);
            HostSetWaveUnits(w, 2, "frame");
        }
        // Data units follow the dimension each component measures, unless in pixels.
        EXPECT_EQ(HostGetWaveUnits(HostFindWave("M_DISDrevlin_X"), -1), pixels ? "" : "µm");
        EXPECT_EQ(HostGetWaveUnits(HostFindWave("M_DISDrevlin_Y"), -1), pixels ? "" : "mm");
    }
}

// Each case builds a fresh two-frame 96 × 64 stack, so the flow has one layer. It compares the
// central mean with the shift times its dimension's step. The default step1 is 2.0, so a one-pixel
// shift along dimension 1 reads 2.0.
TEST_F(FlowOperations, MotionShowsInTheRightComponentWithTheRightSign)
{
    struct Case {
        double shift0, shift1, step0;
        const char* keywords;
        double expectX, expectY;
    };
    const Case cases[] = {
        {1, 0, 0.5, "", 0.5, 0},    // along dimension 0: X ≈ +1 × step0
        {0, 1, 0.5, "", 0, 2.0},    // along dimension 1: Y ≈ +1 × step1
        {1, 0, 0.5, "/PXL", 1, 0},  // pixels whatever the scaling
        {1, 0, -0.5, "", -0.5, 0},  // a negative step flips the sign
        {0, 0, 0.5, "", 0, 0},      // identical frames
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.shift0 << "," << c.shift1 << " step " << c.step0 << " " << c.keywords);
        StackShape s;
        s.size0 = 96;
        s.size1 = 64;
        s.frames = 2;
        s.shift0 = c.shift0;
        s.shift1 = c.shift1;
        s.step0 = c.step0;
        MakeStack(s);
        ASSERT_EQ(Run(std::string("DrevlinFarneback ") + c.keywords + " stack"), 0) << lastError;
        // The tolerances are in output units: 0.1 on X is a fifth of a pixel at step 0.5, and 0.2
        // on Y a tenth of a pixel at step 2.0.
        EXPECT_NEAR(CentralMean("M_FarnebackDrevlin_X", 0), c.expectX, 0.1);
        EXPECT_NEAR(CentralMean("M_FarnebackDrevlin_Y", 0), c.expectY, 0.2);
    }
}

// Layers are one fewer than frames: two frames make one pair and so one layer.
TEST_F(FlowOperations, TwoFramesGiveOneLayer)
{
    StackShape s;
    s.frames = 2;
    MakeStack(s);
    ASSERT_EQ(Run("DrevlinFarneback stack"), 0) << lastError;
    int64_t sizes[4];
    ASSERT_EQ(HostWaveDimensions(HostFindWave("M_FarnebackDrevlin_X"), sizes), 3);
    EXPECT_EQ(sizes[2], 1);
}

// Each case makes a wave named bad that breaks exactly one property the working stacks have: three
// dimensions, unsigned 8-bit real data, and at least two layers. Both commands must give the
// case's code.
TEST_F(FlowOperations, BadInputsAreRefusedBeforeAnyOutputExists)
{
    struct Case {
        int32_t type;
        std::vector<int64_t> sizes;
        int32_t code;
    };
    const Case cases[] = {
        {TYPE_INT8 | TYPE_UNSIGNED, {16, 16}, 592},
        {TYPE_INT8 | TYPE_UNSIGNED, {16, 16, 2, 2}, 592},
        {TYPE_INT8 | TYPE_UNSIGNED | TYPE_COMPLEX, {16, 16, 3}, 17},
        {TYPE_FLOAT32, {16, 16, 3}, 17},
        {TYPE_FLOAT64, {16, 16, 3}, 17},
        {TYPE_INT8, {16, 16, 3}, 17},
        {TYPE_INT16 | TYPE_UNSIGNED, {16, 16, 3}, 17},
        {TYPE_INT8 | TYPE_UNSIGNED, {16, 16, 1}, 6313},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "type " << c.type << " dims " << c.sizes.size());
        WaveHandle w;
        ASSERT_EQ(HostMakeWave(&w, "bad", c.type, c.sizes.data(), int32_t(c.sizes.size()), true), 0);
        for (const char* op : {"DrevlinFarneback bad", "DrevlinDIS bad"}) EXPECT_EQ(Run(op), c.code) << op;
        // A count of one means only bad exists: neither command created an output, and remaking
        // bad for each case did not add a wave.
        EXPECT_EQ(HostWaveCount(), 1);  // no output was made
    }
}

TEST_F(FlowOperations, ParameterBlockRules)
{
    StackShape s;
    s.frames = 2;
    MakeStack(s);
    // No wave given: nothing is computed and success is returned.
    EXPECT_EQ(Run("DrevlinFarneback /W=9"), 0);
    EXPECT_EQ(Run("DrevlinDIS"), 0);
    // One wave, the stack, means the runs without a wave created no output.
    EXPECT_EQ(HostWaveCount(), 1);
    // The DIS preset range is tested before anything about the wave.
    struct PresetCase {
        const char* keywords;
        int32_t code;
    };
    // −0.1 would be cut to 0 yet is refused, so the range is checked on the number as given. With
    // 2.999 accepted in the DIS test, the range runs from 0 up to but not including 3, and NaN
    // falls outside it.
    for (const PresetCase& c :
         {PresetCase{"/PRST=3", 823}, PresetCase{"/PRST=-0.1", 823}, PresetCase{"/PRST=NaN", 823},
          PresetCase{"/PRST=5", 823}, PresetCase{"/PRST=0", 0}}) {
        EXPECT_EQ(Run(std::string("DrevlinDIS ") + c.keywords + " stack"), c.code) << c.keywords;
    }
    // A wave parameter that refers to no wave: 330, but a bad preset wins.
    std::vector<uint8_t> farneback(sizeof(FarnebackParamBlock), 0);
    reinterpret_cast<FarnebackParamBlock*>(farneback.data())->waveHGiven = 1;
    std::string error;
    EXPECT_EQ(HostExecuteBlock("DrevlinFarneback", &farneback, &error), 330);
    std::vector<uint8_t> dis(sizeof(DISParamBlock), 0);
    auto* block = reinterpret_cast<DISParamBlock*>(dis.data());
    block->waveHGiven = 1;
    EXPECT_EQ(HostExecuteBlock("DrevlinDIS", &dis, &error), 330);
    // Preset 5 with the same missing wave gives 823, so the preset is checked before the wave.
    block->PRSTGiven = 1;
    block->preset = 5;
    EXPECT_EQ(HostExecuteBlock("DrevlinDIS", &dis, &error), 823);
}

TEST_F(FlowOperations, AnExistingOutputIsReplaced)
{
    StackShape s;
    s.frames = 3;
    MakeStack(s);
    WaveHandle old;
    const int64_t sizes[] = {5, 7};
    // The output name already holds a two-dimensional float64 wave of 5 × 7. The run must leave in
    // its place a float32 wave with three dimensions and two layers for three frames.
    ASSERT_EQ(HostMakeWave(&old, "M_FarnebackDrevlin_X", TYPE_FLOAT64, sizes, 2, false), 0);
    ASSERT_EQ(Run("DrevlinFarneback stack"), 0) << lastError;
    WaveHandle now = HostFindWave("M_FarnebackDrevlin_X");
    EXPECT_EQ(HostWaveType(now), TYPE_FLOAT32);
    int64_t dims[4];
    EXPECT_EQ(HostWaveDimensions(now, dims), 3);
    EXPECT_EQ(dims[2], 2);
}

TEST_F(FlowOperations, AnInputThatIsAlsoAnOutputIsRefusedAndKept)
{
    StackShape s;
    s.frames = 3;
    frames = MakeFrames(s);
    WaveHandle input = MakeStackWave("M_DISDrevlin_Y", frames, s);
    // 64 × 48 × 3 bytes is the whole data of a default three-frame stack at one byte a pixel,
    // copied so it can be compared afterwards.
    std::vector<uint8_t> before(static_cast<uint8_t*>(HostWaveData(input)),
                                static_cast<uint8_t*>(HostWaveData(input)) + 64 * 48 * 3);
    EXPECT_EQ(Run("DrevlinDIS M_DISDrevlin_Y"), FLOW_ERR_INPUT_IS_OUTPUT);
    EXPECT_EQ(HostFindWave("M_DISDrevlin_X"), nullptr);  // refused before any output was made
    EXPECT_EQ(HostWaveType(input), TYPE_INT8 | TYPE_UNSIGNED);
    EXPECT_EQ(std::memcmp(HostWaveData(input), before.data(), before.size()), 0);
    // The host must also have a message text for the new code.
    EXPECT_FALSE(HostErrorMessage(FLOW_ERR_INPUT_IS_OUTPUT).empty());
    // Under the Farnebäck names the same wave is an ordinary input.
    EXPECT_EQ(Run("DrevlinFarneback M_DISDrevlin_Y"), 0);
}

// Each case reloads the module with a host that answers the chosen call of one message with error
// 4242, and the command must return that code. Outputs already created must be float32, two layers
// of 64 × 48, and all zeros.
TEST_F(FlowOperations, AFailureAfterTheOutputsExistLeavesThemCreatedButUnfilled)
{
    struct Case {
        const char* what;
        int16_t marker;
        int32_t message, call;  // the host refuses this call of this message
        bool xExists, yExists;
    };
    const Case cases[] = {
        {"Y's creation", 1, 77, 2, true, false},
        {"the input's dimension-0 step", 1, 80, 3, true, true},  // after the two copies of scaling
        {"Y's data offset", 2, 86, 3, true, true},               // after the input's and X's
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HostConfig config;
        // The marker is the wave header layout the host reports: the first two cases use 1 and the
        // third uses 2.
        config.waveLayoutMarker = c.marker;
        config.failMessage = c.message;
        config.failMessageCall = c.call;
        config.failMessageError = 4242;
        Load(config);
        StackShape s;
        s.frames = 3;
        MakeStack(s);
        EXPECT_EQ(Run("DrevlinFarneback stack"), 4242);
        const std::pair<const char*, bool> outputs[] = {{"M_FarnebackDrevlin_X", c.xExists},
                                                        {"M_FarnebackDrevlin_Y", c.yExists}};
        for (const auto& [name, exists] : outputs) {
            WaveHandle w = HostFindWave(name);
            ASSERT_EQ(w != nullptr, exists) << name;
            if (!w) continue;
            EXPECT_EQ(HostWaveType(w), TYPE_FLOAT32) << name;
            const std::vector<float> values = WaveFloats(w);
            EXPECT_EQ(values.size(), size_t(64 * 48 * 2)) << name;
            // Exact zeros show that the failure came before any flow was written into the outputs
            // that exist.
            EXPECT_TRUE(std::all_of(values.begin(), values.end(), [](float v) { return v == 0; })) << name;
        }
    }
}

// The sequence of service messages an invocation sent.
std::vector<int32_t> Messages()
{
    // Only log entries with a message of zero or more are kept, in the order the host logged them.
    std::vector<int32_t> codes;
    for (const HostCall& call : HostCallLog())
        if (call.message >= 0) codes.push_back(call.message);
    return codes;
}

// One pair and five pairs must send the same sequence, so nothing is sent per pair. With the
// default marker, none of the listed codes may appear at all.
TEST_F(FlowOperations, NoHostCallHappensPerPairAndMarkerOneHeadersAreReadDirectly)
{
    std::vector<int32_t> sequences[2];
    const int frameCounts[] = {2, 6};
    for (int i = 0; i < 2; ++i) {
        StackShape s;
        s.frames = frameCounts[i];
        MakeStack(s);
        // The log is cleared after MakeStack so only the command's own calls are compared.
        HostClearCallLog();
        ASSERT_EQ(Run("DrevlinDIS /PRST=0 stack"), 0);
        sequences[i] = Messages();
    }
    EXPECT_EQ(sequences[0], sequences[1]);  // the same calls for 1 pair and for 5
    for (int32_t header : {34, 35, 37, 78, 86}) {
        EXPECT_EQ(std::count(sequences[1].begin(), sequences[1].end(), header), 0) << header;
    }
}

// With marker 2 the same command must send codes 34, 78 and 86 at least once and still match the
// reference for the default preset 1.
TEST_F(FlowOperations, OtherHeaderLayoutsAreAskedOfTheHost)
{
    HostConfig config;
    config.waveLayoutMarker = 2;
    Load(config);
    StackShape s;
    s.frames = 3;
    MakeStack(s);
    HostClearCallLog();
    ASSERT_EQ(Run("DrevlinDIS stack"), 0) << lastError;
    std::vector<int32_t> codes = Messages();
    for (int32_t header : {34, 78, 86})
        EXPECT_GT(std::count(codes.begin(), codes.end(), header), 0) << header;
    std::vector<float> x, y;
    ReferenceDIS(frames, 1, shape.step0, shape.step1, false, &x, &y);
    ExpectBitIdentical("M_DISDrevlin_X", x);
    ExpectBitIdentical("M_DISDrevlin_Y", y);
}

}  // namespace
