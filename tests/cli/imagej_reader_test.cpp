// drevlin-flow's result files as ImageJ itself reads them: Debian's ImageJ (ij.jar) opens each with its
// own reader, ij.io.Opener, headless, and says what it sees. Skipped only where Java is missing.
#include <cstdio>
#include <fstream>
#include <map>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "program_runner.h"

namespace {

constexpr const char* IMAGEJ_JAR = "/usr/share/java/ij.jar";

// Opens each file named on its command line with ij.io.Opener and prints what ImageJ sees, one
// "name key=value" line per property; characters beyond ASCII are written as \uXXXX, whatever the
// console's encoding.
constexpr const char* PROBE_SOURCE = R"(public class Probe {
    static String ascii(String text) {
        StringBuilder out = new StringBuilder();
        for (char c : text.toCharArray()) out.append(c < 128 ? String.valueOf(c) : String.format("\\u%04X", (int) c));
        return out.toString();
    }
    public static void main(String[] args) {
        for (String path : args) {
            ij.ImagePlus image = new ij.io.Opener().openImage(path);
            String name = new java.io.File(path).getName();
            if (image == null) { System.out.println(name + " opened=no"); continue; }
            ij.measure.Calibration c = image.getCalibration();
            System.out.println(name + " opened=yes");
            System.out.println(name + " frames=" + image.getNFrames());
            System.out.println(name + " slices=" + image.getNSlices());
            System.out.println(name + " bits=" + image.getBitDepth());
            System.out.println(name + " unit=" + ascii(c.getUnit()));
            System.out.println(name + " pixelWidth=" + c.pixelWidth);
            System.out.println(name + " frameInterval=" + c.frameInterval);
            System.out.println(name + " timeUnit=" + ascii(c.getTimeUnit()));
            System.out.println(name + " valueUnit=" + ascii(c.getValueUnit()));
        }
    }
}
)";

// What the probe printed: "name key" -> value.
std::map<std::string, std::string> RunProbe(const std::string& folder, const std::vector<std::string>& files)
{
    std::string command =
        "cd '" + folder + "' && java -Djava.awt.headless=true -cp " + IMAGEJ_JAR + " Probe.java";
    for (const std::string& file : files) command += " '" + file + "'";
    command += " 2>probe.err";
    std::map<std::string, std::string> seen;
    // NOLINTNEXTLINE(cert-env33-c): running Java through a shell, as a user would, is the point
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return seen;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::string text(line);
        if (!text.empty() && text.back() == '\n') text.pop_back();
        const size_t equals = text.find('=');
        if (equals != std::string::npos) seen[text.substr(0, equals)] = text.substr(equals + 1);
    }
    pclose(pipe);
    return seen;
}

class ImageJReaderTest : public ProgramTest {};

// Velocities with a mask, and their derived fields, as ImageJ sees them: a time series of one frame
// per pair, calibrated in µm, with the stack's frame interval and time unit, each file's value unit,
// 32 bits. (Broken by leaving the value unit the module's µm under --per-time: ImageJ then says µm for
// X, Y and speed.)
TEST_F(ImageJReaderTest, ImageJOpensTheResultsWithTheirCalibrationTimingAndUnits)
{
    // NOLINTNEXTLINE(cert-env33-c): asking the shell whether Java is there
    if (std::system("command -v java >/dev/null 2>&1") != 0) {
        // CI installs Java (scripts/install-deps) and sets DREVLIN_REQUIRE_JAVA, so it never skips there.
        // NOLINTNEXTLINE(concurrency-mt-unsafe): read once, before any thread of the test starts
        ASSERT_EQ(std::getenv("DREVLIN_REQUIRE_JAVA"), nullptr) << "no Java runtime, and CI needs one";
        GTEST_SKIP() << "no Java runtime";
    }
    ASSERT_TRUE(std::filesystem::exists(IMAGEJ_JAR)) << "Java is there but ImageJ is not: install imagej";
    cv::RNG random(9);
    cv::Mat noise(64, 80, CV_8U);
    random.fill(noise, cv::RNG::UNIFORM, 0, 255);
    cv::GaussianBlur(noise, noise, cv::Size(0, 0), 2.0);
    std::vector<std::vector<uint8_t>> pages;
    for (int k = 0; k < 4; ++k) {
        const cv::Mat frame = noise(cv::Rect(8 - k, 8, 48, 32)).clone();
        pages.emplace_back(frame.datastart, frame.dataend);
    }
    TestTiffLayout layout;
    layout.description =
        "ImageJ=1.54f\nimages=4\nframes=4\nunit=micron\nfinterval=2\ntunit=sec\nloop=false\n";
    layout.withResolution = true;
    layout.xResolution = 2.0f;
    layout.yResolution = 2.0f;
    layout.rowsPerStrip = 32;
    WriteTestTiff(Path("cells.tif"), pages, std::vector<std::pair<uint32_t, uint32_t>>(4, {48u, 32u}),
                  layout);
    cv::Mat mask(32, 48, CV_8U, cv::Scalar(255));
    mask(cv::Rect(0, 0, 8, 32)).setTo(0);
    ASSERT_TRUE(cv::imwrite(Path("mask.png"), mask));
    ASSERT_EQ(Run({"-o", "out", "--picture", "none", "--per-time", "--mask", "mask.png", "--derive",
                   "speed,divergence", "dis", "cells.tif"}),
              0)
        << err;
    std::ofstream(Path("Probe.java")) << PROBE_SOURCE;
    const std::vector<std::pair<std::string, std::string>> files = {
        {"cells_DIS-preset1_X.tif", "\\u00B5m/s"},
        {"cells_DIS-preset1_Y.tif", "\\u00B5m/s"},
        {"cells_DIS-preset1_speed.tif", "\\u00B5m/s"},
        {"cells_DIS-preset1_divergence.tif", "1/s"},
    };
    std::vector<std::string> paths;
    for (const auto& file : files) paths.push_back("out/" + file.first);
    const std::map<std::string, std::string> seen = RunProbe(folder, paths);
    for (const auto& entry : files) {
        const std::string& file = entry.first;
        const std::string& valueUnit = entry.second;
        SCOPED_TRACE(file);
        const auto see = [&](const std::string& key) {
            const auto found = seen.find(file + " " + key);
            return found == seen.end() ? std::string("(not said)") : found->second;
        };
        ASSERT_EQ(see("opened"), "yes") << ReadAll(Path("probe.err"));
        EXPECT_EQ(see("frames"), "3");
        EXPECT_EQ(see("slices"), "1");
        EXPECT_EQ(see("bits"), "32");
        EXPECT_EQ(see("unit"), "micron");  // ImageJ's name for µm, as the input has it
        EXPECT_EQ(see("pixelWidth"), "0.5");
        EXPECT_EQ(see("frameInterval"), "2.0");
        EXPECT_EQ(see("timeUnit"), "sec");
        EXPECT_EQ(see("valueUnit"), valueUnit);
    }
}

}  // namespace
