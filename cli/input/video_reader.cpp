// The reader of video files (.avi, .mp4, .mov, .mkv): decoded frames become their luma.
#include "cli/input/video_reader.h"

#include <cstdio>
#include <memory>

#include "cli/cli_errors.h"
#include "cli/input/sample_kind.h"
#include "cli/input/stack_source.h"

namespace {

// Frees the state that OpenVideoReader released into the opening: the capture is closed first,
// then the VideoFrames object itself is deleted.
void CloseVideo(void* state)
{
    auto* video = static_cast<VideoFrames*>(state);
    CloseVideoFrames(video);
    delete video;
}

// Claims a request only when it has a single input whose extension names a video; the file's
// contents are not read here, so a misnamed file fails later in OpenVideoFrames.
bool ProbeVideo(const StackRequest& request)
{
    return request.inputs.size() == 1 && IsVideoPath(request.inputs[0]);
}

// Decode the frames `request.range` of the one input; their rate gives the frame interval.
int32_t OpenVideoReader(const StackRequest& request, StackOpening* opening, std::string* message)
{
    const std::string& path = request.inputs.at(0);
    // Held by unique_ptr until success, so every early return frees it; OpenVideoFrames has
    // already closed the capture when it fails.
    auto video = std::make_unique<VideoFrames>();
    if (const int32_t opened = OpenVideoFrames(path, request.range, video.get(), message)) return opened;
    StackInfo& info = opening->info;
    info.width = video->width;
    info.height = video->height;
    info.frameCount = video->count;
    info.sampleKind = STACK_SAMPLE_COLOUR8;
    if (video->framesPerSecond > 0.0) {
        // Stack frames lie `step` video frames apart, so the interval is step / fps: 25 fps taken
        // every 2 frames gives 2 / 25 = 0.08 sec. Without a known rate the calibration is left as
        // it was.
        info.calibration.frameInterval = static_cast<double>(video->step) / video->framesPerSecond;
        info.calibration.timeUnit = "sec";
    }
    opening->path = path;
    // Ownership passes to the opening here; CloseVideo deletes it later.
    opening->state = video.release();
    return CLI_OK;
}

int32_t ReadVideoReaderFrame(void* state, int64_t index, cv::Mat* frame, bool* bgrOrder, std::string* message)
{
    *bgrOrder = true;
    return ReadVideoFrame(static_cast<VideoFrames*>(state), index, frame, message);
}

// "clip.avi (video of 120 frames at 25 fps; frames 10 to 50 every 2)": the video takes --frames itself.
std::string DescribeVideo(const void* state, const std::string&)
{
    const auto& video = *static_cast<const VideoFrames*>(state);
    char rate[64];
    std::snprintf(rate, sizeof rate, "%.4g", video.framesPerSecond);
    std::string text =
        video.path + " (video of " + std::to_string(video.announced) + " frames at " + rate + " fps";
    // The range is added only when the taken count differs from the announced one; with first 10,
    // count 21 and step 2 the last frame is 10 + 20 × 2 = 50.
    if (video.count != video.announced) {
        text += "; frames " + std::to_string(video.first) + " to " +
                std::to_string(video.first + (video.count - 1) * video.step);
        if (video.step > 1) text += " every " + std::to_string(video.step);
    }
    return text + ")";
}

}  // namespace

// Conversion modes do not apply, since frames always decode as 8-bit colour; frame ranges are
// passed through to OpenVideoFrames.
const StackReader VIDEO_READER = {
    .kind = STACK_SOURCE_VIDEO,
    .takesConversion = false,
    .takesRange = true,
    .probe = ProbeVideo,
    .open = OpenVideoReader,
    .readFrame = ReadVideoReaderFrame,
    .describe = DescribeVideo,
    .close = CloseVideo,
};

int32_t OpenVideoStack(const std::string& path, const FrameRange& range, int32_t conversion,
                       StackSource* source, std::string* message)
{
    StackRequest request;
    request.inputs = {path};
    request.conversion = conversion;
    request.range = range;
    return OpenStackWith(VIDEO_READER, request, source, message);
}
