// Frames kept one per file: telling formats apart, listing a folder, reading PNG headers.
#include "cli/input/frame_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "cli/cli_errors.h"
#include "cli/input/frame_limits.h"
#include "cli/input/sample_kind.h"

namespace {

// Compared case-insensitively against the end of the name by HasFrameExtension.
const char* const FRAME_EXTENSIONS[] = {".png", ".tif", ".tiff"};

// The eight leading bytes every PNG file starts with; they are compared whole by both the format
// check and the header probe.
const unsigned char PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Read up to `size` leading bytes of a file. Return 0, or CLI_ERR_NOT_FOUND / CLI_ERR_READ.
int32_t ReadFileStart(const std::string& path, unsigned char* bytes, size_t size, size_t* got,
                      std::string* message)
{
    // Opened without waiting, so a FIFO or device cannot block the program before it is refused.
    const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // Only ENOENT is reported as missing; any other open failure, such as a permission error, is a
    // read error.
    if (descriptor < 0) {
        const bool missing = errno == ENOENT;
        *message = path + ": " + (missing ? std::string("no such file") : std::string(std::strerror(errno)));
        return missing ? CLI_ERR_NOT_FOUND : CLI_ERR_READ;
    }
    struct stat status {};
    // After opening, folders, FIFOs and devices are refused here, and the descriptor is closed on
    // that path too.
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(descriptor);
        *message = path + ": not a regular file";
        return CLI_ERR_READ;
    }
    *got = 0;
    bool failed = false;
    // Short reads are continued at the next offset and EINTR is retried. End of file stops the
    // loop without failing, so a file shorter than `size` returns CLI_OK with a smaller *got,
    // which callers check.
    while (*got < size) {
        const ssize_t read = pread(descriptor, bytes + *got, size - *got, static_cast<off_t>(*got));
        if (read < 0 && errno == EINTR) continue;
        failed = read < 0;
        if (read <= 0) break;
        *got += static_cast<size_t>(read);
    }
    close(descriptor);
    if (failed) {
        *message = path + ": cannot be read";
        return CLI_ERR_READ;
    }
    return CLI_OK;
}

// PNG stores its integers with the most significant byte first.
uint32_t BigEndian32(const unsigned char* bytes)
{
    return (static_cast<uint32_t>(bytes[0]) << 24) | (static_cast<uint32_t>(bytes[1]) << 16) |
           (static_cast<uint32_t>(bytes[2]) << 8) | static_cast<uint32_t>(bytes[3]);
}

// Only ASCII letters are lowered. The name must be longer than the extension, so at least one
// character comes before it.
bool HasFrameExtension(const std::string& name)
{
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    for (const char* extension : FRAME_EXTENSIONS) {
        const size_t length = std::strlen(extension);
        if (lower.size() > length && lower.compare(lower.size() - length, length, extension) == 0) {
            return true;
        }
    }
    return false;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// The format is decided by content, not by extension. TIFF needs 4 bytes and PNG all 8, so shorter
// files end as unsupported.
int32_t DetectFrameFileFormat(const std::string& path, int32_t* format, std::string* message)
{
    unsigned char start[8] = {};
    size_t got = 0;
    const int32_t result = ReadFileStart(path, start, sizeof start, &got, message);
    if (result != CLI_OK) {
        return result;
    }
    // Classic TIFF ("II*\0", "MM\0*") and BigTIFF ("II+\0", "MM\0+").
    if (got >= 4 &&
        ((start[0] == 'I' && start[1] == 'I' && (start[2] == 42 || start[2] == 43) && start[3] == 0) ||
         (start[0] == 'M' && start[1] == 'M' && start[2] == 0 && (start[3] == 42 || start[3] == 43)))) {
        *format = FRAME_FILE_TIFF;
        return CLI_OK;
    }
    if (got == 8 && std::memcmp(start, PNG_SIGNATURE, 8) == 0) {
        *format = FRAME_FILE_PNG;
        return CLI_OK;
    }
    *message = path + ": neither a TIFF nor a PNG file";
    return CLI_ERR_UNSUPPORTED;
}

// Orders names as people count: "frame2.png" sorts before "frame10.png", because the digit runs
// "2" and "10" differ in length. Text outside digit runs compares by unsigned byte, so the order
// is case-sensitive.
bool NaturalNameLess(const std::string& left, const std::string& right)
{
    size_t i = 0;
    size_t j = 0;
    while (i < left.size() && j < right.size()) {
        if (IsDigit(left[i]) && IsDigit(right[j])) {
            // Compare digit runs by value: skip leading zeros, then the longer run is larger.
            size_t leftStart = i;
            size_t rightStart = j;
            while (leftStart < left.size() && left[leftStart] == '0') {
                ++leftStart;
            }
            while (rightStart < right.size() && right[rightStart] == '0') {
                ++rightStart;
            }
            size_t leftEnd = leftStart;
            size_t rightEnd = rightStart;
            while (leftEnd < left.size() && IsDigit(left[leftEnd])) {
                ++leftEnd;
            }
            while (rightEnd < right.size() && IsDigit(right[rightEnd])) {
                ++rightEnd;
            }
            const size_t leftDigits = leftEnd - leftStart;
            const size_t rightDigits = rightEnd - rightStart;
            if (leftDigits != rightDigits) {
                return leftDigits < rightDigits;
            }
            const int order = left.compare(leftStart, leftDigits, right, rightStart, rightDigits);
            if (order != 0) {
                return order < 0;
            }
            // Equal values: fewer leading zeros first, so the order stays total.
            if (leftStart - i != rightStart - j) {
                return leftStart - i < rightStart - j;
            }
            i = leftEnd;
            j = rightEnd;
            continue;
        }
        if (left[i] != right[j]) {
            return static_cast<unsigned char>(left[i]) < static_cast<unsigned char>(right[j]);
        }
        ++i;
        ++j;
    }
    // Once one name is used up, the shorter rest comes first. Equal names give false, as std::sort
    // requires.
    return left.size() - i < right.size() - j;
}

// `paths` is cleared first and filled only after a successful listing, so on any error it is
// empty.
int32_t ListFrameFolder(const std::string& folder, std::vector<std::string>* paths, std::string* message)
{
    paths->clear();
    std::error_code error;
    if (!std::filesystem::exists(folder, error)) {
        *message = folder + ": no such file or folder";
        return CLI_ERR_NOT_FOUND;
    }
    std::filesystem::directory_iterator entries(folder, error);
    if (error) {
        *message = folder + ": cannot be listed (" + error.message() + ")";
        return CLI_ERR_READ;
    }
    std::vector<std::string> names;
    // increment(error) reports failures through `error` instead of throwing. A failed increment
    // ends the loop, which is why `error` is checked again after it.
    for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        if (error) {
            *message = folder + ": cannot be listed (" + error.message() + ")";
            return CLI_ERR_READ;
        }
        const std::string name = entries->path().filename().string();
        std::error_code kindError;
        // Hidden names are skipped. An entry whose kind cannot be read counts as not regular, so
        // it is skipped rather than failing the listing.
        if (!name.empty() && name[0] != '.' && HasFrameExtension(name) &&
            entries->is_regular_file(kindError)) {
            names.push_back(name);
        }
    }
    if (error) {
        *message = folder + ": cannot be listed (" + error.message() + ")";
        return CLI_ERR_READ;
    }
    // Sorting by NaturalNameLess decides the frame order of the stack.
    std::sort(names.begin(), names.end(), NaturalNameLess);
    const std::filesystem::path base(folder);
    for (const std::string& name : names) {
        paths->push_back((base / name).string());
    }
    return CLI_OK;
}

