// A 32-bit float multi-page TIFF written page by page, laid out the way ImageJ lays out its stacks.
#include "cli/output/float_tiff_writer.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "cli/cli_errors.h"
#include "cli/input/imagej_description.h"

namespace {

// TIFF field types used by the entries: ASCII holds the description, and RATIONAL holds each
// resolution as two LONGs.
enum : uint16_t { TIFF_TYPE_ASCII = 2, TIFF_TYPE_SHORT = 3, TIFF_TYPE_LONG = 4, TIFF_TYPE_RATIONAL = 5 };

enum : uint16_t {
    TAG_IMAGE_WIDTH = 256,
    TAG_IMAGE_LENGTH = 257,
    TAG_BITS_PER_SAMPLE = 258,
    TAG_COMPRESSION = 259,
    TAG_PHOTOMETRIC = 262,
    TAG_IMAGE_DESCRIPTION = 270,
    TAG_STRIP_OFFSETS = 273,
    TAG_SAMPLES_PER_PIXEL = 277,
    TAG_ROWS_PER_STRIP = 278,
    TAG_STRIP_BYTE_COUNTS = 279,
    TAG_X_RESOLUTION = 282,
    TAG_Y_RESOLUTION = 283,
    TAG_PLANAR_CONFIGURATION = 284,
    TAG_RESOLUTION_UNIT = 296,
    TAG_SAMPLE_FORMAT = 339
};

// Classic TIFF stores offsets and byte counts in 32 bits, so no offset, strip size or rational
// part may exceed this value.
constexpr uint64_t TIFF_CLASSIC_LIMIT = 0xFFFFFFFFull;
constexpr uint64_t TIFF_HEADER_BYTES = 8;
constexpr uint64_t TIFF_ENTRY_BYTES = 12;

// One 12-byte directory entry: 2 bytes of tag, 2 of type, 4 of count and 4 of value or offset.
struct TiffEntry {
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    uint32_t value;  // the value itself for one SHORT or LONG, else the offset of the values
};

// Low byte first, matching the "II" byte order the header declares.
void PutLittle16(std::vector<uint8_t>* bytes, uint16_t value)
{
    bytes->push_back(static_cast<uint8_t>(value & 0xFF));
    bytes->push_back(static_cast<uint8_t>(value >> 8));
}

void PutLittle32(std::vector<uint8_t>* bytes, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8) {
        bytes->push_back(static_cast<uint8_t>((value >> shift) & 0xFF));
    }
}

// A directory is a 2-byte entry count, the entries and a 4-byte offset of the next directory; 12
// entries take 2 + 144 + 4 = 150 bytes.
uint64_t DirectoryBytes(size_t entryCount) { return 2 + TIFF_ENTRY_BYTES * entryCount + 4; }

void PutDirectory(std::vector<uint8_t>* bytes, const std::vector<TiffEntry>& entries, uint32_t nextDirectory)
{
    PutLittle16(bytes, static_cast<uint16_t>(entries.size()));
    for (const TiffEntry& entry : entries) {
        PutLittle16(bytes, entry.tag);
        PutLittle16(bytes, entry.type);
        PutLittle32(bytes, entry.count);
        // A single SHORT sits left-justified in the 4-byte value field with zero padding; every
        // other entry here writes a 32-bit value or offset.
        if (entry.type == TIFF_TYPE_SHORT && entry.count == 1) {
            PutLittle16(bytes, static_cast<uint16_t>(entry.value));  // a SHORT sits in the first two bytes
            PutLittle16(bytes, 0);
        } else {
            PutLittle32(bytes, entry.value);
        }
    }
    // Zero ends the chain of directories.
    PutLittle32(bytes, nextDirectory);
}

// TIFF ResolutionUnit codes: 3 for centimetre, 2 for inch, 1 (no unit) for any other string, the
// empty one included.
uint16_t ResolutionUnitFor(const std::string& unit)
{
    if (unit == "cm") {
        return 3;
    }
    if (unit == "inch") {
        return 2;
    }
    return 1;
}

