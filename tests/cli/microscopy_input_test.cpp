// drevlin-flow on microscopy stacks as tifffile (Debian's python3-tifffile) writes them: OME-TIFF
// calibration, hyperstack planes chosen with --channel and --slice, --time-axis, colour stored plane by
// plane, and the warning of conversions that clip.
#include <cstring>
#include <fstream>

#include "cli/cli_errors.h"
#include "cli/input/stack_source.h"
#include "program_runner.h"

namespace {

// A smooth random texture in 0..1 and frames of it moving `step` pixels to the right per frame.
const char* const PYTHON_PRELUDE = R"(
import warnings
import numpy as np
import tifffile
warnings.simplefilter('ignore')
rng = np.random.default_rng(5)
base = rng.random((96, 96))
for _ in range(6):
    base = (base + np.roll(base, 1, 0) + np.roll(base, -1, 0) + np.roll(base, 1, 1) + np.roll(base, -1, 1)) / 5
base = (base - base.min()) / (base.max() - base.min())
def moving(frames, step, size=48):
    return np.stack([base[24:24 + size, 24 - step * k:24 - step * k + size] for k in range(frames)])
def as8(a):
    return (a * 255).round().astype(np.uint8)
)";

class MicroscopyInputTest : public ProgramTest {
protected:
    // Write the inputs with /usr/bin/python3: the prelude, then `body`, run in the scratch folder.
    void Python(const std::string& body)
    {
        std::ofstream(Path("make.py")) << PYTHON_PRELUDE << body;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        posix_spawn_file_actions_addopen(&actions, 1, "make.log", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        std::string python = "/usr/bin/python3";
        std::string script = "make.py";
        char* argv[] = {python.data(), script.data(), nullptr};
        pid_t pid = -1;
        const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ASSERT_EQ(error, 0);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadAll(Path("make.log"));
    }

    // The mean of the float32 values of the one file in `sub` whose name ends in `suffix`.
    double MeanOfNpy(const std::string& sub, const std::string& suffix)
    {
        std::string found;
        int matches = 0;
        for (const auto& [name, bytes] : Contents(sub)) {
            if (name.size() >= suffix.size() &&
                name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
                found = bytes;
                ++matches;
            }
        }
        EXPECT_EQ(matches, 1) << "files *" << suffix << " in " << sub;
        EXPECT_GT(found.size(), 10u) << "no file *" << suffix << " in " << sub;
        if (found.size() <= 10) return 0.0;
        const size_t header = 10 + static_cast<uint8_t>(found[8]) + 256u * static_cast<uint8_t>(found[9]);
        const size_t count = (found.size() - header) / sizeof(float);
        double sum = 0.0;
        for (size_t i = 0; i < count; ++i) {
            float value = 0.0f;
            std::memcpy(&value, found.data() + header + i * sizeof(float), sizeof value);
            sum += static_cast<double>(value);
        }
        return count > 0 ? sum / static_cast<double>(count) : 0.0;
    }
};

TEST_F(MicroscopyInputTest, OmeTiffGivesPixelSizeTimeStepAndItsStem)
{
    Python(R"(
tifffile.imwrite('cells8.ome.tif', as8(moving(4, 1)),
                 metadata={'axes': 'TYX', 'PhysicalSizeX': 0.65, 'PhysicalSizeY': 0.65, 'TimeIncrement': 2.0})
tifffile.imwrite('nm.ome.tif', as8(moving(4, 1)),
                 metadata={'axes': 'TYX', 'PhysicalSizeX': 650, 'PhysicalSizeXUnit': 'nm', 'PhysicalSizeY': 650,
                           'PhysicalSizeYUnit': 'nm', 'TimeIncrement': 250, 'TimeIncrementUnit': 'ms'})
)");
    ASSERT_EQ(Run({"--npy", "--picture", "none", "-o", "out", "dis", "cells8.ome.tif"}), 0) << err;
    EXPECT_NE(out.find("cells8.ome.tif (OME-TIFF): 48 x 48 pixels, 4 frames"), std::string::npos) << out;
    EXPECT_NE(out.find("0.65 \xC2\xB5m per pixel, 2 s per frame"), std::string::npos) << out;
    for (const auto& [name, bytes] : Contents("out")) {
        if (name[0] == '.') continue;  // the folder's lock
        EXPECT_EQ(name.rfind("cells8_", 0), 0u) << name;
    }
    // One pixel to the right per frame is 0.65 µm.
    EXPECT_NEAR(MeanOfNpy("out", "_X.npy"), 0.65, 0.1);

    ASSERT_EQ(Run({"--picture", "none", "-o", "out2", "dis", "nm.ome.tif"}), 0) << err;
    EXPECT_NE(out.find("650 nm per pixel, 250 ms per frame"), std::string::npos) << out;
}

TEST_F(MicroscopyInputTest, ChannelAndSliceChooseOnePlaneOfImageJAndOmeHyperstacks)
{
    // Four time frames of 3 slices by 2 channels; only channel 0 of slice 1 moves right, the rest left.
    // That plane lies at a different page in each order of the axes.
    Python(R"(
right = as8(moving(4, 1))
left = as8(moving(4, -1))
data = np.empty((4, 3, 2, 48, 48), np.uint8)
for z in range(3):
    for c in range(2):
        data[:, z, c] = right if (z, c) == (1, 0) else left
tifffile.imwrite('hyper.tif', data, imagej=True, metadata={'axes': 'TZCYX'})
tifffile.imwrite('hyper.ome.tif', data, metadata={'axes': 'TZCYX'})
tifffile.imwrite('czt.ome.tif', data.transpose(0, 2, 1, 3, 4), metadata={'axes': 'TCZYX'})
)");
    struct Case {
        const char* file;
        const char* described;
    };
    const Case cases[] = {
        {"hyper.tif", "hyper.tif (TIFF stack; channel 0 of 0 to 1; slice 1 of 0 to 2)"},
        {"hyper.ome.tif", "hyper.ome.tif (OME-TIFF; channel 0 of 0 to 1; slice 1 of 0 to 2)"},
        {"czt.ome.tif", "czt.ome.tif (OME-TIFF; channel 0 of 0 to 1; slice 1 of 0 to 2)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(Run({"--picture", "none", "-o", "refused", "dis", c.file}), 2);
        EXPECT_NE(
            err.find("2 channels and 3 slices per time frame; choose one plane with --channel C (0 to 1) "
                     "and --slice Z (0 to 2)"),
            std::string::npos)
            << err;
        EXPECT_EQ(Run({"--picture", "none", "-o", "wide", "--channel", "2", "--slice", "0", "dis", c.file}),
                  2);
        EXPECT_NE(err.find("--channel 2: " + std::string(c.file) + " has channels 0 to 1"), std::string::npos)
            << err;

        // Each run writes to a folder of its own, so no earlier run's file is measured.
        const std::string chosen = std::string("chosen-") + c.file;
        ASSERT_EQ(Run({"--npy", "--picture", "none", "-o", chosen, "--channel", "0", "--slice", "1", "dis",
                       c.file}),
                  0)
            << err;
        EXPECT_NE(out.find(std::string(c.described) + ": 48 x 48 pixels, 4 frames"), std::string::npos)
            << out;
        EXPECT_NEAR(MeanOfNpy(chosen, "_X.npy"), 1.0, 0.15);
        // Its neighbours in either axis move the other way.
        const std::string otherChannel = std::string("channel-") + c.file;
        ASSERT_EQ(Run({"--npy", "--picture", "none", "-o", otherChannel, "--channel", "1", "--slice", "1",
                       "dis", c.file}),
                  0)
            << err;
        EXPECT_NEAR(MeanOfNpy(otherChannel, "_X.npy"), -1.0, 0.15);
        const std::string otherSlice = std::string("slice-") + c.file;
        ASSERT_EQ(Run({"--npy", "--picture", "none", "-o", otherSlice, "--channel", "0", "--slice", "2",
                       "dis", c.file}),
                  0)
            << err;
        EXPECT_NEAR(MeanOfNpy(otherSlice, "_X.npy"), -1.0, 0.15);
    }
}

TEST_F(MicroscopyInputTest, TimeAxisTakesChannelsOrSlicesAsTime)
{
    // tifffile's imagej=True without axes labels a time series' planes channels.
    Python(R"(
tifffile.imwrite('series.tif', as8(moving(5, 1)), imagej=True)
tifffile.imwrite('zseries.tif', as8(moving(5, 1)), imagej=True, metadata={'axes': 'ZYX'})
)");
    struct Case {
        const char* file;
        const char* axis;
    };
    for (const Case& c : {Case{"series.tif", "channel"}, Case{"zseries.tif", "slice"}}) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(Run({"--picture", "none", "-o", "refused", "dis", c.file}), 2);
        EXPECT_NE(err.find(std::string("its planes are 5 ") + c.axis + "s with no time axis; --time-axis " +
                           c.axis + " takes the " + c.axis + "s as time frames"),
                  std::string::npos)
            << err;
        const std::string folderOut = std::string("out-") + c.axis;
        ASSERT_EQ(Run({"--npy", "--picture", "none", "-o", folderOut, "--time-axis", c.axis, "dis", c.file}),
                  0)
            << err;
        EXPECT_NE(
            out.find(std::string("(TIFF stack; time along the ") + c.axis + "s): 48 x 48 pixels, 5 frames"),
            std::string::npos)
            << out;
        EXPECT_NEAR(MeanOfNpy(folderOut, "_X.npy"), 1.0, 0.15);
    }
    // A stack that has time frames already keeps them.
    EXPECT_EQ(Run({"--picture", "none", "-o", "out", "--time-axis", "slice", "dis", "series.tif"}), 2);
    EXPECT_NE(err.find("--time-axis slice: series.tif has no axis of slices"), std::string::npos) << err;
    // Inputs without planes to choose refuse the options rather than ignore them.
    EXPECT_EQ(Run({"--picture", "none", "-o", "out", "--channel", "0", "dis"}), 2);
    EXPECT_NE(err.find("--channel, --slice and --time-axis choose planes of a TIFF or OME-TIFF hyperstack"),
              std::string::npos)
        << err;
}

TEST_F(MicroscopyInputTest, ColourStoredPlaneByPlaneReadsAsItsPixels)
{
    // tifffile stores (frames, 3 or 4, height, width) as colour pages plane by plane; the same frames
    // written pixel by pixel must read the same.
    Python(R"(
frames = moving(4, 1)
rgb = np.stack([as8(frames), as8(frames[:, ::-1, :]), as8(1 - frames)], 1)
tifffile.imwrite('planar.tif', rgb)
tifffile.imwrite('contig.tif', rgb.transpose(0, 2, 3, 1))
rgba = np.stack([(frames * 65535).astype(np.uint16), (frames[:, :, ::-1] * 4000).astype(np.uint16),
                 np.full(frames.shape, 300, np.uint16), np.full(frames.shape, 65535, np.uint16)], 1)
tifffile.imwrite('planar16.tif', rgba, tile=(16, 16), extrasamples=['unassalpha'])
tifffile.imwrite('contig16.tif', rgba.transpose(0, 2, 3, 1), extrasamples=['unassalpha'])
tifffile.imwrite('three.tif', as8(moving(3, 1)))
)");
    for (const auto& [planar, contig] :
         {std::pair{"planar.tif", "contig.tif"}, {"planar16.tif", "contig16.tif"}}) {
        SCOPED_TRACE(planar);
        StackSource a;
        StackSource b;
        std::string message;
        ASSERT_EQ(OpenStackSource({Path(planar)}, CONVERT_SCALE, &a, &message), CLI_OK) << message;
        ASSERT_EQ(OpenStackSource({Path(contig)}, CONVERT_SCALE, &b, &message), CLI_OK) << message;
        EXPECT_EQ(a.info.sampleKind, b.info.sampleKind);
        std::vector<uint8_t> fromPlanes(48 * 48 * 4);
        std::vector<uint8_t> fromPixels(fromPlanes.size());
        ASSERT_EQ(ReadFrames(&a, 0, 4, fromPlanes.data(), &message), CLI_OK) << message;
        ASSERT_EQ(ReadFrames(&b, 0, 4, fromPixels.data(), &message), CLI_OK) << message;
        EXPECT_EQ(fromPlanes, fromPixels);
        CloseStackSource(&a);
        CloseStackSource(&b);
    }
    ASSERT_EQ(Run({"--npy", "--picture", "none", "-o", "out", "--convert", "scale", "dis", "planar.tif"}), 0)
        << err;
    EXPECT_NE(out.find("8-bit colour converted to 8 bits by scale"), std::string::npos) << out;
    EXPECT_NEAR(MeanOfNpy("out", "_X.npy"), 1.0, 0.15);
    // Three grayscale frames written as they are become one colour page: said so, with the way out.
    EXPECT_EQ(Run({"--picture", "none", "-o", "out", "--convert", "scale", "dis", "three.tif"}), 5);
    EXPECT_NE(
        err.find("one colour frame of 3 planes; optical flow needs at least two frames (if its planes are "
                 "frames, write them with photometric='minisblack')"),
        std::string::npos)
        << err;
}

TEST_F(MicroscopyInputTest, ClipAndShiftWarnOfWhatTheyClip)
{
    // Each file's expected figure is printed by the writer, as the program should print it.
    // Five frames: tifffile stores an array of 3 or 4 frames as one colour page.
    Python(R"(
frames = moving(5, 1)
wide = (136 + frames * 8330).round().astype(np.uint16)
tifffile.imwrite('wide16.tif', wide)
print('%.3g%% of the stack\'s values (%d..%d)' % (100 * np.mean(wide > 255), wide.min(), wide.max()),
      file=open('wide16.txt', 'w'))
mid = (frames * 400).round().astype(np.uint16)
tifffile.imwrite('mid16.tif', mid)
print('%.3g' % (100 * np.mean(mid > 255)), file=open('mid16.txt', 'w'))
unit = frames.astype(np.float32)
tifffile.imwrite('unit.tif', unit)
print('(%.6g..%.6g)' % (unit.min(), unit.max()), file=open('unit.txt', 'w'))
few = as8(frames).astype(np.uint16)
few[0, 0, :40] = 1000  # 40 of 11520 values, under 1%
tifffile.imwrite('few16.tif', few)
low = as8(frames).astype(np.uint16) * 256
low[:, :24, :] = (100 + frames[:, :24, :] * 100).astype(np.uint16)  # half the values below 256
tifffile.imwrite('low16.tif', low)
print('%.3g' % (100 * np.mean((low >= 1) & (low < 256))), file=open('low16.txt', 'w'))
)");
    const auto share = [this](const char* name) {
        const std::string text = ReadAll(Path(name));
        return text.substr(0, text.find('\n'));
    };
    const std::string wideShare = share("wide16.txt");
    struct Case {
        const char* file;
        const char* mode;
        std::string warning;  // "" for none
    };
    const Case cases[] = {
        {"wide16.tif", "clip",
         "warning: --convert clip clipped " + wideShare +
             " to 0..255; --convert scale maps the stack's range onto 0..255 instead"},
        {"wide16.tif", "scale", ""},
        {"mid16.tif", "clip",
         "warning: --convert clip clipped " + share("mid16.txt") + "% of the stack's values"},
        {"unit.tif", "clip",
         "warning: --convert clip leaves the stack's values " + share("unit.txt") + " on 2 of 256 levels"},
        {"few16.tif", "clip", ""},
        {"low16.tif", "shift",
         "warning: --convert shift turned " + share("low16.txt") + "% of the stack's values"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.mode);
        ASSERT_EQ(Run({"--picture", "none", "-o", "out", "--convert", c.mode, "dis", c.file}), 0) << err;
        if (c.warning.empty()) {
            EXPECT_EQ(out.find("warning"), std::string::npos) << out;
        } else {
            EXPECT_NE(out.find(c.warning), std::string::npos) << out;
        }
    }
    // --quiet prints the warning alone, on standard error.
    ASSERT_EQ(Run({"-q", "--picture", "none", "-o", "out", "--convert", "clip", "dis", "wide16.tif"}), 0);
    EXPECT_EQ(out, "");
    EXPECT_NE(err.find("drevlin-flow: warning: --convert clip clipped " + wideShare), std::string::npos)
        << err;
}

}  // namespace

