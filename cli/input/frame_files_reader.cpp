// The reader of frames kept one per file: a folder of PNG and TIFF frames, or a list of such files.
#include "cli/input/frame_files_reader.h"

#include <filesystem>
#include <memory>

#include <tiffio.h>

#include "cli/cli_errors.h"
#include "cli/input/frame_files.h"
#include "cli/input/frame_limits.h"
#include "cli/input/png_frames.h"
#include "cli/input/stack_source.h"
#include "cli/input/tiff_frames.h"

namespace {

// The files, in frame order, and the layout the first one set for every other.
struct FrameFiles {
    // The folder given, or the first file of a list; DescribeFrameFiles prints it for a folder.
    std::string path;                     // the folder, or the first file of a list
    bool folder = false;                  // opened from a folder, not a list
    // Frame order is ListFrameFolder's natural name order for a folder and the caller's order for
    // a list; ReadFrameFile indexes it by frame number.
    std::vector<std::string> framePaths;  // one file per frame
    // ProbeFrameFile pushes one entry per file it probes successfully, in frame order, so after a
    // successful open it lines up with framePaths entry for entry. A list may mix PNG and TIFF.
    std::vector<int32_t> frameFormats;    // FRAME_FILE_* of each file
    // Set from frame 0 by ProbeFrameFile. Every later frame is checked against its width, height
    // and sample kind, once at opening and again on each read.
    TiffPageLayout layout;                // of the first frame: width, height and sample kind of all
};

// Settings only the frame files' own openers pass: whether the one input is a folder to list.
struct FrameFilesSettings {
    // When settings are passed, this flag alone decides folder against list. Without settings, a
    // lone input that is a directory counts as a folder.
    bool folder = false;
};

std::string FileName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// The reader's close hook: it frees the FrameFiles that OpenFrameFilesReader handed over through
// opening->state.
void CloseFrameFiles(void* state) { delete static_cast<FrameFiles*>(state); }

// Open one single-page TIFF frame file and check it matches the stack's layout.
int32_t ReadTiffFrameFile(const FrameFiles& files, const std::string& path, cv::Mat* frame,
                          std::string* message)
{
    // Each read reopens the file and probes its page again. A file rewritten after opening
    // therefore gives CLI_ERR_SIZE_MISMATCH rather than a frame of another size or kind.
    TIFF* tiff = nullptr;
    int32_t result = OpenTiffForReading(path, &tiff, message);
    if (result != CLI_OK) {
        return result;
    }
    TiffPageLayout layout;
    result = ProbeTiffPage(tiff, &layout, message);
    // Messages from ProbeTiffPage and ReadTiffPage get the path prefixed so that they name the
    // file.
    if (result != CLI_OK) {
        *message = path + ": " + *message;
    } else if (layout.width != files.layout.width || layout.height != files.layout.height ||
               layout.sampleKind != files.layout.sampleKind) {
        *message = path + ": changed since the stack was opened";
        result = CLI_ERR_SIZE_MISMATCH;
    } else {
        result = ReadTiffPage(tiff, layout, frame, message);
        if (result != CLI_OK) {
            *message = path + ": " + *message;
        }
    }
    // Reached on every outcome once the open succeeded, so the handle is closed on failures too.
    TIFFClose(tiff);
    return result;
}

int32_t ReadPngFrameFile(const FrameFiles& files, const std::string& path, cv::Mat* frame,
                         std::string* message)
{
    // The PNG is decoded in full before anything is checked; a failure returns ReadPngFrame's own
    // code and message.
    if (const int32_t result = ReadPngFrame(path, frame, message)) return result;
    // The sample kind fixes the expected depth: 16-bit gray or colour must decode to CV_16U, any
    // other kind to CV_8U.
    const bool wide =
        files.layout.sampleKind == STACK_SAMPLE_GRAY16 || files.layout.sampleKind == STACK_SAMPLE_COLOUR16;
    if (static_cast<uint32_t>(frame->cols) != files.layout.width ||
        static_cast<uint32_t>(frame->rows) != files.layout.height ||
        frame->depth() != (wide ? CV_16U : CV_8U)) {
        *message = path + ": changed since the stack was opened";
        return CLI_ERR_SIZE_MISMATCH;
    }
    return CLI_OK;
}

// The index must lie in 0 to frameCount - 1 and is not checked here. Each file is read by the
// format found for it when the stack was opened.
int32_t ReadFrameFile(void* state, int64_t index, cv::Mat* frame, bool* bgrOrder, std::string* message)
{
    const auto& files = *static_cast<const FrameFiles*>(state);
    *bgrOrder = false;
    const std::string& path = files.framePaths[static_cast<size_t>(index)];
    if (files.frameFormats[static_cast<size_t>(index)] == FRAME_FILE_TIFF) {
        return ReadTiffFrameFile(files, path, frame, message);
    }
    return ReadPngFrameFile(files, path, frame, message);
}

// Examine one frame file's header: its format, size and sample kind; calibration from the first.
int32_t ProbeFrameFile(FrameFiles* files, size_t index, StackInfo* info, std::string* message)
{
    const std::string& path = files->framePaths[index];
    int32_t format = 0;
    // The format comes from the header bytes, not the extension; anything that is neither PNG nor
    // TIFF is refused here.
    int32_t result = DetectFrameFileFormat(path, &format, message);
    if (result != CLI_OK) {
        return result;
    }
    TiffPageLayout layout;
    if (format == FRAME_FILE_PNG) {
        // The PNG header gives only size and sample kind, so no calibration is read from a PNG,
        // even when it is the first frame.
        result = ProbePngFrame(path, &layout.width, &layout.height, &layout.sampleKind, message);
        if (result != CLI_OK) {
            return result;
        }
    } else {
        TIFF* tiff = nullptr;
        result = OpenTiffForReading(path, &tiff, message);
        if (result != CLI_OK) {
            return result;
        }
        result = ProbeTiffPage(tiff, &layout, message);
        if (result != CLI_OK) {
            *message = path + ": " + *message;
        } else if (TIFFNumberOfDirectories(tiff) > 1) {
            *message = path + ": holds " + std::to_string(TIFFNumberOfDirectories(tiff)) +
                       " pages; a folder or list of frames takes one frame per file";
            // A file of several pages is refused rather than read as one frame.
            result = CLI_ERR_UNSUPPORTED;
        } else if (index == 0) {
            // Calibration comes from the first file only; the ImageJ description and flag are read
            // and then dropped.
            ImageJDescription description;
            bool isImageJ = false;
            ReadTiffCalibration(tiff, &info->calibration, &description, &isImageJ);
        }
        // Closed before the result is checked, so the failures above do not leave the handle open.
        TIFFClose(tiff);
        if (result != CLI_OK) {
            return result;
        }
    }
    // Pushed only after the header probe succeeded. Since files are probed in order from 0, the
    // entry at index belongs to this file.
    files->frameFormats.push_back(format);
    // Frame 0 sets the layout and the stack's size and kind, and is compared with nothing.
    if (index == 0) {
        files->layout = layout;
        info->width = static_cast<int32_t>(layout.width);
        info->height = static_cast<int32_t>(layout.height);
        info->sampleKind = layout.sampleKind;
        return CLI_OK;
    }
    const std::string& firstPath = files->framePaths[0];
    // E.g. dir/b.png of 320 x 240 after a.png of 640 x 480 gives "dir/b.png: 320 x 240 pixels, but
    // the first frame a.png has 640 x 480 pixels".
    if (layout.width != files->layout.width || layout.height != files->layout.height) {
        *message = path + ": " + DescribeFrameSize(layout.width, layout.height) + ", but the first frame " +
                   FileName(firstPath) + " has " +
                   DescribeFrameSize(files->layout.width, files->layout.height);
        return CLI_ERR_SIZE_MISMATCH;
    }
    // info->sampleKind holds frame 0's kind, set above. A differing kind is reported with the same
    // code as a differing size.
    if (layout.sampleKind != info->sampleKind) {
        *message = path + ": " + DescribeSampleKind(layout.sampleKind) + ", but the first frame " +
                   FileName(firstPath) + " is " + DescribeSampleKind(info->sampleKind);
        return CLI_ERR_SIZE_MISMATCH;
    }
    return CLI_OK;
}

int32_t ProbeFrameFiles(FrameFiles* files, const std::string& label, StackInfo* info, std::string* message)
{
    // Set before any check, so the count is recorded even when probing fails.
    info->frameCount = static_cast<int64_t>(files->framePaths.size());
    // Only zero frames are refused here. Probing then stops at the first file that fails and
    // returns its code and message.
    if (files->framePaths.empty()) {
        *message = label + ": no PNG or TIFF frames; optical flow needs at least two";
        return CLI_ERR_TOO_FEW_FRAMES;
    }
    for (size_t index = 0; index < files->framePaths.size(); ++index) {
        const int32_t result = ProbeFrameFile(files, index, info, message);
        if (result != CLI_OK) {
            return result;
        }
    }
    return CLI_OK;
}

// The probe hook takes every request; anything that is neither PNG nor TIFF is refused when its
// header is read at opening.
bool TakesAnyInputs(const StackRequest&) { return true; }

int32_t OpenFrameFilesReader(const StackRequest& request, StackOpening* opening, std::string* message)
{
    const auto* settings = static_cast<const FrameFilesSettings*>(request.settings);
    // The error_code form keeps is_directory from throwing. A path that cannot be examined counts
    // as not a directory and is read as a one-file list.
    std::error_code error;
    const bool folder = settings != nullptr ? settings->folder
                                            : request.inputs.size() == 1 &&
                                                  std::filesystem::is_directory(request.inputs[0], error);
    // The unique_ptr frees the state on every early return. Ownership passes to opening->state
    // only after all frames have been probed.
    std::unique_ptr<FrameFiles> files(new FrameFiles());
    files->folder = folder;
    if (folder) {
        // .at(0) throws if the folder settings came with no input.
        files->path = request.inputs.at(0);
        opening->label = files->path;
        if (const int32_t listed = ListFrameFolder(files->path, &files->framePaths, message)) return listed;
    } else {
        // A list keeps the caller's order and is not sorted.
        files->framePaths = request.inputs;
        files->path = request.inputs.empty() ? std::string("the frame list") : request.inputs[0];
        // A single file is named by its path in messages; several files, or none, are named "the
        // frame list".
        opening->label = request.inputs.size() == 1 ? request.inputs[0] : std::string("the frame list");
    }
    if (const int32_t result = ProbeFrameFiles(files.get(), opening->label, &opening->info, message)) {
        return result;
    }
    opening->path = files->path;
    opening->decodesInPlace = files->layout.cvType == CV_8UC1;
    // From here CloseFrameFiles owns the state.
    opening->state = files.release();
    return CLI_OK;
}

// E.g. a folder "frames" of 12 files gives "frames (folder of 12 frame files" + rangeText + ")". A
// list gives the first file's name, then " ... (" and the count. framePaths[0] exists because
// opening refuses an empty list.
std::string DescribeFrameFiles(const void* state, const std::string& rangeText)
{
    const auto& files = *static_cast<const FrameFiles*>(state);
    const std::string count = std::to_string(files.framePaths.size());
    if (files.folder) return files.path + " (folder of " + count + " frame files" + rangeText + ")";
    return FileName(files.framePaths[0]) + " ... (" + count + " frame files" + rangeText + ")";
}

}  // namespace

const StackReader FRAME_FILES_READER = {
    .kind = STACK_SOURCE_FILES,
    .takesConversion = true,
    .takesRange = false,
    .probe = TakesAnyInputs,
    .open = OpenFrameFilesReader,
    .readFrame = ReadFrameFile,
    .describe = DescribeFrameFiles,
    .close = CloseFrameFiles,
};

int32_t OpenFrameFolder(const std::string& folder, int32_t conversion, StackSource* source,
                        std::string* message)
{
    // settings lives on this stack frame. OpenFrameFilesReader reads it during OpenStackWith and
    // keeps no pointer to it.
    const FrameFilesSettings settings{true};
    StackRequest request;
    request.inputs = {folder};
    request.conversion = conversion;
    request.settings = &settings;
    return OpenStackWith(FRAME_FILES_READER, request, source, message);
}

int32_t OpenFrameList(const std::vector<std::string>& paths, int32_t conversion, StackSource* source,
                      std::string* message)
{
    // folder = false makes even a lone directory path be read as a one-file list.
    const FrameFilesSettings settings{false};
    StackRequest request;
    request.inputs = paths;
    request.conversion = conversion;
    request.settings = &settings;
    return OpenStackWith(FRAME_FILES_READER, request, source, message);
}