// The entries of one page, in ascending tag order as TIFF requires.
std::vector<TiffEntry> PageEntries(const FloatTiffWriter& writer, uint32_t stripOffset, bool withDescription,
                                   uint32_t descriptionBytes, uint32_t descriptionOffset, bool calibrated,
                                   uint32_t rationalOffset, uint16_t resolutionUnit)
{
    std::vector<TiffEntry> entries = {
        {TAG_IMAGE_WIDTH, TIFF_TYPE_LONG, 1, writer.stream.width},
        {TAG_IMAGE_LENGTH, TIFF_TYPE_LONG, 1, writer.stream.height},
        {TAG_BITS_PER_SAMPLE, TIFF_TYPE_SHORT, 1, 32},
        {TAG_COMPRESSION, TIFF_TYPE_SHORT, 1, 1},
        {TAG_PHOTOMETRIC, TIFF_TYPE_SHORT, 1, 1},  // black is zero
    };
    // Only the first page carries the description, so every later directory has exactly one entry
    // fewer, which WriteTiffHead relies on when it sizes them.
    if (withDescription) {
        entries.push_back({TAG_IMAGE_DESCRIPTION, TIFF_TYPE_ASCII, descriptionBytes, descriptionOffset});
    }
    entries.push_back({TAG_STRIP_OFFSETS, TIFF_TYPE_LONG, 1, stripOffset});
    entries.push_back({TAG_SAMPLES_PER_PIXEL, TIFF_TYPE_SHORT, 1, 1});
    entries.push_back({TAG_ROWS_PER_STRIP, TIFF_TYPE_LONG, 1, writer.stream.height});
    // Fits in 32 bits because CheckWriterArguments rejected pages of more than TIFF_CLASSIC_LIMIT
    // bytes.
    entries.push_back(
        {TAG_STRIP_BYTE_COUNTS, TIFF_TYPE_LONG, 1, writer.stream.width * writer.stream.height * 4u});
    if (calibrated) {
        // Both resolutions point into one 16-byte block shared by every page: X at rationalOffset,
        // Y eight bytes later.
        entries.push_back({TAG_X_RESOLUTION, TIFF_TYPE_RATIONAL, 1, rationalOffset});
        entries.push_back({TAG_Y_RESOLUTION, TIFF_TYPE_RATIONAL, 1, rationalOffset + 8});
    }
    entries.push_back({TAG_PLANAR_CONFIGURATION, TIFF_TYPE_SHORT, 1, 1});
    if (calibrated) {
        entries.push_back({TAG_RESOLUTION_UNIT, TIFF_TYPE_SHORT, 1, resolutionUnit});
    }
    entries.push_back({TAG_SAMPLE_FORMAT, TIFF_TYPE_SHORT, 1, 3});  // IEEE float
    return entries;
}

// Rejects non-positive sizes and pages whose byte count a 32-bit strip byte count cannot hold;
// 65536 × 16384 × 4 = 2^32 is one past the limit.
int32_t CheckWriterArguments(int32_t width, int32_t height, int64_t pageCount, std::string* message)
{
    if (width <= 0 || height <= 0 || pageCount <= 0) {
        *message = "a float stack needs a positive width, height and page count";
        return CLI_ERR_ARGUMENT;
    }
    if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4u > TIFF_CLASSIC_LIMIT) {
        *message = "pages of " + std::to_string(width) + " x " + std::to_string(height) +
                   " floats do not fit a TIFF strip";
        return CLI_ERR_ARGUMENT;
    }
    return CLI_OK;
}

