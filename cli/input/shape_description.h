// Reading the JSON tifffile writes in the first page's ImageDescription of a stack saved without
// imagej=True, e.g. {"shape": [60, 48, 64]}: the array's shape, of which the leading axes count pages.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// More axes than a page array of tifffile has; a longer shape is not taken as one.
constexpr size_t SHAPE_MAX_AXES = 32;

// Return true and fill `shape` if `text` is a JSON object whose "shape" member is an array of 2 to
// SHAPE_MAX_AXES positive integers, else false. Only the object's top level is read; other members
// are skipped over without being interpreted.
bool ParseShapeDescription(const std::string& text, std::vector<int64_t>* shape);

// The pages a stack of `shape` holds when each page is `height` x `width` with `samples` samples per
// pixel (contiguous: the shape ends in height, width, samples; planar: samples, height, width): the
// product of the axes before the page's. 0 when the shape does not end in such a page or overflows.
int64_t ShapePageCount(const std::vector<int64_t>& shape, int64_t height, int64_t width, int64_t samples,
                       bool planar);
