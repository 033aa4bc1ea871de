// The "shape" member of tifffile's JSON description, read by a small reader of JSON's top level.
#include "cli/input/shape_description.h"

#include <limits>

namespace {

// A position in the description's text.
struct ShapeCursor {
    const std::string& text;
    size_t at = 0;
};

// Nesting deeper than this in a skipped member is refused rather than followed.
constexpr int SHAPE_MAX_DEPTH = 64;

void SkipSpace(ShapeCursor* cursor)
{
    while (cursor->at < cursor->text.size()) {
        const char c = cursor->text[cursor->at];
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
        ++cursor->at;
    }
}

bool Take(ShapeCursor* cursor, char expected)
{
    SkipSpace(cursor);
    if (cursor->at >= cursor->text.size() || cursor->text[cursor->at] != expected) return false;
    ++cursor->at;
    return true;
}

// Read a string whose opening quote is next; escapes are kept as written (keys are compared raw).
bool ReadString(ShapeCursor* cursor, std::string* value)
{
    if (!Take(cursor, '"')) return false;
    value->clear();
    while (cursor->at < cursor->text.size()) {
        const char c = cursor->text[cursor->at++];
        if (c == '"') return true;
        if (static_cast<unsigned char>(c) < 0x20) return false;  // JSON strings hold no control characters
        value->push_back(c);
        if (c == '\\') {
            if (cursor->at >= cursor->text.size()) return false;
            value->push_back(cursor->text[cursor->at++]);
        }
    }
    return false;
}

// Skip one value of a member that is not "shape": strings honour their quotes and escapes, arrays and
// objects their brackets; anything else runs to the next ',', ']' or '}' at its own level.
bool SkipValue(ShapeCursor* cursor)
{
    SkipSpace(cursor);
    int depth = 0;
    std::string ignored;
    while (cursor->at < cursor->text.size()) {
        const char c = cursor->text[cursor->at];
        if (c == '"') {
            if (!ReadString(cursor, &ignored)) return false;
            if (depth == 0) return true;
            continue;
        }
        if (c == '[' || c == '{') {
            if (++depth > SHAPE_MAX_DEPTH) return false;
        } else if (c == ']' || c == '}') {
            if (depth == 0) return true;  // the end of the enclosing object: a bare value ends here
            --depth;
            if (depth == 0) {
                ++cursor->at;
                return true;
            }
        } else if (c == ',' && depth == 0) {
            return true;
        }
        ++cursor->at;
    }
    return false;
}

// Read an array of positive integers, each written as plain digits; none may overflow int64_t.
bool ReadShape(ShapeCursor* cursor, std::vector<int64_t>* shape)
{
    if (!Take(cursor, '[')) return false;
    shape->clear();
    do {
        SkipSpace(cursor);
        int64_t value = 0;
        const size_t start = cursor->at;
        while (cursor->at < cursor->text.size() && cursor->text[cursor->at] >= '0' &&
               cursor->text[cursor->at] <= '9') {
            const int digit = cursor->text[cursor->at++] - '0';
            if (value > (std::numeric_limits<int64_t>::max() - digit) / 10) return false;
            value = value * 10 + digit;
        }
        if (cursor->at == start || value <= 0 || shape->size() == SHAPE_MAX_AXES) return false;
        shape->push_back(value);
    } while (Take(cursor, ','));
    return Take(cursor, ']') && shape->size() >= 2;
}

}  // namespace

bool ParseShapeDescription(const std::string& text, std::vector<int64_t>* shape)
{
    ShapeCursor cursor{text};
    if (!Take(&cursor, '{')) return false;
    std::string key;
    do {
        if (!ReadString(&cursor, &key) || !Take(&cursor, ':')) return false;
        if (key == "shape") return ReadShape(&cursor, shape);
        if (!SkipValue(&cursor)) return false;
    } while (Take(&cursor, ','));
    return false;  // an object without "shape"
}

int64_t ShapePageCount(const std::vector<int64_t>& shape, int64_t height, int64_t width, int64_t samples,
                       bool planar)
{
    std::vector<int64_t> page = {height, width};
    if (samples > 1) page.insert(planar ? page.begin() : page.end(), samples);
    if (shape.size() < page.size()) return 0;
    const size_t leading = shape.size() - page.size();
    for (size_t i = 0; i < page.size(); ++i) {
        if (shape[leading + i] != page[i]) return 0;
    }
    int64_t pages = 1;
    for (size_t i = 0; i < leading; ++i) {
        if (pages > std::numeric_limits<int64_t>::max() / shape[i]) return 0;
        pages *= shape[i];
    }
    return pages;
}
