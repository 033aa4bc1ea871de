// Velocities from displacements: each pair's displacement divided by the time between its frames,
// in the length unit per the stack's time unit.
#pragma once
#include <cstdint>
#include <string>

// The unit of a velocity: `lengthUnit` ("" for pixels, written "px") per `timeUnit` in its short
// form: "µm/s" for "µm" and "sec", "px/min" for "" and "min". An unknown time unit is kept as it is.
std::string VelocityUnit(const std::string& lengthUnit, const std::string& timeUnit);

// The unit of divergence and curl of a velocity field: one per time unit, e.g. "1/s".
std::string RateUnit(const std::string& timeUnit);

// Divide the `count` values of x and y by `interval` (> 0); NaN stays NaN.
void DivideFlowLayer(double interval, int64_t count, float* x, float* y);
