// Video files read frame by frame through OpenCV's videoio module (its FFmpeg backend).
#include "cli/input/video_frames.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include <opencv2/videoio.hpp>

#include "cli/cli_errors.h"
#include "cli/input/frame_limits.h"

namespace {

const char* const VIDEO_EXTENSIONS[] = {".avi", ".mp4", ".mov", ".mkv"};

std::string LowerAscii(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// Read a whole decimal number from `text` up to the next ':' at or after `*at`; advance past it.
bool TakeNumber(const std::string& text, size_t* at, int64_t* value)
{
    const size_t end = std::min(text.find(':', *at), text.size());
    const std::string part = text.substr(*at, end - *at);
    if (part.empty() || part.find_first_not_of("0123456789") != std::string::npos || part.size() > 15)
        return false;
    *value = std::strtoll(part.c_str(), nullptr, 10);
    *at = end + 1;
    return true;
}

// Open the capture; FFmpeg's own complaints about damaged files are kept off the terminal, since the
// program reports such files in its own words.
int32_t OpenCapture(VideoFrames* video, std::string* message)
{
    setenv("OPENCV_FFMPEG_LOGLEVEL", "-8", 0);
    video->capture = std::make_shared<cv::VideoCapture>();
    video->position = 0;
    video->lastIndex = -1;
    video->last.release();
    try {
        if (video->capture->open(video->path, cv::CAP_FFMPEG)) return CLI_OK;
    } catch (const cv::Exception& error) {
        *message = video->path + ": cannot be opened as a video (" + error.what() + ")";
        return CLI_ERR_READ;
    }
    *message = video->path + ": cannot be opened as a video (not a video file, or a codec this build lacks)";
    return CLI_ERR_READ;
}

int32_t Truncated(const VideoFrames& video, std::string* message)
{
    *message = video.path + ": the video announces " + std::to_string(video.announced) +
               " frames but its decoder stops after " + std::to_string(video.position) +
               "; it is truncated or damaged";
    return CLI_ERR_READ;
}

// The frame size in a JPEG's start-of-frame segment; false when `bytes` is not a JPEG that has one
// before its scan.
bool ReadJpegFrameSize(const cv::Mat& bytes, int32_t* width, int32_t* height)
{
    if (bytes.empty() || bytes.depth() != CV_8U || !bytes.isContinuous()) return false;
    const uint8_t* data = bytes.ptr<uint8_t>();
    const size_t size = bytes.total() * bytes.elemSize();
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return false;
    size_t at = 2;
    while (at + 4 <= size) {
        if (data[at] != 0xFF) return false;
        const uint8_t marker = data[at + 1];
        if (marker == 0xFF) {  // fill byte before a marker
            ++at;
            continue;
        }
        const size_t length = size_t{data[at + 2]} << 8 | data[at + 3];
        if (length < 2 || at + 2 + length > size) return false;
        // SOF0 to SOF15 but DHT (C4), JPG (C8) and DAC (CC): precision, height, width.
        const bool startOfFrame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (startOfFrame) {
            if (length < 7) return false;
            *height = int32_t{data[at + 5]} << 8 | data[at + 6];
            *width = int32_t{data[at + 7]} << 8 | data[at + 8];
            return true;
        }
        if (marker == 0xDA) return false;  // the scan began without a frame header
        at += 2 + length;
    }
    return false;
}

// True for the codec tags FFmpeg gives Motion JPEG, whose every frame is a JPEG carrying its own size.
bool IsMotionJpeg(double fourcc)
{
    if (!(fourcc >= 0.0 && fourcc <= 4294967295.0)) return false;
    const auto tag = static_cast<uint32_t>(fourcc);
    const char* const TAGS[] = {"MJPG", "mjpg", "mjpe", "jpeg", "AVDJ", "AVRn", "dmb1"};
    for (const char* known : TAGS) {
        const uint32_t code =
            static_cast<uint32_t>(cv::VideoWriter::fourcc(known[0], known[1], known[2], known[3]));
        if (tag == code) return true;
    }
    return false;
}

// OpenCV's FFmpeg reader scales every decoded frame to the size the stream announced at the start
// (or, for a larger frame, repeats the previous picture), and its size properties keep that first
// size, so a video whose frames change size would give flow between pictures that do not match.
// For Motion JPEG the frames' own headers say their sizes: the stream's packets up to video frame
// `last` are read undecoded through a second capture, and the first frame of another size refuses
// the video. Other codecs keep their sizes in headers this reader cannot see; for them the stream's
// size properties are checked frame by frame as they are decoded.
int32_t CheckMotionJpegSizes(const VideoFrames& video, int64_t last, std::string* message)
{
    if (!IsMotionJpeg(video.capture->get(cv::CAP_PROP_FOURCC))) return CLI_OK;
    cv::VideoCapture packets;
    cv::Mat packet;
    try {
        if (!packets.open(video.path, cv::CAP_FFMPEG) || !packets.set(cv::CAP_PROP_FORMAT, -1)) return CLI_OK;
        for (int64_t frame = 0; frame <= last && packets.read(packet); ++frame) {
            int32_t width = 0;
            int32_t height = 0;
            if (!ReadJpegFrameSize(packet, &width, &height)) continue;  // the decoder judges it later
            if (width == video.width && height == video.height) continue;
            *message = video.path + ": frame " + std::to_string(frame) + " is " + std::to_string(width) +
                       " x " + std::to_string(height) + " pixels but the video's frames are " +
                       std::to_string(video.width) + " x " + std::to_string(video.height) +
                       "; a video whose frame size changes cannot give flow between its frames";
            return CLI_ERR_SIZE_MISMATCH;
        }
    } catch (const cv::Exception& error) {
        *message = video.path + ": its frames cannot be read (" + error.what() + ")";
        return CLI_ERR_READ;
    }
    return CLI_OK;
}

// Count the frames by decoding them all, for files that do not announce their length.
int32_t CountFrames(VideoFrames* video, std::string* message)
{
    int64_t frames = 0;
    while (video->capture->grab()) ++frames;
    video->announced = frames;
    return OpenCapture(video, message);
}

}  // namespace

bool IsVideoPath(const std::string& path)
{
    const std::string extension = LowerAscii(std::filesystem::path(path).extension().string());
    for (const char* known : VIDEO_EXTENSIONS) {
        if (extension == known) return true;
    }
    return false;
}

int32_t ParseFrameRange(const std::string& text, FrameRange* range, std::string* message)
{
    FrameRange parsed;
    parsed.given = true;
    size_t at = 0;
    const bool ok = TakeNumber(text, &at, &parsed.first) && at <= text.size() &&
                    TakeNumber(text, &at, &parsed.last) &&
                    (at > text.size() || (TakeNumber(text, &at, &parsed.step) && at > text.size()));
    if (!ok || parsed.step < 1 || parsed.first > parsed.last) {
        *message = "takes FIRST:LAST or FIRST:LAST:STEP, frames counted from 0 with LAST included and STEP "
                   "at least 1, not \"" +
                   text + "\"";
        return CLI_ERR_ARGUMENT;
    }
    *range = parsed;
    return CLI_OK;
}

int32_t OpenVideoFrames(const std::string& path, const FrameRange& range, VideoFrames* video,
                        std::string* message)
{
    CloseVideoFrames(video);
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        *message = path + ": no such file";
        return CLI_ERR_NOT_FOUND;
    }
    video->path = path;
    int32_t result = OpenCapture(video, message);
    if (result == CLI_OK) {
        const double announced = video->capture->get(cv::CAP_PROP_FRAME_COUNT);
        const double width = video->capture->get(cv::CAP_PROP_FRAME_WIDTH);
        const double height = video->capture->get(cv::CAP_PROP_FRAME_HEIGHT);
        const double fps = video->capture->get(cv::CAP_PROP_FPS);
        video->framesPerSecond = std::isfinite(fps) && fps > 0.0 ? fps : 0.0;
        if (!(width >= 1.0 && width <= 65535.0 && height >= 1.0 && height <= 65535.0)) {
            *message = path + ": the video does not say its frame size";
            result = CLI_ERR_READ;
        } else if (int32_t status = CheckFrameSize(static_cast<uint64_t>(width),
                                                   static_cast<uint64_t>(height), 3u, message)) {
            // Frames are decoded as three 8-bit channels, held to the same limits as any stack's frames.
            *message = path + ": " + *message;
            result = status;
        } else {
            video->width = static_cast<int32_t>(width);
            video->height = static_cast<int32_t>(height);
        }
        if (result == CLI_OK && announced >= 1.0 && announced < 1e12) {
            video->announced = std::llround(announced);
        } else if (result == CLI_OK) {
            result = CountFrames(video, message);
        }
    }
    if (result == CLI_OK) {
        video->first = range.given ? range.first : 0;
        video->step = range.given ? range.step : 1;
        const int64_t last = range.given ? range.last : video->announced - 1;
        if (last >= video->announced) {
            *message = path + ": --frames " + std::to_string(video->first) + ":" + std::to_string(last) +
                       " reaches past the video's frames 0 to " + std::to_string(video->announced - 1);
            result = CLI_ERR_ARGUMENT;
        } else {
            video->count = last >= video->first ? (last - video->first) / video->step + 1 : 0;
            result = CheckMotionJpegSizes(*video, last, message);
        }
    }
    if (result != CLI_OK) CloseVideoFrames(video);
    return result;
}

