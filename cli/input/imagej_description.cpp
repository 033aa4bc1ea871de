// Reading and writing the key=value text ImageJ keeps in a TIFF's ImageDescription.
#include "cli/input/imagej_description.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

const char* const MICROMETRE_SPELLINGS[] = {"micron",      "microns",    "um",
                                            "micrometer",  "micrometre", "micrometers",
                                            "micrometres", "\xC2\xB5m",  "\xCE\xBCm"};
const char* const PIXEL_SPELLINGS[] = {"pixel", "pixels", "px"};

constexpr uint32_t REPLACEMENT_CHARACTER = 0xFFFD;

bool IsSurrogate(uint32_t codePoint);
bool ParseHex4(const std::string& text, size_t at, uint32_t* value);

void AppendUtf8(uint32_t codePoint, std::string* out)
{
    if (codePoint < 0x80) {
        out->push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        out->push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        out->push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
        out->push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

// Length of a valid UTF-8 sequence at `text[at]` and its code point, or 0 if the bytes are not UTF-8.
size_t DecodeUtf8At(const std::string& text, size_t at, uint32_t* codePoint)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    size_t length = 0;
    uint32_t value = 0;
    if (lead < 0x80) {
        *codePoint = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
    } else {
        return 0;
    }
    if (at + length > text.size()) {
        return 0;
    }
    for (size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        value = (value << 6) | (next & 0x3F);
    }
    // Overlong forms, UTF-16 surrogates and code points past U+10FFFF are not UTF-8.
    const uint32_t smallest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (value < smallest || value > 0x10FFFF || IsSurrogate(value)) {
        return 0;
    }
    *codePoint = value;
    return length;
}

// Control characters (C0, DEL, C1) would break the description's lines and reach terminals raw.
bool IsControl(uint32_t codePoint) { return codePoint < 0x20 || (codePoint >= 0x7F && codePoint < 0xA0); }

// Decode a \uXXXX escape at `at`, joining a surrogate pair written as two escapes; a lone surrogate
// becomes U+FFFD. Set *length to the bytes taken. Return false if there is no escape at `at`.
bool DecodeEscapeAt(const std::string& text, size_t at, uint32_t* codePoint, size_t* length)
{
    if (text.compare(at, 2, "\\u") != 0 || !ParseHex4(text, at + 2, codePoint)) {
        return false;
    }
    *length = 6;
    if (!IsSurrogate(*codePoint)) {
        return true;
    }
    uint32_t low = 0;
    if (*codePoint < 0xDC00 && text.compare(at + 6, 2, "\\u") == 0 && ParseHex4(text, at + 8, &low) &&
        low >= 0xDC00 && low <= 0xDFFF) {
        *codePoint = 0x10000 + ((*codePoint - 0xD800) << 10) + (low - 0xDC00);
        *length = 12;
        return true;
    }
    *codePoint = REPLACEMENT_CHARACTER;
    return true;
}

// The longest prefix of `text` of at most `limit` bytes that ends between two characters.
std::string ShortenUtf8(const std::string& text, size_t limit)
{
    if (text.size() <= limit) {
        return text;
    }
    size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return text.substr(0, end);
}

bool IsSurrogate(uint32_t codePoint) { return codePoint >= 0xD800 && codePoint <= 0xDFFF; }

bool ParseHex4(const std::string& text, size_t at, uint32_t* value)
{
    if (at + 4 > text.size()) {
        return false;
    }
    const auto result = std::from_chars(text.data() + at, text.data() + at + 4, *value, 16);
    return result.ec == std::errc() && result.ptr == text.data() + at + 4;
}

void AppendEscape(uint32_t codeUnit, std::string* out)
{
    char escape[16];
    std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(codeUnit & 0xFFFFu));
    *out += escape;
}

std::string LowerAscii(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

std::string Trim(const std::string& text)
{
    const size_t begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos) {
        return std::string();
    }
    const size_t end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

bool ParseReal(const std::string& text, double* value)
{
    const std::string trimmed = Trim(text);
    double parsed = 0.0;
    const auto result = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), parsed);
    if (result.ec != std::errc() || result.ptr != trimmed.data() + trimmed.size() || !std::isfinite(parsed)) {
        return false;
    }
    *value = parsed;
    return true;
}

bool ParseCount(const std::string& text, int64_t* value)
{
    const std::string trimmed = Trim(text);
    int64_t parsed = 0;
    const auto result = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), parsed);
    if (result.ec != std::errc() || result.ptr != trimmed.data() + trimmed.size() || parsed < 0) {
        return false;
    }
    *value = parsed;
    return true;
}

std::string FormatReal(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// Store one key's value in `parsed`; unknown keys and malformed values are ignored, as ImageJ does.
void ApplyImageJKey(const std::string& key, const std::string& value, ImageJDescription* parsed)
{
    if (key == "images") {
        ParseCount(value, &parsed->images);
    } else if (key == "channels") {
        ParseCount(value, &parsed->channels);
    } else if (key == "slices") {
        ParseCount(value, &parsed->slices);
    } else if (key == "frames") {
        ParseCount(value, &parsed->frames);
    } else if (key == "hyperstack") {
        parsed->hyperstack = Trim(value) == "true";
    } else if (key == "unit") {
        parsed->unit = NormaliseUnitText(value);
    } else if (key == "spacing") {
        ParseReal(value, &parsed->spacing);
    } else if (key == "finterval") {
        ParseReal(value, &parsed->frameInterval);
    } else if (key == "tunit") {
        parsed->timeUnit = NormaliseUnitText(value);
    } else if (key == "xorigin") {
        parsed->hasOrigin = ParseReal(value, &parsed->xOrigin) || parsed->hasOrigin;
    } else if (key == "yorigin") {
        parsed->hasOrigin = ParseReal(value, &parsed->yOrigin) || parsed->hasOrigin;
    }
}

}  // namespace

