// Video files (.avi, .mp4, .mov, .mkv) read frame by frame through OpenCV's videoio module.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include <opencv2/core.hpp>

namespace cv {
class VideoCapture;
}

// The frames taken from a video: FIRST:LAST[:STEP], counted from 0, LAST included.
struct FrameRange {
    bool given = false;
    int64_t first = 0;
    int64_t last = 0;
    int64_t step = 1;
};

// An open video. Frames are decoded in order; the last one is kept, since chunks overlap by one frame.
struct VideoFrames {
    std::shared_ptr<cv::VideoCapture> capture;
    std::string path;
    int32_t width = 0;
    int32_t height = 0;
    int64_t announced = 0;  // frames the file announces
    double framesPerSecond = 0.0;
    int64_t first = 0;  // stack frame k is video frame first + k * step
    int64_t step = 1;
    int64_t count = 0;     // frames in the stack
    int64_t position = 0;  // the video frame the capture decodes next
    cv::Mat last;          // the last decoded frame, video frame lastIndex
    int64_t lastIndex = -1;
};

// True if `path` names a video by its extension (.avi, .mp4, .mov, .mkv in any case).
bool IsVideoPath(const std::string& path);

// Read "FIRST:LAST" or "FIRST:LAST:STEP" (whole numbers, FIRST <= LAST, STEP >= 1).
// Return 0, or CLI_ERR_ARGUMENT with a message.
int32_t ParseFrameRange(const std::string& text, FrameRange* range, std::string* message);

// Open `path` and take the frames of `range` (all frames when not given). Return 0, or CLI_ERR_NOT_FOUND,
// CLI_ERR_READ (not a video this build decodes) or CLI_ERR_ARGUMENT (range outside the video) with a
// message naming the file; on failure nothing stays open.
int32_t OpenVideoFrames(const std::string& path, const FrameRange& range, VideoFrames* video,
                        std::string* message);

// Decode stack frame `index` (a colour or grey 8-bit picture, blue-green-red order) into `frame`, which may
// share memory with the video's kept frame. Return 0, or CLI_ERR_READ if the decoder stops before it
// (a truncated or damaged file) or CLI_ERR_SIZE_MISMATCH if the frame's size changes.
int32_t ReadVideoFrame(VideoFrames* video, int64_t index, cv::Mat* frame, std::string* message);

// Release the video; closing a closed one does nothing.
void CloseVideoFrames(VideoFrames* video);