// Write header, directories, description and resolution values; they are all known up front.
int32_t WriteTiffHead(FloatTiffWriter* writer, const StackCalibration& calibration,
                      const std::string& valueUnit, std::string* message)
{
    const std::string description = FormatImageJDescription(writer->stream.pageCount, calibration, valueUnit);
    // The count includes the terminating zero that a TIFF ASCII value needs.
    const auto descriptionBytes = static_cast<uint32_t>(description.size() + 1);
    uint32_t xNumerator = 0, xDenominator = 0, yNumerator = 0, yDenominator = 0;
    // Resolution tags are written only when a unit is named and both 1 / step values have a
    // fraction; a zero step gives an infinite value and a negative one a negative value, and
    // either turns calibration off.
    const bool calibrated = !calibration.unit.empty() &&
                            ApproximateRational(1.0 / calibration.stepX, &xNumerator, &xDenominator) &&
                            ApproximateRational(1.0 / calibration.stepY, &yNumerator, &yDenominator);
    const uint16_t resolutionUnit = ResolutionUnitFor(calibration.unit);
    // Counting entries built with dummy offsets gives the directory size before any offset is
    // known, since the count depends only on the description and calibration flags.
    const size_t firstEntryCount = PageEntries(*writer, 0, true, 0, 0, calibrated, 0, 0).size();
    const size_t otherEntryCount = firstEntryCount - 1;

    const uint64_t descriptionOffset = TIFF_HEADER_BYTES + DirectoryBytes(firstEntryCount);
    // The description is padded to an even length so the rationals start on a word boundary: 100
    // characters plus the zero, 101 bytes, take 102.
    const uint64_t rationalOffset = descriptionOffset + ((descriptionBytes + 1u) & ~1u);
    const uint64_t otherDirectoriesOffset = rationalOffset + (calibrated ? 16u : 0u);
    const uint64_t pageBytes = static_cast<uint64_t>(writer->stream.width) * writer->stream.height * 4u;
    const auto pageCount = static_cast<uint64_t>(writer->stream.pageCount);
    // Pixel data follows all later directories, rounded up to a multiple of 16: with
    // otherDirectoriesOffset 300, three pages and 150-byte directories, 300 + 300 = 600 becomes
    // 608.
    uint64_t dataOffset =
        (otherDirectoriesOffset + (pageCount - 1) * DirectoryBytes(otherEntryCount) + 15u) & ~15ull;
    // If the whole layout would pass 4 GB, the later directories are left out and the data moves
    // right after the first directory, whose chain then ends.
    const bool allDirectories = dataOffset + pageCount * pageBytes <= TIFF_CLASSIC_LIMIT;
    if (!allDirectories) {
        dataOffset = (otherDirectoriesOffset + 15u) & ~15ull;
    }
    writer->stream.dataOffset = dataOffset;

    std::vector<uint8_t> head = {'I', 'I'};
    PutLittle16(&head, 42);
    PutLittle32(&head, static_cast<uint32_t>(TIFF_HEADER_BYTES));
    // Zero when there is only one page or the later directories are left out.
    const uint32_t secondDirectory =
        allDirectories && pageCount > 1 ? static_cast<uint32_t>(otherDirectoriesOffset) : 0;
    PutDirectory(&head,
                 PageEntries(*writer, static_cast<uint32_t>(dataOffset), true, descriptionBytes,
                             static_cast<uint32_t>(descriptionOffset), calibrated,
                             static_cast<uint32_t>(rationalOffset), resolutionUnit),
                 secondDirectory);
    head.insert(head.end(), description.begin(), description.end());
    head.resize(static_cast<size_t>(rationalOffset), 0);  // the terminating zero and the padding byte
    if (calibrated) {
        PutLittle32(&head, xNumerator);
        PutLittle32(&head, xDenominator);
        PutLittle32(&head, yNumerator);
        PutLittle32(&head, yDenominator);
    }
    int32_t result = WriteOutputAt(&writer->stream.file, 0, head.data(), head.size(), message);
    if (!allDirectories) {
        return result;
    }
    // The other directories, written a batch at a time so a long stack never builds them all in memory.
    std::vector<uint8_t> batch;
    uint64_t batchOffset = otherDirectoriesOffset;
    for (uint64_t page = 1; page < pageCount && result == CLI_OK; ++page) {
        const uint64_t here = otherDirectoriesOffset + (page - 1) * DirectoryBytes(otherEntryCount);
        // Each directory points to the one right after it, and the last points to zero.
        const uint32_t next =
            page + 1 < pageCount ? static_cast<uint32_t>(here + DirectoryBytes(otherEntryCount)) : 0;
        // Page n's strip offset is dataOffset + n × pageBytes, the same place AppendFloatPages
        // writes page n.
        PutDirectory(&batch,
                     PageEntries(*writer, static_cast<uint32_t>(dataOffset + page * pageBytes), false, 0, 0,
                                 calibrated, static_cast<uint32_t>(rationalOffset), resolutionUnit),
                     next);
        // Flushes at 1 MiB or after the last page; the directories lie back to back, so adding
        // each batch's size to batchOffset places the next batch right after it.
        if (batch.size() >= (1u << 20) || page + 1 == pageCount) {
            result = WriteOutputAt(&writer->stream.file, batchOffset, batch.data(), batch.size(), message);
            batchOffset += batch.size();
            batch.clear();
        }
    }
    return result;
}

}  // namespace

