// Decoding PNG frames with libpng directly, so its warnings and errors become our messages instead of
// lines of its own on standard error.
#pragma once
#include <string>

#include <opencv2/core.hpp>

// Decode the PNG at `path` as stored: 8 or 16 bits, grey as one channel, colour as RGB, and anything
// with transparency (an alpha channel or a transparent palette entry) as RGBA; grey below 8 bits is
// widened to 8. Return 0, or CLI_ERR_READ with libpng's reason.
int32_t ReadPngFrame(const std::string& path, cv::Mat* frame, std::string* message);
