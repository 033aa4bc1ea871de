// Fuzz target: the ImageJ description reader, with the invariant that whatever it reads survives a
// write and a second read unchanged (units, spacing, frame interval and origin).
#include <cmath>
#include <cstdlib>
#include <string>

#include "cli/input/imagej_description.h"

namespace {

// True when the text is valid UTF-8 without surrogates, overlong forms or code points past U+10FFFF.
bool IsWellFormedUtf8(const std::string& text)
{
    size_t at = 0;
    while (at < text.size()) {
        const auto lead = static_cast<unsigned char>(text[at]);
        // Leads C0, C1 and F5 to FF, and continuation bytes 80 to BF, get length 0 and are
        // refused; C0 and C1 could only start overlong forms.
        size_t length = lead < 0x80                    ? 1
                        : lead >= 0xC2 && lead <= 0xDF ? 2
                        : lead >= 0xE0 && lead <= 0xEF ? 3
                        : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                       : 0;
        if (length == 0 || at + length > text.size()) return false;
        // Keeps the lead's payload bits: 0x7F >> 2 keeps 5 bits for a two-byte lead, 4 for three
        // bytes and 3 for four.
        uint32_t value = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t i = 1; i < length; ++i) {
            const auto next = static_cast<unsigned char>(text[at + i]);
            if ((next & 0xC0) != 0x80) return false;
            value = value << 6 | (next & 0x3F);
        }
        // Smallest value each length may encode; E0 80 80 decodes to 0, below 0x800, and is
        // refused as overlong.
        const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (value < smallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return false;
        at += length;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    ImageJDescription first;
    // Text the reader rejects says nothing about the round trip, so it ends the run.
    if (!ParseImageJDescription(text, &first)) return 0;
    if (!IsWellFormedUtf8(first.unit) || !IsWellFormedUtf8(first.timeUnit)) std::abort();
    StackCalibration calibration;
    calibration.unit = first.unit;
    calibration.stepX = 1.0;
    calibration.stepY = 1.0;
    // Adding 0.0 turns a negated zero origin into +0.0, since −0.0 + 0.0 is +0.0.
    calibration.offsetX = -first.xOrigin + 0.0;
    calibration.offsetY = -first.yOrigin + 0.0;
    calibration.sliceSpacing = first.spacing;
    calibration.frameInterval = first.frameInterval;
    calibration.timeUnit = first.timeUnit;
    const std::string written = FormatImageJDescription(2, calibration, first.unit);
    if (!IsWellFormedUtf8(written)) std::abort();
    ImageJDescription second;
    if (!ParseImageJDescription(written, &second)) std::abort();
    if (second.unit != first.unit) std::abort();
    // Values the first read left at zero or below need not come back; only a positive spacing or
    // interval, or a nonzero origin, is compared.
    if (first.spacing > 0.0 && second.spacing != first.spacing) std::abort();
    if (first.frameInterval > 0.0 &&
        (second.frameInterval != first.frameInterval || second.timeUnit != first.timeUnit))
        std::abort();
    if ((first.xOrigin != 0.0 || first.yOrigin != 0.0) &&
        (second.xOrigin != first.xOrigin || second.yOrigin != first.yOrigin))
        std::abort();
    // Whatever the second read gives must be finite, compared or not.
    for (double value : {second.spacing, second.frameInterval, second.xOrigin, second.yOrigin}) {
        if (!std::isfinite(value)) std::abort();
    }
    return 0;
}
