// Reading --mask with OpenCV's image readers, whatever the file's depth and channels.
#include "cli/input/mask_image.h"

#include <exception>
#include <filesystem>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "cli/cli_errors.h"

namespace {

int32_t ReadMaskBody(const std::string& path, int32_t width, int32_t height, std::vector<uint8_t>* inside,
                     std::string* message)
{
    // Passing an error_code keeps the check from throwing, so a path that cannot be inspected
    // counts as no file.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        *message = "--mask " + path + ": no such file";
        return CLI_ERR_NOT_FOUND;
    }
    // The reader is chosen from the file's contents, so this refuses unreadable files before any
    // decoding is attempted.
    if (!cv::haveImageReader(path)) {
        *message = "--mask " + path + ": not an image file OpenCV can read (PNG or TIFF)";
        return CLI_ERR_READ;
    }
    // A multi-page file, such as a TIFF stack, is refused rather than silently reading its first
    // page.
    if (cv::imcount(path, cv::IMREAD_UNCHANGED) > 1) {
        *message = "--mask " + path + ": holds several pages; a mask is a single frame";
        return CLI_ERR_READ;
    }
    // IMREAD_UNCHANGED keeps the file's depth, channels and any alpha, so a 16-bit or float mask
    // is tested as stored.
    const cv::Mat image = cv::imread(path, cv::IMREAD_UNCHANGED);
    if (image.empty()) {
        *message = "--mask " + path + ": cannot be read as an image";
        return CLI_ERR_READ;
    }
    if (image.cols != width || image.rows != height) {
        *message = "--mask " + path + " is " + std::to_string(image.cols) + " x " +
                   std::to_string(image.rows) + " pixels; the frames are " + std::to_string(width) + " x " +
                   std::to_string(height);
        return CLI_ERR_OPTION;
    }
    // A pixel is inside when any of its channels is non-zero (NaN in a float mask counts as non-zero).
    std::vector<cv::Mat> channels;
    cv::split(image, channels);
    cv::Mat any = cv::Mat::zeros(height, width, CV_8UC1);
    // Each comparison yields 255 or 0 per pixel, and the OR gathers them; an RGB pixel (0, 0, 7)
    // ends as 255.
    for (const cv::Mat& channel : channels) any |= (channel != 0);
    // The accumulator was just allocated and is continuous, so datastart to dataend is exactly
    // width * height bytes, row by row.
    inside->assign(any.datastart, any.dataend);
    for (uint8_t& value : *inside) value = value != 0 ? 1 : 0;
    if (cv::countNonZero(any) == 0) {
        *message = "--mask " + path + " has no non-zero pixel: it would leave every pixel out";
        return CLI_ERR_OPTION;
    }
    return CLI_OK;
}

}  // namespace

int32_t ReadMaskImage(const std::string& path, int32_t width, int32_t height, std::vector<uint8_t>* inside,
                      std::string* message)
{
    // OpenCV and allocation failures arrive as exceptions; they become a read error with their
    // text.
    try {
        return ReadMaskBody(path, width, height, inside, message);
    } catch (const std::exception& error) {
        *message = "--mask " + path + ": cannot be read: " + error.what();
        return CLI_ERR_READ;
    }
}
