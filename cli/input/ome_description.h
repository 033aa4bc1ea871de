// Reading the OME-XML an OME-TIFF keeps in the ImageDescription of its first page.
#pragma once
#include <cstdint>
#include <string>

// What the first image of an OME-XML document says of its pixels. Sizes are 0 when absent.
struct OmeDescription {
    std::string dimensionOrder;   // "XYZCT", "XYCZT", ...: the page order, fastest axis first after X and Y
    int64_t sizeC = 0;            // channels
    int64_t sizeZ = 0;            // slices
    int64_t sizeT = 0;            // time points
    int64_t samplesPerPixel = 1;  // of its first channel: 3 when one page holds an RGB image
    double physicalSizeX = 0.0;   // pixel steps in `lengthUnit`, 0 when absent or not a positive number
    double physicalSizeY = 0.0;
    std::string lengthUnit;      // "µm" by default (OME's), micrometres spelt "µm"
    double timeIncrement = 0.0;  // time between time points in `timeUnit`, 0 when absent
    std::string timeUnit;        // "s" by default (OME's)
};

// Return true and fill `parsed` if `text` is an OME-XML document with an Image holding Pixels, else false.
// The text is untrusted: no network, no external entities, libxml2's expansion limits.
bool ParseOmeDescription(const std::string& text, OmeDescription* parsed);