int32_t ProbePngFrame(const std::string& path, uint32_t* width, uint32_t* height, int32_t* sampleKind,
                      std::string* message)
{
    // Signature, then the IHDR chunk: length, "IHDR", width, height, bit depth, colour type.
    unsigned char header[26] = {};
    size_t got = 0;
    const int32_t result = ReadFileStart(path, header, sizeof header, &got, message);
    if (result != CLI_OK) {
        return result;
    }
    // The signature takes bytes 0 to 7, the IHDR chunk length bytes 8 to 11 and its type bytes 12
    // to 15. Width is at 16, height at 20, then bit depth at 24 and colour type at 25.
    if (got < sizeof header || std::memcmp(header, PNG_SIGNATURE, 8) != 0 ||
        std::memcmp(header + 12, "IHDR", 4) != 0) {
        *message = path + ": not a readable PNG file";
        return CLI_ERR_READ;
    }
    *width = BigEndian32(header + 16);
    *height = BigEndian32(header + 20);
    const unsigned depth = header[24];
    const unsigned colourType = header[25];
    // The upper bound keeps both sizes within the positive int32 range.
    if (*width == 0 || *height == 0 || *width > 0x7FFFFFFFu || *height > 0x7FFFFFFFu) {
        *message = path + ": not a readable PNG file (bad size)";
        return CLI_ERR_READ;
    }
    // Decoded as up to four channels of up to 16 bits.
    if (int32_t status = CheckFrameSize(*width, *height, depth == 16 ? 8u : 4u, message)) {
        *message = path + ": " + *message;
        return status;
    }
    const bool wide = depth == 16;
    // Any depth other than 16 is taken as an 8-bit kind. Palette images are always 8-bit colour,
    // and grayscale with alpha counts as colour because it decodes with several channels.
    switch (colourType) {
        case 0:  // grayscale; depths below 8 are widened to 8 bits when decoded
            *sampleKind = wide ? STACK_SAMPLE_GRAY16 : STACK_SAMPLE_GRAY8;
            return CLI_OK;
        case 3:  // palette: decoded as colour
            *sampleKind = STACK_SAMPLE_COLOUR8;
            return CLI_OK;
        case 2:  // RGB
        case 4:  // grayscale with alpha: decoded as colour with alpha
        case 6:  // RGB with alpha
            *sampleKind = wide ? STACK_SAMPLE_COLOUR16 : STACK_SAMPLE_COLOUR8;
            return CLI_OK;
        default:
            *message = path + ": PNG colour type " + std::to_string(colourType) + " is not valid";
            return CLI_ERR_READ;
    }
}
