// Fields derived from a displacement field: speed, direction angle, divergence and curl.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum : int32_t { DERIVED_SPEED = 0, DERIVED_ANGLE = 1, DERIVED_DIVERGENCE = 2, DERIVED_CURL = 3 };

// The frame's geometry as the derivatives and the angle see it: the signed size of one pixel step
// along dimension 0 (x) and dimension 1 (y), in the unit of the displacement values.
struct DerivedGeometry {
    int32_t width = 0;
    int32_t height = 0;
    double stepX = 1.0;
    double stepY = 1.0;
};

// Read a comma-separated list of field names (speed, angle, divergence, curl) into `fields`, in the
// order given. Return 0, or CLI_ERR_ARGUMENT naming the unknown or repeated name.
int32_t ParseDerivedFields(const std::string& list, std::vector<int32_t>* fields, std::string* message);

// The field's name as ParseDerivedFields takes it and file names carry it.
const char* DerivedFieldName(int32_t field);

// The unit of the field's values for displacements in `valueUnit` ("" for pixels): speed keeps it
// ("px" for pixels), the angle is in degrees, divergence and curl have none ("").
std::string DerivedFieldUnit(int32_t field, const std::string& valueUnit);

// Compute one field of one displacement field (width * height values each, x fastest) into `out`:
//   speed      sqrt(X^2 + Y^2);
//   angle      degrees in [0, 360) counter-clockwise from the screen's right, y pointing up on the
//              screen (dimension 1 grows downwards); NaN where there is no motion;
//   divergence dX/dx + dY/dy and curl dY/dx - dX/dy in the stack's own axes, by central differences
//              over the physical steps (one-sided at the borders, 0 across a frame one pixel wide).
// Return 0, or CLI_ERR_ARGUMENT for a bad size, step or field.
int32_t ComputeDerivedField(int32_t field, const float* x, const float* y, const DerivedGeometry& geometry,
                            float* out, std::string* message);
