// Setting a variable by name, creating it first when the host has none of that name.
#pragma once
#include <cstdint>

// The last argument adds 0x4000 to the type word used for creating the variable.
// Each returns 0 or the host's error code (see the .cpp for which failures count).
int32_t SetComplexVariable(const char* name, const double* real, const double* imaginary, int32_t flag);
int32_t SetRealVariable(const char* name, const double* value, int32_t flag);
int32_t SetIntegerVariable(const char* name, int32_t value, int32_t flag);
int32_t SetTextVariable(const char* name, const char* text, int32_t flag);
