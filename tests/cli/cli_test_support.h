// Shared helpers of the input/output library's tests: a scratch folder and a TIFF stack maker.
#pragma once
#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tiffio.h>

// A fresh folder per test, removed with everything in it afterwards.
class ScratchFolder : public ::testing::Test {
protected:
    // Each test gets its own folder before its body runs; if the folder cannot be made, the ASSERT
    // ends SetUp, the test fails and `folder` stays empty.
    void SetUp() override
    {
        std::string pattern = ::testing::TempDir() + "drevlin_cli_XXXXXX";
        // mkdtemp creates the folder and replaces the six X's inside the string's own buffer, so
        // afterwards `pattern` holds the folder's real, unique name.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override
    {
        // The error_code overload keeps remove_all from throwing, so a folder that cannot be fully
        // removed does not fail a test that has already passed.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    // Plain joining with "/", so a name such as "out/cells_X.tif" reaches into subfolders; nothing
    // is checked or normalised.
    std::string Path(const std::string& name) const { return folder + "/" + name; }

    // Every name in the folder, hidden ones included, sorted.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        // Only the folder's own entries are listed, not those of its subfolders;
        // directory_iterator gives no order, hence the sort.
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // Path of the scratch folder, set in SetUp and used by Path, Names and TearDown.
    std::string folder;
};

// How a test TIFF is laid out; defaults make an 8-bit grayscale stack in strips of one row.
struct TestTiffLayout {
    uint16_t bitsPerSample = 8;
    uint16_t samplesPerPixel = 1;
    uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    uint16_t compression = COMPRESSION_NONE;
    uint32_t rowsPerStrip = 1;
    // Zero writes strips of rowsPerStrip rows; any other value writes square tiles of this side,
    // and rowsPerStrip is then not used.
    uint32_t tileSide = 0;  // 16, 32, ... for a tiled file
    // Written on the first page only; an empty string writes no description tag.
    std::string description;
    // Gates the three resolution fields below; when false, none of them is written.
    bool withResolution = false;
    float xResolution = 1.0f;
    float yResolution = 1.0f;
    uint16_t resolutionUnit = RESUNIT_NONE;
};

// Write `pages` (raw sample bytes, one vector per page) as a multi-page TIFF; sizes may differ per page.
inline void WriteTestTiff(const std::string& path, const std::vector<std::vector<uint8_t>>& pages,
                          const std::vector<std::pair<uint32_t, uint32_t>>& sizes,
                          const TestTiffLayout& layout)
{
    // An ASSERT in a void function returns from it at once, so on failure nothing more is written
    // and the test fails.
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    // Page p is read as sizes[p] and as width * height * pixelBytes bytes of pages[p], so sizes
    // needs an entry for every page.
    for (size_t p = 0; p < pages.size(); ++p) {
        const uint32_t width = sizes[p].first;
        const uint32_t height = sizes[p].second;
        // Every tag is set again for each page, because TIFFWriteDirectory leaves an empty
        // directory for the next one.
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, layout.bitsPerSample);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, layout.samplesPerPixel);
        TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, layout.sampleFormat);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, layout.photometric);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, layout.compression);
        // Four samples are taken as colour plus one unassociated alpha; other counts declare no
        // extra samples.
        if (layout.samplesPerPixel == 4) {
            const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
            TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
        }
        if (p == 0 && !layout.description.empty()) {
            TIFFSetField(tiff, TIFFTAG_IMAGEDESCRIPTION, layout.description.c_str());
        }
        if (layout.withResolution) {
            TIFFSetField(tiff, TIFFTAG_XRESOLUTION, layout.xResolution);
            TIFFSetField(tiff, TIFFTAG_YRESOLUTION, layout.yResolution);
            TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, layout.resolutionUnit);
        }
        // Bytes per pixel: 16-bit gray gives 2 and 8-bit RGB gives 3; integer division makes any
        // depth below 8 bits give 0.
        const size_t pixelBytes = layout.bitsPerSample / 8u * layout.samplesPerPixel;
        const size_t rowBytes = width * pixelBytes;
        if (layout.tileSide > 0) {
            TIFFSetField(tiff, TIFFTAG_TILEWIDTH, layout.tileSide);
            TIFFSetField(tiff, TIFFTAG_TILELENGTH, layout.tileSide);
            // TIFFTileSize depends on the tile tags just set, so it must come after them; for
            // 8-bit gray and side 16 it is 256 bytes.
            std::vector<uint8_t> tile(static_cast<size_t>(TIFFTileSize(tiff)));
            for (uint32_t y = 0; y < height; y += layout.tileSide) {
                for (uint32_t x = 0; x < width; x += layout.tileSide) {
                    // Clearing each tile leaves zeros wherever an edge tile reaches past the
                    // image.
                    std::fill(tile.begin(), tile.end(), 0);
                    for (uint32_t r = 0; r < layout.tileSide && y + r < height; ++r) {
                        // Edge tiles take only the columns that are left: width 40, side 16 and x
                        // = 32 give 8 columns.
                        const size_t columns = std::min(layout.tileSide, width - x);
                        std::copy_n(pages[p].data() + (y + r) * rowBytes + x * pixelBytes,
                                    columns * pixelBytes, tile.data() + r * layout.tileSide * pixelBytes);
                    }
                    ASSERT_GE(TIFFWriteTile(tiff, tile.data(), x, y, 0, 0), 0);
                }
            }
        } else {
            // Scanlines are then written top to bottom, one call per row, and libtiff groups them
            // into strips of this many rows.
            TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, layout.rowsPerStrip);
            for (uint32_t row = 0; row < height; ++row) {
                // TIFFWriteScanline returns 1 on success; the const_cast only fits its non-const
                // buffer parameter.
                ASSERT_EQ(
                    TIFFWriteScanline(tiff, const_cast<uint8_t*>(pages[p].data() + row * rowBytes), row, 0),
                    1);
            }
        }
        // Ends this page; the next pass of the loop fills a new directory.
        ASSERT_TRUE(TIFFWriteDirectory(tiff));
    }
    TIFFClose(tiff);
}

// A page of `count` samples of type T, as raw bytes.
template <typename T>
std::vector<uint8_t> RawBytes(const std::vector<T>& values)
{
    // Copies the values' bytes as they lie in memory, in the machine's byte order, with no
    // conversion.
    const auto* start = reinterpret_cast<const uint8_t*>(values.data());
    return std::vector<uint8_t>(start, start + values.size() * sizeof(T));
}

// Frames with a different value at every pixel and frame: (7 * frame + 3 * x + 5 * y) mod 251.
inline std::vector<std::vector<uint8_t>> PatternFrames(int frames, uint32_t width, uint32_t height)
{
    // One page per frame, row by row: frame 2, x 1, y 3 gives (14 + 3 + 15) mod 251 = 32, and the
    // modulus keeps every value within a byte.
    std::vector<std::vector<uint8_t>> pages(static_cast<size_t>(frames));
    for (int f = 0; f < frames; ++f) {
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < width; ++x) {
                pages[static_cast<size_t>(f)].push_back(
                    static_cast<uint8_t>((7u * f + 3u * x + 5u * y) % 251u));
            }
        }
    }
    return pages;
}