int32_t ReadVideoFrame(VideoFrames* video, int64_t index, cv::Mat* frame, std::string* message)
{
    if (video->capture == nullptr || index < 0 || index >= video->count) {
        *message = video->path + ": frame " + std::to_string(index) + " lies outside the video's range";
        return CLI_ERR_ARGUMENT;
    }
    const int64_t target = video->first + index * video->step;
    if (target != video->lastIndex) {
        if (target < video->position) {
            // An earlier frame again (a second pass): start over, since seeking is not exact in every format.
            if (int32_t result = OpenCapture(video, message)) return result;
        }
        try {
            for (; video->position < target; ++video->position) {
                if (!video->capture->grab()) return Truncated(*video, message);
            }
            if (!video->capture->read(video->last) || video->last.empty()) return Truncated(*video, message);
        } catch (const cv::Exception& error) {
            *message = video->path + ": frame " + std::to_string(target) + " cannot be decoded (" +
                       error.what() + ")";
            return CLI_ERR_READ;
        }
        ++video->position;
        video->lastIndex = target;
    }
    // The stream's own size, which some streams change mid-way while the decoder keeps the first.
    const double streamWidth = video->capture->get(cv::CAP_PROP_FRAME_WIDTH);
    const double streamHeight = video->capture->get(cv::CAP_PROP_FRAME_HEIGHT);
    const bool streamResized = (streamWidth > 0.0 && streamWidth != video->width) ||
                               (streamHeight > 0.0 && streamHeight != video->height);
    if (streamResized) {
        *message = video->path + ": the stream changes its frame size from " + std::to_string(video->width) +
                   " x " + std::to_string(video->height) + " to " + std::to_string(std::lround(streamWidth)) +
                   " x " + std::to_string(std::lround(streamHeight)) + " pixels at frame " +
                   std::to_string(target) +
                   "; a video whose frame size changes cannot give flow between its frames";
        return CLI_ERR_SIZE_MISMATCH;
    }
    if (video->last.cols != video->width || video->last.rows != video->height ||
        video->last.depth() != CV_8U) {
        *message = video->path + ": frame " + std::to_string(target) + " is not an 8-bit " +
                   std::to_string(video->width) + " x " + std::to_string(video->height) +
                   " picture like the others";
        return CLI_ERR_SIZE_MISMATCH;
    }
    *frame = video->last;
    return CLI_OK;
}

void CloseVideoFrames(VideoFrames* video) { *video = VideoFrames(); }
