// Fields derived from a displacement field: speed, direction angle, divergence and curl.
#include "cli/derived_fields.h"

#include <cmath>
#include <limits>
#include <numbers>

#include "cli/cli_errors.h"

namespace {

// Pairs a field code with the name that parsing accepts and DerivedFieldName returns.
struct DerivedFieldEntry {
    int32_t field;
    const char* name;
};

// Both lookups scan this table linearly. Its order does not decide the order of parsed fields,
// which follows the user's list.
const DerivedFieldEntry DERIVED_FIELDS[] = {
    {DERIVED_SPEED, "speed"},
    {DERIVED_ANGLE, "angle"},
    {DERIVED_DIVERGENCE, "divergence"},
    {DERIVED_CURL, "curl"},
};

// The index is row-major with x fastest. Converting to size_t before multiplying keeps large
// frames from overflowing 32 bits. For example, width 640, column 3 and row 2 give 2·640 + 3 =
// 1283.
size_t At(const DerivedGeometry& g, int32_t column, int32_t row)
{
    return static_cast<size_t>(row) * static_cast<size_t>(g.width) + static_cast<size_t>(column);
}

// d(values)/dx at (column, row): central inside, one-sided at the first and last column.
double DerivativeX(const float* values, const DerivedGeometry& g, int32_t column, int32_t row)
{
    // A frame one column wide has no x neighbour, so the derivative is 0 rather than a division by
    // zero.
    if (g.width < 2) return 0.0;
    const int32_t left = column > 0 ? column - 1 : column;
    // At a border one side collapses onto the pixel itself, so the span is one step instead of
    // two. With width 5, column 0 gives (v1 − v0)/stepX and column 2 gives (v3 − v1)/(2·stepX).
    const int32_t right = column + 1 < g.width ? column + 1 : column;
    const double difference =
        static_cast<double>(values[At(g, right, row)]) - static_cast<double>(values[At(g, left, row)]);
    // Dividing by the signed step measures the slope along the physical axis, so a negative step
    // flips its sign.
    return difference / (static_cast<double>(right - left) * g.stepX);
}

double DerivativeY(const float* values, const DerivedGeometry& g, int32_t column, int32_t row)
{
    // This mirrors DerivativeX along rows; a frame one row high gives 0.
    if (g.height < 2) return 0.0;
    const int32_t up = row > 0 ? row - 1 : row;
    const int32_t down = row + 1 < g.height ? row + 1 : row;
    const double difference =
        static_cast<double>(values[At(g, column, down)]) - static_cast<double>(values[At(g, column, up)]);
    return difference / (static_cast<double>(down - up) * g.stepY);
}

double Angle(double x, double y, const DerivedGeometry& g)
{
    // On the screen: right is +x when the step is positive, up is -y when the step is positive.
    const double right = g.stepX < 0.0 ? -x : x;
    // Screen rows grow downwards, so with a positive step the y component is negated. For example,
    // x = 0, y = 1 and stepY = 1 give up = −1, atan2 = −90°, which is reported as 270.
    const double up = g.stepY < 0.0 ? y : -y;
    // No motion gives NaN instead of the 0 that atan2(0, 0) would return.
    if (right == 0.0 && up == 0.0) return std::numeric_limits<double>::quiet_NaN();
    const double degrees = std::atan2(up, right) * 180.0 / std::numbers::pi;
    // Maps atan2's range (−180, 180] onto [0, 360).
    return degrees < 0.0 ? degrees + 360.0 : degrees;
}

}  // namespace

// Splits at every comma, so an empty list or a trailing comma yields an empty name, which is
// rejected as unknown. On an error, `fields` keeps the names accepted so far. For example,
// "speed,curl" gives {0, 3}.
int32_t ParseDerivedFields(const std::string& list, std::vector<int32_t>* fields, std::string* message)
{
    fields->clear();
    size_t start = 0;
    // The `<=` lets the piece after a final comma, which is empty, be examined.
    while (start <= list.size()) {
        const size_t comma = list.find(',', start);
        const std::string name =
            list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const DerivedFieldEntry* found = nullptr;
        for (const DerivedFieldEntry& entry : DERIVED_FIELDS) {
            // Names must match exactly, including case and surrounding spaces.
            if (name == entry.name) found = &entry;
        }
        if (found == nullptr) {
            *message = "unknown field \"" + name + "\"; choose from speed, angle, divergence, curl";
            return CLI_ERR_ARGUMENT;
        }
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

// Codes outside the table give "unknown" rather than null.
const char* DerivedFieldName(int32_t field)
{
    for (const DerivedFieldEntry& entry : DERIVED_FIELDS) {
        if (entry.field == field) return entry.name;
    }
    return "unknown";
}

std::string DerivedFieldUnit(int32_t field, const std::string& valueUnit)
{
    switch (field) {
        // An empty unit means pixels, so speed is labelled "px".
        case DERIVED_SPEED: return valueUnit.empty() ? std::string("px") : valueUnit;
        case DERIVED_ANGLE: return "degree";
        // Divergence and curl are ratios of displacement to step, so they get no unit.
        default: return std::string();
    }
}

// All checks run before `out` is written, so on an error `out` is left untouched.
int32_t ComputeDerivedField(int32_t field, const float* x, const float* y, const DerivedGeometry& geometry,
                            float* out, std::string* message)
{
    const DerivedGeometry& g = geometry;
    if (g.width <= 0 || g.height <= 0 || x == nullptr || y == nullptr || out == nullptr) {
        *message = "a derived field needs a positive size and its data";
        return CLI_ERR_ARGUMENT;
    }
    // A zero step would divide by zero in the derivatives. NaN or infinite steps are refused here
    // too.
    if (!std::isfinite(g.stepX) || !std::isfinite(g.stepY) || g.stepX == 0.0 || g.stepY == 0.0) {
        *message = "a derived field needs finite, nonzero pixel steps";
        return CLI_ERR_ARGUMENT;
    }
    // This relies on the four codes being the contiguous values 0 to 3.
    if (field < DERIVED_SPEED || field > DERIVED_CURL) {
        *message = "unknown derived field " + std::to_string(field);
        return CLI_ERR_ARGUMENT;
    }
    for (int32_t row = 0; row < g.height; ++row) {
        for (int32_t column = 0; column < g.width; ++column) {
            const size_t i = At(g, column, row);
            const auto u = static_cast<double>(x[i]);
            const auto v = static_cast<double>(y[i]);
            double value = 0.0;
            switch (field) {
                // hypot avoids the overflow that squaring large components could cause.
                case DERIVED_SPEED: value = std::hypot(u, v); break;
                case DERIVED_ANGLE: value = Angle(u, v, g); break;
                case DERIVED_DIVERGENCE:
                    value = DerivativeX(x, g, column, row) + DerivativeY(y, g, column, row);
                    break;
                // The default branch is curl, because the range check above leaves only that code.
                default: value = DerivativeX(y, g, column, row) - DerivativeY(x, g, column, row); break;
            }
            // Narrowed to float; the NaN from Angle is kept.
            out[i] = static_cast<float>(value);
        }
    }
    return CLI_OK;
}
