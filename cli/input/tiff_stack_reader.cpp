// The reader of multi-page TIFF stacks: one frame per full-size page, or ImageJ's frames back to back.
#include "cli/input/tiff_stack_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

#include <tiffio.h>

#include "cli/cli_errors.h"
#include "cli/input/frame_files.h"
#include "cli/input/frame_limits.h"
#include "cli/input/hyperstack_planes.h"
#include "cli/input/ome_description.h"
#include "cli/input/shape_description.h"
#include "cli/input/stack_source.h"
#include "cli/input/tiff_frames.h"

namespace {

// The open file, and where each frame lies in it.
struct TiffStack {
    TIFF* tiff = nullptr;  // open for the stack's life
    std::string path;
    TiffPageLayout layout;              // layout shared by every page
    std::vector<uint64_t> pageOffsets;  // file offset of every page's directory
    bool contiguous = false;            // one directory, frames back to back (see UseContiguousFrames)
    uint64_t contiguousOffset = 0;
    bool ome = false;       // the first page carries OME-XML
    PlaneSelection planes;  // frame k is plane planes.firstPage + k * planes.pageStep
};

void CloseTiffStack(void* state)
{
    auto* stack = static_cast<TiffStack*>(state);
    if (stack->tiff != nullptr) TIFFClose(stack->tiff);
    delete stack;
}

// Releases a stack that is still being opened when its opening fails or throws.
struct TiffStackRelease {
    void operator()(TiffStack* stack) const { CloseTiffStack(stack); }
};

void SwapSampleBytes(cv::Mat* frame)
{
    const size_t count = frame->total() * static_cast<size_t>(frame->channels());
    if (frame->depth() == CV_16U) {
        TIFFSwabArrayOfShort(frame->ptr<uint16_t>(), static_cast<tmsize_t>(count));
    } else if (frame->depth() == CV_32F) {
        TIFFSwabArrayOfFloat(frame->ptr<float>(), static_cast<tmsize_t>(count));
    }
}

int32_t ReadContiguousFrame(TiffStack* stack, int64_t index, cv::Mat* frame, std::string* message)
{
    frame->create(static_cast<int>(stack->layout.height), static_cast<int>(stack->layout.width),
                  stack->layout.cvType);
    const size_t bytes = frame->total() * frame->elemSize();
    const int descriptor = TIFFFileno(stack->tiff);
    const uint64_t start = stack->contiguousOffset + static_cast<uint64_t>(index) * bytes;
    size_t done = 0;
    while (done < bytes) {
        const ssize_t got =
            pread(descriptor, frame->ptr<uint8_t>() + done, bytes - done, static_cast<off_t>(start + done));
        if (got <= 0) {
            if (got < 0 && errno == EINTR) {
                continue;
            }
            *message = stack->path + ": frame " + std::to_string(index + 1) + " cannot be read" +
                       (got < 0 ? std::string(" (") + std::strerror(errno) + ")"
                                : std::string(" (file ends early)"));
            return CLI_ERR_READ;
        }
        done += static_cast<size_t>(got);
    }
    if (TIFFIsByteSwapped(stack->tiff)) {
        SwapSampleBytes(frame);
    }
    return CLI_OK;
}

int32_t ReadTiffStackFrame(void* state, int64_t index, cv::Mat* frame, bool* bgrOrder, std::string* message)
{
    auto* stack = static_cast<TiffStack*>(state);
    *bgrOrder = false;
    index = stack->planes.firstPage + index * stack->planes.pageStep;
    if (stack->contiguous) {
        return ReadContiguousFrame(stack, index, frame, message);
    }
    ClearTiffError();
    if (!TIFFSetSubDirectory(stack->tiff, stack->pageOffsets[static_cast<size_t>(index)])) {
        *message = stack->path + ": page " + std::to_string(index + 1) + " cannot be read" +
                   (LastTiffError().empty() ? std::string() : " (libtiff: " + LastTiffError() + ")");
        return CLI_ERR_READ;
    }
    const int32_t result = ReadTiffPage(stack->tiff, stack->layout, frame, message);
    if (result != CLI_OK) {
        *message = stack->path + ": page " + std::to_string(index + 1) + ": " + *message;
    }
    return result;
}

bool IsReducedImage(TIFF* tiff)
{
    uint32_t subfileType = 0;
    return TIFFGetField(tiff, TIFFTAG_SUBFILETYPE, &subfileType) &&
           (subfileType & FILETYPE_REDUCEDIMAGE) != 0;
}

// Walk the main chain of directories, keeping each full-size page's offset and checking they agree.
int32_t CollectTiffPages(TiffStack* stack, std::string* message)
{
    bool first = true;
    int64_t pageNumber = 0;
    for (;;) {
        ++pageNumber;
        // Thumbnails that some instruments store beside the frames are skipped.
        if (IsReducedImage(stack->tiff)) {
            ClearTiffError();
            if (!TIFFReadDirectory(stack->tiff)) {
                break;
            }
            continue;
        }
        TiffPageLayout layout;
        const int32_t result = ProbeTiffPage(stack->tiff, &layout, message);
        if (result != CLI_OK) {
            *message = stack->path + ": page " + std::to_string(pageNumber) + ": " + *message;
            return result;
        }
        if (first) {
            stack->layout = layout;
            first = false;
        } else if (layout.width != stack->layout.width || layout.height != stack->layout.height) {
            *message = stack->path + ": page " + std::to_string(pageNumber) + " is " +
                       DescribeFrameSize(layout.width, layout.height) + " but page 1 is " +
                       DescribeFrameSize(stack->layout.width, stack->layout.height);
            return CLI_ERR_SIZE_MISMATCH;
        } else if (layout.cvType != stack->layout.cvType || layout.palette != stack->layout.palette ||
                   layout.planar != stack->layout.planar) {
            *message = stack->path + ": page " + std::to_string(pageNumber) + " is " +
                       DescribeSampleKind(layout.sampleKind) + " but page 1 is " +
                       DescribeSampleKind(stack->layout.sampleKind);
            return CLI_ERR_SIZE_MISMATCH;
        }
        stack->pageOffsets.push_back(TIFFCurrentDirOffset(stack->tiff));
        ClearTiffError();
        if (!TIFFReadDirectory(stack->tiff)) {
            break;
        }
    }
    if (!LastTiffError().empty()) {
        *message = stack->path + ": the page after page " + std::to_string(pageNumber) +
                   " cannot be read (libtiff: " + LastTiffError() + ")";
        return CLI_ERR_READ;
    }
    if (first) {
        *message = stack->path + ": holds no full-size page";
        return CLI_ERR_READ;
    }
    return CLI_OK;
}

// Take a stack that holds `held` of the `announced` frames: refused, or with allowShort, accepted.
int32_t AcceptShortStack(const TiffStack& stack, int64_t announced, int64_t held, const std::string& how,
                         bool allowShort, StackInfo* info, std::string* message)
{
    if (!allowShort) {
        *message = stack.path + ": " + how + "; it is cut short (--allow-short takes the " +
                   std::to_string(held) + " frames it holds)";
        return CLI_ERR_READ;
    }
    info->missingFrames = announced > held ? announced - held : -1;  // -1: how many is unknown
    return CLI_OK;
}

// True when the file ends inside the directory of the page at `offset` (its entries or the pointer to
// the next page): the chain of pages was cut there, and the pages after it are lost.
bool DirectoryIsCut(const TiffStack& stack, uint64_t offset)
{
    struct stat status {};
    const int descriptor = TIFFFileno(stack.tiff);
    if (fstat(descriptor, &status) != 0 || status.st_size < 0) return false;
    const bool big = TIFFIsBigTIFF(stack.tiff) != 0;
    uint8_t countBytes[8] = {};
    const size_t countSize = big ? 8 : 2;
    if (pread(descriptor, countBytes, countSize, static_cast<off_t>(offset)) !=
        static_cast<ssize_t>(countSize))
        return true;
    uint64_t count = 0;
    for (size_t i = 0; i < countSize; ++i) {
        const size_t byte = TIFFIsByteSwapped(stack.tiff) == (std::endian::native == std::endian::little)
                                ? countSize - 1 - i
                                : i;
        count |= static_cast<uint64_t>(countBytes[byte]) << (8 * i);
    }
    // Classic: 2-byte count, 12-byte entries, 4-byte pointer; BigTIFF: 8, 20 and 8. count < 2^64 / 20.
    const uint64_t size = big ? 8 + 20 * std::min<uint64_t>(count, UINT64_MAX / 40) + 8 : 2 + 12 * count + 4;
    return offset > static_cast<uint64_t>(status.st_size) ||
           size > static_cast<uint64_t>(status.st_size) - offset;
}

// ImageJ keeps stacks beyond 4 GB, and tifffile those it writes with truncate=True, as one directory
// followed by every frame back to back.
int32_t UseContiguousFrames(TiffStack* stack, int64_t images, bool allowShort, StackInfo* info,
                            std::string* message)
{
    uint64_t offset = 0;
    if (!FindContiguousPixelData(stack->tiff, stack->layout, &offset)) {
        return CLI_OK;  // not laid out that way: the single page is the whole stack
    }
    const uint64_t frameBytes = static_cast<uint64_t>(stack->layout.width) * stack->layout.height *
                                (stack->layout.bitsPerSample / 8u) * stack->layout.samplesPerPixel;
    struct stat status {};
    if (fstat(TIFFFileno(stack->tiff), &status) != 0 || status.st_size < 0) {
        *message = stack->path + ": cannot be examined (" + std::strerror(errno) + ")";
        return CLI_ERR_READ;
    }
    const auto fileSize = static_cast<uint64_t>(status.st_size);
    const uint64_t available = fileSize > offset ? (fileSize - offset) / frameBytes : 0;
    int64_t frames = images;
    if (available < static_cast<uint64_t>(images)) {
        frames = static_cast<int64_t>(available);
        const int32_t result = AcceptShortStack(*stack, images, frames,
                                                "its description announces " + std::to_string(images) +
                                                    " frames but the file holds " + std::to_string(available),
                                                allowShort, info, message);
        if (result != CLI_OK) return result;
    }
    stack->contiguous = frames > 1;
    stack->contiguousOffset = offset;
    info->frameCount = std::max<int64_t>(frames, 1);
    return CLI_OK;
}

// Pixel steps and time step from OME-XML; the resolution tags count only where it gives no pixel size.
void ApplyOmeCalibration(const OmeDescription& ome, StackCalibration* calibration)
{
    if (ome.physicalSizeX > 0.0) {
        calibration->unit = ome.lengthUnit;
        calibration->stepX = ome.physicalSizeX;
        calibration->stepY = ome.physicalSizeY;
        calibration->offsetX = 0.0;
        calibration->offsetY = 0.0;
    }
    if (ome.timeIncrement > 0.0) {
        calibration->frameInterval = ome.timeIncrement;
        calibration->timeUnit = ome.timeUnit;
    }
}

// Count the chosen frames whose plane lies among the `held` planes; a stack cut short (accepted with
// allowShort) loses the frames past its end, counted as missing frames rather than pages.
void KeepHeldFrames(TiffStack* stack, int64_t held, StackInfo* info)
{
    const PlaneSelection& planes = stack->planes;
    int64_t frames = 0;
    while (frames < planes.frameCount && planes.firstPage + frames * planes.pageStep < held) ++frames;
    if (info->missingFrames > 0) info->missingFrames = planes.frameCount - frames;
    info->frameCount = frames;
}

// Open the file and find its frames: pages, calibration, the planes of a hyperstack that --channel,
// --slice and --time-axis choose, the frame count its description announces and how the file ends.
int32_t OpenTiffStackPages(TiffStack* stack, bool allowShort, const PlaneChoice& planes, StackInfo* info,
                           std::string* message)
{
    const std::string& path = stack->path;
    int32_t result = OpenTiffForReading(path, &stack->tiff, message);
    if (result != CLI_OK) {
        return result;
    }
    result = CollectTiffPages(stack, message);
    if (result != CLI_OK) {
        return result;
    }
    if (!TIFFSetSubDirectory(stack->tiff, stack->pageOffsets[0])) {
        *message = path + ": page 1 cannot be read again";
        return CLI_ERR_READ;
    }
    ImageJDescription description;
    bool isImageJ = false;
    ReadTiffCalibration(stack->tiff, &info->calibration, &description, &isImageJ);
    OmeDescription ome;
    char* text = nullptr;
    stack->ome = !isImageJ && TIFFGetField(stack->tiff, TIFFTAG_IMAGEDESCRIPTION, &text) && text != nullptr &&
                 ParseOmeDescription(text, &ome);
    if (stack->ome) ApplyOmeCalibration(ome, &info->calibration);
    // tifffile's JSON description without imagej=True: the leading axes of its shape count the pages.
    std::vector<int64_t> shape;
    const int64_t shapePages =
        !isImageJ && !stack->ome && text != nullptr && ParseShapeDescription(text, &shape)
            ? ShapePageCount(shape, stack->layout.height, stack->layout.width,
                             stack->layout.palette ? 1 : stack->layout.samplesPerPixel, stack->layout.planar)
            : 0;
    info->width = static_cast<int32_t>(stack->layout.width);
    info->height = static_cast<int32_t>(stack->layout.height);
    info->sampleKind = stack->layout.sampleKind;
    info->frameCount = static_cast<int64_t>(stack->pageOffsets.size());
    HyperstackAxes axes;
    if (stack->ome) {
        result = OmeAxes(ome, stack->layout.palette ? 1 : stack->layout.samplesPerPixel, &axes, message);
        if (result != CLI_OK) {
            *message = path + ": " + *message;
            return result;
        }
    }
    // The planes the description announces: ImageJ's images, OME's channels, slices and time points, or
    // the pages of tifffile's shape.
    const int64_t announced = isImageJ     ? description.images
                              : stack->ome ? axes.channels * axes.slices * axes.frames
                                           : shapePages;
    const auto pages = static_cast<int64_t>(stack->pageOffsets.size());
    // One page whose shape announces more: tifffile's truncated file, its frames after that page's.
    const bool truncatedShape = shapePages > 1 && pages == 1;
    if ((isImageJ && pages == 1 && description.images > 1) ||
        (truncatedShape && !stack->layout.planar && !stack->layout.palette)) {
        result = UseContiguousFrames(stack, announced, allowShort, info, message);
    } else if (isImageJ && description.images > 0 && pages > description.images) {
        *message = path + ": its description announces " + std::to_string(description.images) +
                   " images but the file holds " + std::to_string(pages) + " pages";
        result = CLI_ERR_READ;
    } else if (pages < announced && !truncatedShape) {
        result = AcceptShortStack(*stack, announced, pages,
                                  "its description announces " + std::to_string(announced) +
                                      " images but the file holds " + std::to_string(pages) + " pages",
                                  allowShort, info, message);
    } else if (DirectoryIsCut(*stack, stack->pageOffsets.back())) {
        result = AcceptShortStack(*stack, pages, pages,
                                  "the file ends inside the directory of page " + std::to_string(pages) +
                                      ", so the pages after it are lost",
                                  allowShort, info, message);
    }
    if (result != CLI_OK) return result;
    // ImageJ's plain stacks label their planes slices without being hyperstacks: a series of frames.
    const int64_t held = info->frameCount;
    if (isImageJ && (description.channels > 1 || description.frames > 1 ||
                     (description.hyperstack && description.slices > 1))) {
        result = ImageJAxes(description, &axes, message);
        if (result != CLI_OK) {
            *message = path + ": " + *message;
            return result;
        }
    } else if (!stack->ome) {
        axes.frames = std::max(held, announced);  // a plain stack cut short counts its missing frames
    }
    result = ChoosePlanes(axes, planes, path, &stack->planes, message);
    if (result != CLI_OK) return result;
    KeepHeldFrames(stack, held, info);
    if (pages == 1 && stack->layout.planar && info->frameCount == 1) {
        // tifffile stores an array of 3 or 4 frames as one colour page, plane by plane, unless told not to.
        *message = path + ": one colour frame of " + std::to_string(stack->layout.samplesPerPixel) +
                   " planes; optical flow needs at least two frames (if its planes are frames, write them "
                   "with photometric='minisblack')";
        return CLI_ERR_TOO_FEW_FRAMES;
    }
    return CLI_OK;
}

bool ProbeTiffStack(const StackRequest& request)
{
    if (request.inputs.size() != 1) return false;
    std::error_code error;
    if (std::filesystem::is_directory(request.inputs[0], error)) return false;
    int32_t format = 0;
    std::string ignored;  // a file that cannot be told is refused by the reader that takes the rest
    return DetectFrameFileFormat(request.inputs[0], &format, &ignored) == CLI_OK && format == FRAME_FILE_TIFF;
}

int32_t OpenTiffStackReader(const StackRequest& request, StackOpening* opening, std::string* message)
{
    std::unique_ptr<TiffStack, TiffStackRelease> stack(new TiffStack());
    stack->path = request.inputs.at(0);
    const int32_t result =
        OpenTiffStackPages(stack.get(), request.allowShort, request.planes, &opening->info, message);
    if (result != CLI_OK) return result;
    opening->path = stack->path;
    opening->decodesInPlace = stack->layout.cvType == CV_8UC1;
    opening->state = stack.release();
    return CLI_OK;
}

std::string DescribeTiffStack(const void* state, const std::string& rangeText)
{
    const auto* stack = static_cast<const TiffStack*>(state);
    return stack->path + (stack->ome ? " (OME-TIFF" : " (TIFF stack") + stack->planes.text + rangeText + ")";
}

}  // namespace

const StackReader TIFF_STACK_READER = {
    .kind = STACK_SOURCE_TIFF,
    .takesConversion = true,
    .takesRange = false,
    .probe = ProbeTiffStack,
    .open = OpenTiffStackReader,
    .readFrame = ReadTiffStackFrame,
    .describe = DescribeTiffStack,
    .close = CloseTiffStack,
    .takesPlanes = true,
};

int32_t OpenTiffStack(const std::string& path, int32_t conversion, StackSource* source, std::string* message,
                      bool allowShort)
{
    StackRequest request;
    request.inputs = {path};
    request.conversion = conversion;
    request.allowShort = allowShort;
    return OpenStackWith(TIFF_STACK_READER, request, source, message);
}