bool ParseImageJDescription(const std::string& text, ImageJDescription* parsed)
{
    *parsed = ImageJDescription();
    if (text.compare(0, 7, "ImageJ=") != 0) {
        return false;
    }
    size_t lineStart = 0;
    while (lineStart < text.size()) {
        size_t lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string::npos) {
            lineEnd = text.size();
        }
        const std::string line = text.substr(lineStart, lineEnd - lineStart);
        const size_t equals = line.find('=');
        if (equals != std::string::npos) {
            ApplyImageJKey(Trim(line.substr(0, equals)), line.substr(equals + 1), parsed);
        }
        lineStart = lineEnd + 1;
    }
    if (parsed->timeUnit.empty() && parsed->frameInterval > 0.0) {
        parsed->timeUnit = "sec";  // ImageJ's default time unit
    }
    return true;
}

std::string NormaliseUnitText(const std::string& text)
{
    const std::string raw = Trim(text);  // before a line end's '\r' could become '?'
    std::string decoded;
    size_t at = 0;
    while (at < raw.size()) {
        uint32_t codePoint = 0;
        size_t length = 0;
        if (!DecodeEscapeAt(raw, at, &codePoint, &length)) {
            length = DecodeUtf8At(raw, at, &codePoint);
        }
        if (length == 0) {
            // Not UTF-8: older ImageJ versions wrote Latin-1, where every byte is its own code point.
            codePoint = static_cast<unsigned char>(raw[at]);
            length = 1;
        }
        AppendUtf8(IsControl(codePoint) ? '?' : codePoint, &decoded);
        at += length;
    }
    // Tavra keeps units of up to 63 bytes; a longer one is shortened here, between two characters.
    std::string trimmed = Trim(ShortenUtf8(decoded, IMAGEJ_MAX_UNIT_BYTES));
    const std::string lower = LowerAscii(trimmed);
    for (const char* spelling : MICROMETRE_SPELLINGS) {
        if (lower == spelling) {
            return "\xC2\xB5m";
        }
    }
    for (const char* spelling : PIXEL_SPELLINGS) {
        if (lower == spelling) {
            return std::string();
        }
    }
    return trimmed;
}

std::string EncodeImageJUnit(const std::string& unit)
{
    if (NormaliseUnitText(unit) == "\xC2\xB5m") {
        return "micron";
    }
    std::string encoded;
    size_t at = 0;
    while (at < unit.size()) {
        uint32_t codePoint = 0;
        size_t length = DecodeUtf8At(unit, at, &codePoint);
        if (length == 0) {
            codePoint = static_cast<unsigned char>(unit[at]);
            length = 1;
        }
        if (IsControl(codePoint)) {
            encoded.push_back('?');  // control characters would break the line structure
        } else if (codePoint < 0x7F) {
            encoded.push_back(static_cast<char>(codePoint));
        } else if (codePoint < 0x10000) {
            AppendEscape(codePoint, &encoded);
        } else {
            // Beyond the 16-bit range ImageJ, a Java program, writes the UTF-16 surrogate pair.
            AppendEscape(0xD800 + ((codePoint - 0x10000) >> 10), &encoded);
            AppendEscape(0xDC00 + ((codePoint - 0x10000) & 0x3FF), &encoded);
        }
        at += length;
    }
    return encoded;
}

std::string FormatImageJDescription(int64_t pageCount, const StackCalibration& calibration,
                                    const std::string& valueUnit)
{
    // The pages are frame pairs: a time series, which Fiji shows along its time axis. One pair stays a
    // stack of one, as in the .npy files.
    std::string text = "ImageJ=1.11a\n";
    text += "images=" + std::to_string(pageCount) + "\n";
    text += "frames=" + std::to_string(pageCount) + "\n";
    text += "hyperstack=true\n";
    if (!calibration.unit.empty()) {
        text += "unit=" + EncodeImageJUnit(calibration.unit) + "\n";
    }
    // Only finite values are written: ImageJ, and this reader, take "inf" for no value at all.
    if (calibration.sliceSpacing > 0.0 && std::isfinite(calibration.sliceSpacing)) {
        text += "spacing=" + FormatReal(calibration.sliceSpacing) + "\n";
    }
    if (calibration.frameInterval > 0.0 && std::isfinite(calibration.frameInterval)) {
        text += "finterval=" + FormatReal(calibration.frameInterval) + "\n";
        if (!calibration.timeUnit.empty()) {
            text += "tunit=" + EncodeImageJUnit(calibration.timeUnit) + "\n";
        }
    }
    // ImageJ keeps the origin in pixels: the pixel position of coordinate 0.
    const double xOrigin = -calibration.offsetX / calibration.stepX + 0.0;
    const double yOrigin = -calibration.offsetY / calibration.stepY + 0.0;
    if ((calibration.offsetX != 0.0 || calibration.offsetY != 0.0) && calibration.stepX > 0.0 &&
        calibration.stepY > 0.0 && std::isfinite(xOrigin) && std::isfinite(yOrigin)) {
        text += "xorigin=" + FormatReal(xOrigin) + "\n";
        text += "yorigin=" + FormatReal(yOrigin) + "\n";
    }
    if (!valueUnit.empty()) {
        text += "vunit=" + EncodeImageJUnit(valueUnit) + "\n";
    }
    text += "loop=false\n";
    return text;
}
