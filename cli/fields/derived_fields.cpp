// Fields derived from a displacement field: speed, direction angle, divergence and curl.
#include "cli/fields/derived_fields.h"

#include <cmath>
#include <limits>
#include <numbers>

#include "cli/cli_errors.h"

namespace {

// Links each field code to the name that parsing accepts and file names carry.
struct DerivedFieldEntry {
    int32_t field;
    const char* name;
};

// Both lookups scan this table linearly. The order of parsed fields follows the user's list, not
// this table.
const DerivedFieldEntry DERIVED_FIELDS[] = {
    {DERIVED_SPEED, "speed"},
    {DERIVED_ANGLE, "angle"},
    {DERIVED_DIVERGENCE, "divergence"},
    {DERIVED_CURL, "curl"},
};

// A pixel of the frame, and a displacement there.
struct Pixel {
    int32_t column;
    int32_t row;
};

// Both components are held as double, widened from the stored floats.
struct Displacement {
    double x;
    double y;
};

// The index is row-major with x fastest, computed in size_t so large frames do not overflow 32
// bits. For example, width 640 and pixel {3, 2} give 1283.
size_t At(const DerivedGeometry& g, Pixel p)
{
    return static_cast<size_t>(p.row) * static_cast<size_t>(g.width) + static_cast<size_t>(p.column);
}

// d(values)/dx at (column, row): central inside, one-sided at the first and last column.
double DerivativeX(const float* values, const DerivedGeometry& g, Pixel p)
{
    // With only one column there is no x neighbour, so the result is 0.
    if (g.width < 2) return 0.0;
    const int32_t left = p.column > 0 ? p.column - 1 : p.column;
    // At a border one side falls back to the pixel itself, halving the span. With width 5, column
    // 4 gives (v4 − v3)/stepX and column 1 gives (v2 − v0)/(2·stepX).
    const int32_t right = p.column + 1 < g.width ? p.column + 1 : p.column;
    const double difference = static_cast<double>(values[At(g, {right, p.row})]) -
                              static_cast<double>(values[At(g, {left, p.row})]);
    // The signed step turns the difference into a slope along the physical axis; a negative step
    // reverses the sign.
    return difference / (static_cast<double>(right - left) * g.stepX);
}

double DerivativeY(const float* values, const DerivedGeometry& g, Pixel p)
{
    // This mirrors DerivativeX along rows; a frame one row high gives 0.
    if (g.height < 2) return 0.0;
    const int32_t up = p.row > 0 ? p.row - 1 : p.row;
    const int32_t down = p.row + 1 < g.height ? p.row + 1 : p.row;
    const double difference = static_cast<double>(values[At(g, {p.column, down})]) -
                              static_cast<double>(values[At(g, {p.column, up})]);
    return difference / (static_cast<double>(down - up) * g.stepY);
}

double Angle(Displacement d, const DerivedGeometry& g)
{
    // On the screen: right is +x when the step is positive, up is -y when the step is positive.
    const double right = g.stepX < 0.0 ? -d.x : d.x;
    // Screen rows grow downwards, so a positive stepY negates y. For example, d = {0, 1} with
    // stepY = 1 gives up = −1, atan2 = −90°, reported as 270.
    const double up = g.stepY < 0.0 ? d.y : -d.y;
    // A zero displacement has no direction, so the result is NaN rather than atan2's 0.
    if (right == 0.0 && up == 0.0) return std::numeric_limits<double>::quiet_NaN();
    const double degrees = std::atan2(up, right) * 180.0 / std::numbers::pi;
    // Moves atan2's (−180, 180] onto [0, 360).
    return degrees < 0.0 ? degrees + 360.0 : degrees;
}

}  // namespace

// Every comma starts a new name, so an empty list or a trailing comma produces an empty name,
// which fails as unknown. Names accepted before an error stay in `fields`. For example,
// "curl,angle" gives {3, 1}.
int32_t ParseDerivedFields(const std::string& list, std::vector<int32_t>* fields, std::string* message)
{
    fields->clear();
    size_t start = 0;
    // The `<=` admits the empty piece after a final comma so that piece can be rejected.
    while (start <= list.size()) {
        const size_t comma = list.find(',', start);
        const std::string name =
            list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const DerivedFieldEntry* found = nullptr;
        for (const DerivedFieldEntry& entry : DERIVED_FIELDS) {
            // The match is exact and case-sensitive; spaces around a name make it unknown.
            if (name == entry.name) found = &entry;
        }
        if (found == nullptr) {
            *message = "unknown field \"" + name + "\"; choose from speed, angle, divergence, curl";
            return CLI_ERR_ARGUMENT;
        }
        // Repeats are found by scanning the fields already taken.
        for (int32_t field : *fields) {
            if (field == found->field) {
                *message = "\"" + name + "\" is named twice";
                return CLI_ERR_ARGUMENT;
            }
        }
        fields->push_back(found->field);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return CLI_OK;
}

const char* DerivedFieldName(int32_t field)
{
    for (const DerivedFieldEntry& entry : DERIVED_FIELDS) {
        if (entry.field == field) return entry.name;
    }
    // Codes that are not in the table give "unknown" instead of null.
    return "unknown";
}

std::string DerivedFieldUnit(int32_t field, const std::string& valueUnit)
{
    switch (field) {
        // An empty unit stands for pixels and is reported as "px".
        case DERIVED_SPEED: return valueUnit.empty() ? std::string("px") : valueUnit;
        case DERIVED_ANGLE: return "degree";
        // Divergence and curl, displacement over step, get the empty unit.
        default: return std::string();
    }
}

// Every check runs before `out` is touched, so an error leaves it unchanged.
int32_t ComputeDerivedField(int32_t field, const float* x, const float* y, const DerivedGeometry& geometry,
                            float* out, std::string* message)
{
    const DerivedGeometry& g = geometry;
    if (g.width <= 0 || g.height <= 0 || x == nullptr || y == nullptr || out == nullptr) {
        *message = "a derived field needs a positive size and its data";
        return CLI_ERR_ARGUMENT;
    }
    // A zero step would divide by zero in the derivatives; non-finite steps are refused as well.
    if (!std::isfinite(g.stepX) || !std::isfinite(g.stepY) || g.stepX == 0.0 || g.stepY == 0.0) {
        *message = "a derived field needs finite, nonzero pixel steps";
        return CLI_ERR_ARGUMENT;
    }
    // This relies on the field codes being the contiguous values 0 to 3.
    if (field < DERIVED_SPEED || field > DERIVED_CURL) {
        *message = "unknown derived field " + std::to_string(field);
        return CLI_ERR_ARGUMENT;
    }
    for (int32_t row = 0; row < g.height; ++row) {
        for (int32_t column = 0; column < g.width; ++column) {
            const Pixel p{column, row};
            const size_t i = At(g, p);
            const Displacement d{static_cast<double>(x[i]), static_cast<double>(y[i])};
            double value = 0.0;
            switch (field) {
                // hypot avoids overflow from squaring large components.
                case DERIVED_SPEED: value = std::hypot(d.x, d.y); break;
                case DERIVED_ANGLE: value = Angle(d, g); break;
                case DERIVED_DIVERGENCE: value = DerivativeX(x, g, p) + DerivativeY(y, g, p); break;
                // The default branch computes curl, the only code the range check leaves.
                default: value = DerivativeX(y, g, p) - DerivativeY(x, g, p); break;
            }
            // The double result is narrowed to float; NaN from Angle passes through.
            out[i] = static_cast<float>(value);
        }
    }
    return CLI_OK;
}
