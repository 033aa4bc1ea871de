// Set-or-create: try to store; when the host has no such variable, create it and store again.
#include "bridge/variable_services.h"

#include "bridge/host_catalogue.h"
#include "numconv/numeric_types.h"

namespace {

enum : int32_t { VARIABLE_TYPE_FLAG = 0x4000, NO_SUCH_VARIABLE = -1 };

int32_t TypeWord(int32_t type, int32_t flag) { return flag ? (type | VARIABLE_TYPE_FLAG) : type; }

// A numeric store that fails for any reason but a missing variable still counts as success.
int32_t SetNumeric(const char* name, const double* real, const double* imaginary, int32_t type, int32_t flag)
{
    if (static_cast<int32_t>(WriteNumericVariable(name, real, imaginary)) != NO_SUCH_VARIABLE) return 0;
    if (auto err = static_cast<int32_t>(CreateVariable(name, TypeWord(type, flag)))) return err;
    WriteNumericVariable(name, real, imaginary);
    return 0;
}

}  // namespace

int32_t SetComplexVariable(const char* name, const double* real, const double* imaginary, int32_t flag)
{
    return SetNumeric(name, real, imaginary, TYPE_FLOAT64 | TYPE_COMPLEX, flag);
}

int32_t SetRealVariable(const char* name, const double* value, int32_t flag)
{
    const double real = *value;
    const double imaginary = 0.0;
    return SetNumeric(name, &real, &imaginary, TYPE_FLOAT64, flag);
}

int32_t SetIntegerVariable(const char* name, int32_t value, int32_t flag)
{
    const double real = value;
    return SetRealVariable(name, &real, flag);
}

int32_t SetTextVariable(const char* name, const char* text, int32_t flag)
{
    // Like the numeric functions, the first store's answer is judged by its low 32 bits, the code.
    if (static_cast<int32_t>(WriteStringVariable(name, text)) == 0) return 0;
    if (auto err = static_cast<int32_t>(CreateVariable(name, TypeWord(TYPE_TEXT, flag)))) return err;
    // Unlike the numeric functions, the second store's outcome is the result.
    return static_cast<int32_t>(WriteStringVariable(name, text));
}