// Regression: a stack tifffile wrote without imagej=True, its first page describing {"shape": [60, 48, 64]},
// ran silently on the 30 pages left when its page chain was cut inside page 30's next-page pointer.
TEST_F(MicroscopyInputTest, AShapeDescriptionAnnouncingMoreFramesThanTheFileHoldsIsRefusedUnlessAllowed)
{
    Python(R"(
def rolling(frames):
    return as8(np.stack([np.roll(base, k, 1)[:48, :64] for k in range(frames)]))
tifffile.imwrite('cut.tif', rolling(60))
grey = rolling(6)
tifffile.imwrite('colour.tif', np.stack([grey, grey, grey], axis=-1))
tifffile.imwrite('axes.tif', grey, metadata={'axes': 'TYX'})
tifffile.imwrite('whole.tif', grey)
# truncate=True keeps one directory and the frames back to back after it; the cut copy loses 1.5 frames.
tifffile.imwrite('truncated.tif', grey, truncate=True)
with open('truncated.tif', 'rb') as whole, open('truncated-cut.tif', 'wb') as cut:
    cut.write(whole.read()[:-48 * 64 * 3 // 2])
)");
    const struct {
        const char* name;
        int cutAfter;
        const char* says;
        const char* summary;
    } cases[] = {
        {"cut.tif", 30, "announces 60 images but the file holds 30 pages", "30 frames are missing"},
        {"colour.tif", 4, "announces 6 images but the file holds 4 pages", "2 frames are missing"},
        {"axes.tif", 3, "announces 6 images but the file holds 3 pages", "3 frames are missing"},
        {"truncated-cut.tif", 0, "announces 6 frames but the file holds 4", "2 frames are missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.cutAfter > 0) CutInsideNextPagePointer(Path(c.name), c.cutAfter);
        EXPECT_EQ(Run({"-o", "out", "DrevlinDIS stack", c.name}), 3);
        EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        EXPECT_NE(err.find("cut short (--allow-short takes the"), std::string::npos) << err;
        EXPECT_FALSE(std::filesystem::exists(Path("out")));
        // The colour frames need a conversion; the grey ones pass through it unchanged.
        EXPECT_EQ(Run({"-o", "out", "--allow-short", "--convert=clip", "--picture", "none",
                       "DrevlinDIS stack", c.name}),
                  0)
            << err;
        EXPECT_NE(out.find(c.summary), std::string::npos) << out;
        std::filesystem::remove_all(Path("out"));
    }
    // Whole files run on their six frames, the truncated one's read after its one directory.
    for (const std::string name : {"whole", "truncated"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Run({"-o", name, "--npy", "--picture", "none", "DrevlinDIS stack", name + ".tif"}), 0)
            << err;
        EXPECT_EQ(out.find("missing"), std::string::npos) << out;
        EXPECT_NEAR(MeanOfNpy(name, "_X.npy"), 1.0, 0.15);  // one pixel right per frame
    }
}
