// Frame stacks and OpenCV reference results for flow tests.
#include "tests/flow_fixture.h"

#include <cstring>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include "numconv/numeric_types.h"

// Draws uniform noise with a 20-pixel margin on every side, blurs it and stretches it back to
// 0–255, then cuts each frame out with warpAffine. The translation k × shift − 20 makes frame
// pixel x sample the texture at x + 20 − k × shift0, so the content moves by +shift per frame and
// stays inside the margin while k × shift is within ±20. For example, frame 2 with shift0 1
// samples from texture column 18 on.
std::vector<cv::Mat> MakeFrames(const StackShape& shape, unsigned seed)
{
    cv::RNG rng(seed);
    cv::Mat noise(shape.size1 + 40, shape.size0 + 40, CV_32F);
    rng.fill(noise, cv::RNG::UNIFORM, 0, 255);
    cv::GaussianBlur(noise, noise, cv::Size(0, 0), 2.0);
    cv::normalize(noise, noise, 0, 255, cv::NORM_MINMAX);
    std::vector<cv::Mat> frames;
    for (int k = 0; k < shape.frames; ++k) {
        cv::Mat m = (cv::Mat_<double>(2, 3) << 1, 0, k * shape.shift0 - 20, 0, 1, k * shape.shift1 - 20);
        cv::Mat shifted, frame;
        cv::warpAffine(noise, shifted, m, cv::Size(shape.size0, shape.size1), cv::INTER_LINEAR);
        // Converting to CV_8U rounds and saturates the bilinear samples to bytes.
        shifted.convertTo(frame, CV_8U);
        frames.push_back(frame);
    }
    return frames;
}

// Dimension 0 is columns, 1 is rows and 2 is frames, so element (c, r, k) sits at (k × size1 + r)
// × size0 + c. Each row is copied from ptr(r), so padded Mat rows would still copy correctly.
// Returns nullptr when the host refuses the wave, before any scaling or units are set.
WaveHandle MakeStackWave(const char* name, const std::vector<cv::Mat>& frames, const StackShape& shape)
{
    const int64_t sizes[] = {shape.size0, shape.size1, static_cast<int64_t>(frames.size())};
    WaveHandle wave = nullptr;
    if (HostMakeWave(&wave, name, TYPE_INT8 | TYPE_UNSIGNED, sizes, 3, true) != 0) return nullptr;
    auto* data = static_cast<uint8_t*>(HostWaveData(wave));
    for (size_t k = 0; k < frames.size(); ++k)
        for (int r = 0; r < shape.size1; ++r)
            std::memcpy(data + (k * shape.size1 + r) * shape.size0, frames[k].ptr<uint8_t>(r), shape.size0);
    HostSetWaveScaling(wave, 0, shape.step0, shape.offset0);
    HostSetWaveScaling(wave, 1, shape.step1, shape.offset1);
    HostSetWaveUnits(wave, 0, shape.units0);
    HostSetWaveUnits(wave, 1, shape.units1);
    return wave;
}

// Appends one flow field's two components, split and scaled the plain OpenCV way.
static void AppendPlanes(const cv::Mat& flow, double step0, double step1, bool pixels, std::vector<float>* x,
                         std::vector<float>* y)
{
    // convertTo in place, with scale step and shift 0, multiplies each component by its own
    // dimension's step; pixels leaves the raw pixel displacements. Insert appends, so successive
    // pairs lie one after another in x and y.
    cv::Mat planes[2];
    cv::split(flow, planes);
    if (!pixels) {
        planes[0].convertTo(planes[0], planes[0].type(), step0, 0);
        planes[1].convertTo(planes[1], planes[1].type(), step1, 0);
    }
    x->insert(x->end(), planes[0].begin<float>(), planes[0].end<float>());
    y->insert(y->end(), planes[1].begin<float>(), planes[1].end<float>());
}

void ReferenceFarneback(const std::vector<cv::Mat>& frames, const FarnebackArgs& a, double step0,
                        double step1, bool pixels, std::vector<float>* x, std::vector<float>* y)
{
    // One matrix serves every pair, and the flags are passed as given. N frames give N − 1 layers
    // of rows × cols values in each output, in frame order.
    cv::Mat flow(frames[0].rows, frames[0].cols, CV_32FC2);
    for (size_t k = 0; k + 1 < frames.size(); ++k) {
        cv::calcOpticalFlowFarneback(frames[k], frames[k + 1], flow, a.pyrScale, a.levels, a.winsize,
                                     a.iterations, a.polyN, a.polySigma, a.flags);
        AppendPlanes(flow, step0, step1, pixels, x, y);
    }
}

void ReferenceDIS(const std::vector<cv::Mat>& frames, int preset, double step0, double step1, bool pixels,
                  std::vector<float>* x, std::vector<float>* y)
{
    for (size_t k = 0; k + 1 < frames.size(); ++k) {
        // A fresh object and matrix: every pair computed on its own. (For small frames OpenCV's
        // DIS object changes its own scales, and a reused one would carry the earlier pair over.)
        cv::Ptr<cv::DISOpticalFlow> dis = cv::DISOpticalFlow::create(preset);
        cv::Mat flow;
        dis->calc(frames[k], frames[k + 1], flow);
        AppendPlanes(flow, step0, step1, pixels, x, y);
    }
}

// Multiplies the reported dimension sizes into an element count, and no dimensions means zero
// elements. For example, 64 × 48 × 2 gives 6144 floats copied from the wave's data.
std::vector<float> WaveFloats(WaveHandle wave)
{
    int64_t sizes[4];
    int32_t count = HostWaveDimensions(wave, sizes);
    int64_t n = count ? 1 : 0;
    for (int32_t i = 0; i < count; ++i) n *= sizes[i];
    auto* data = static_cast<const float*>(HostWaveData(wave));
    return std::vector<float>(data, data + n);
}

// Compares with memcmp, so +0 and −0 count as different and two NaNs with the same bits count as
// equal. Vectors of different lengths report index 0.
long FirstBitDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size()) return 0;
    for (size_t i = 0; i < a.size(); ++i)
        // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison): comparing bits, not values, on purpose
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0) return static_cast<long>(i);
    return -1;
}
