// Reading the OME-XML an OME-TIFF keeps in the ImageDescription of its first page.
#include "cli/input/ome_description.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "cli/input/imagej_description.h"

namespace {

struct XmlDocumentRelease {
    void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};

// Length units of OME's UnitsLength that a pixel step is written in, and their size in metres, so that
// a Y step in another unit than X's can be brought to X's.
struct LengthUnit {
    const char* name;
    double metres;
};
const LengthUnit OME_LENGTH_UNITS[] = {{"pm", 1e-12}, {"\xC3\x85", 1e-10}, {"nm", 1e-9}, {"\xC2\xB5m", 1e-6},
                                       {"mm", 1e-3},  {"cm", 1e-2},        {"dm", 1e-1}, {"m", 1.0}};

double MetresOf(const std::string& unit)
{
    for (const LengthUnit& entry : OME_LENGTH_UNITS) {
        if (unit == entry.name) return entry.metres;
    }
    return 0.0;
}

bool IsElement(const xmlNode* node, const char* name)
{
    return node->type == XML_ELEMENT_NODE &&
           std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

const xmlNode* FirstChild(const xmlNode* parent, const char* name)
{
    for (const xmlNode* child = parent->children; child != nullptr; child = child->next) {
        if (IsElement(child, name)) return child;
    }
    return nullptr;
}

// The attribute's value, or `fallback` when it is absent.
std::string Attribute(const xmlNode* node, const char* name, const char* fallback = "")
{
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (value == nullptr) return fallback;
    std::string text(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return text;
}

int64_t CountAttribute(const xmlNode* node, const char* name)
{
    const std::string text = Attribute(node, name);
    int64_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || value < 0) return 0;
    return value;
}

// A positive finite number, else 0.
double PositiveAttribute(const xmlNode* node, const char* name)
{
    const std::string text = Attribute(node, name);
    double value = 0.0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || !std::isfinite(value) ||
        !(value > 0.0)) {
        return 0.0;
    }
    return value;
}

void ReadPixels(const xmlNode* pixels, OmeDescription* parsed)
{
    parsed->dimensionOrder = Attribute(pixels, "DimensionOrder");
    parsed->sizeC = CountAttribute(pixels, "SizeC");
    parsed->sizeZ = CountAttribute(pixels, "SizeZ");
    parsed->sizeT = CountAttribute(pixels, "SizeT");
    if (const xmlNode* channel = FirstChild(pixels, "Channel")) {
        const int64_t samples = CountAttribute(channel, "SamplesPerPixel");
        parsed->samplesPerPixel = samples > 0 ? samples : 1;
    }
    const std::string unitX = NormaliseUnitText(Attribute(pixels, "PhysicalSizeXUnit", "\xC2\xB5m"));
    const std::string unitY = NormaliseUnitText(Attribute(pixels, "PhysicalSizeYUnit", "\xC2\xB5m"));
    double stepX = PositiveAttribute(pixels, "PhysicalSizeX");
    double stepY = PositiveAttribute(pixels, "PhysicalSizeY");
    if (stepX > 0.0 && stepY == 0.0) stepY = stepX;  // square pixels when only X is given
    if (stepY > 0.0 && stepX == 0.0) stepX = stepY;
    if (stepX > 0.0 && !unitX.empty() && unitX != unitY) {
        // Both steps in X's unit; a Y unit that cannot be converted leaves the stack uncalibrated.
        const double fromY = MetresOf(unitY);
        const double toX = MetresOf(unitX);
        stepY = fromY > 0.0 && toX > 0.0 ? stepY * fromY / toX : 0.0;
    }
    if (stepX > 0.0 && stepY > 0.0 && std::isfinite(stepY) && !unitX.empty()) {
        parsed->physicalSizeX = stepX;
        parsed->physicalSizeY = stepY;
        parsed->lengthUnit = unitX;
    }
    parsed->timeIncrement = PositiveAttribute(pixels, "TimeIncrement");
    if (parsed->timeIncrement > 0.0) {
        parsed->timeUnit = NormaliseUnitText(Attribute(pixels, "TimeIncrementUnit", "s"));
    }
}

}  // namespace

bool ParseOmeDescription(const std::string& text, OmeDescription* parsed)
{
    *parsed = OmeDescription();
    // A cheap look first: most descriptions are not XML at all.
    if (text.find("<OME") == std::string::npos || text.size() > static_cast<size_t>(INT_MAX)) return false;
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOBLANKS;
    const std::unique_ptr<xmlDoc, XmlDocumentRelease> document(
        xmlReadMemory(text.data(), static_cast<int>(text.size()), "ome.xml", nullptr, options));
    if (document == nullptr) return false;
    const xmlNode* root = xmlDocGetRootElement(document.get());
    if (root == nullptr || !IsElement(root, "OME")) return false;
    const xmlNode* image = FirstChild(root, "Image");
    const xmlNode* pixels = image != nullptr ? FirstChild(image, "Pixels") : nullptr;
    if (pixels == nullptr) return false;
    ReadPixels(pixels, parsed);
    return true;
}