bool ApproximateRational(double value, uint32_t* numerator, uint32_t* denominator)
{
    if (!(value > 0.0) || !std::isfinite(value)) {
        return false;
    }
    const double limit = static_cast<double>(TIFF_CLASSIC_LIMIT);
    // Values beyond what a 32-bit fraction can express are clamped to the largest or smallest one.
    if (value >= limit) {
        *numerator = static_cast<uint32_t>(TIFF_CLASSIC_LIMIT);
        *denominator = 1;
        return true;
    }
    if (value <= 1.0 / limit) {
        *numerator = 1;
        *denominator = static_cast<uint32_t>(TIFF_CLASSIC_LIMIT);
        return true;
    }
    // Continued fraction: keep the last convergent whose parts both fit.
    uint64_t previousNumerator = 0, previousDenominator = 1;
    // Seeds of the convergent recurrence: 2.5 gives term 2 and 2/1, then rest 2 gives 2 × 2 + 1
    // over 2 × 1 + 0, that is 5/2, and the zero remainder ends the loop.
    uint64_t bestNumerator = 1, bestDenominator = 0;
    double rest = value;
    for (int step = 0; step < 64; ++step) {
        const double whole = std::floor(rest);
        // Stops before a term too large for the cast and the 32-bit parts.
        if (whole > limit) {
            break;
        }
        const auto term = static_cast<uint64_t>(whole);
        const uint64_t nextNumerator = term * bestNumerator + previousNumerator;
        const uint64_t nextDenominator = term * bestDenominator + previousDenominator;
        if (nextNumerator > TIFF_CLASSIC_LIMIT || nextDenominator > TIFF_CLASSIC_LIMIT) {
            break;
        }
        previousNumerator = bestNumerator;
        previousDenominator = bestDenominator;
        bestNumerator = nextNumerator;
        bestDenominator = nextDenominator;
        const double fraction = rest - whole;
        // A negligible remainder means the value is matched, and it also avoids dividing by a tiny
        // fraction.
        if (fraction < 1e-12) {
            break;
        }
        rest = 1.0 / fraction;
    }
    // Refuses a result with a zero part, such as a 0/1 convergent if the loop stops after the
    // first term of a value below one.
    if (bestNumerator == 0 || bestDenominator == 0) {
        return false;
    }
    *numerator = static_cast<uint32_t>(bestNumerator);
    *denominator = static_cast<uint32_t>(bestDenominator);
    return true;
}

int32_t OpenFloatTiffWriter(const std::string& path, int32_t width, int32_t height, int64_t pageCount,
                            const StackCalibration& calibration, const std::string& valueUnit,
                            FloatTiffWriter* writer, std::string* message)
{
    *writer = FloatTiffWriter();
    // Sizes are checked before any file is created, so a bad size leaves nothing on disk; the
    // check's message gets the path in front.
    int32_t result = CheckWriterArguments(width, height, pageCount, message);
    if (result != CLI_OK) {
        *message = path + ": " + *message;
        return result;
    }
    result = OpenFloatPageStream(path, static_cast<uint32_t>(width), static_cast<uint32_t>(height), pageCount,
                                 &writer->stream, message);
    if (result != CLI_OK) {
        return result;
    }
    // WriteTiffHead builds its bytes in vectors, so a failed allocation becomes CLI_ERR_INTERNAL
    // instead of escaping.
    try {
        result = WriteTiffHead(writer, calibration, valueUnit, message);
    } catch (const std::exception&) {
        *message = path + ": out of memory";
        result = CLI_ERR_INTERNAL;
    }
    // Any failure while writing the head discards the partly written file.
    if (result != CLI_OK) {
        AbortFloatTiffWriter(writer);
    }
    return result;
}

int32_t AppendPages(FloatTiffWriter* writer, const float* pages, int64_t count, std::string* message)
{
    // Page offsets come from the dataOffset that WriteTiffHead set, so the stack writer adds
    // nothing to the page stream.
    return AppendFloatPages(&writer->stream, pages, count, "a stack", message);
}

int32_t CloseFloatTiffWriter(FloatTiffWriter* writer, std::string* message)
{
    return CloseFloatPageStream(&writer->stream, message);
}

void AbortFloatTiffWriter(FloatTiffWriter* writer) { AbortFloatPageStream(&writer->stream); }
