// Variables: messages 5, 6 and 45, and the operation outputs 188 and 189.
#include "host/host_variables.h"

#include "host/host_names.h"
#include "host/host_operations.h"
#include "host/host_state.h"
#include "numconv/numeric_types.h"

namespace {

// Sets *error to HOST_ERR_NO_SUCH_OBJECT when the name is absent, to HOST_ERR_OBJECT_KIND when it
// names another kind of object, and to 0 otherwise. It returns null whenever *error is nonzero, so
// callers may test either the pointer or the error.
HostObject* FindVariable(HostFolder* folder, std::string_view name, int32_t kind, int32_t* error)
{
    HostObject* object = HostFindObject(folder, name);
    *error = !object ? HOST_ERR_NO_SUCH_OBJECT : object->kind != kind ? HOST_ERR_OBJECT_KIND : 0;
    return *error ? nullptr : object;
}

int64_t ServeWriteNumeric(const HostRequest& r)
{
    // Arguments are name, real part and imaginary part. The imaginary pointer is optional and
    // stores 0.0 when null. A missing variable answers HOST_NO_SUCH_VARIABLE rather than an error
    // code.
    auto name = HostArgAddress<const char>(r, 0);
    auto real = HostArgAddress<const double>(r, 1);
    auto imaginary = HostArgAddress<const double>(r, 2);
    if (!name || !real) return HOST_ERR_BAD_ARGUMENTS;
    return HostWriteNumericVariable(HostCurrentFolder(), name, *real, imaginary ? *imaginary : 0.0);
}

int64_t ServeWriteString(const HostRequest& r)
{
    auto name = HostArgAddress<const char>(r, 0);
    auto text = HostArgAddress<const char>(r, 1);
    if (!name || !text) return HOST_ERR_BAD_ARGUMENTS;
    return HostWriteStringVariable(HostCurrentFolder(), name, text);
}

int64_t ServeCreateVariable(const HostRequest& r)
{
    auto name = HostArgAddress<const char>(r, 0);
    if (!name) return HOST_ERR_BAD_ARGUMENTS;
    // Argument 1 is the type word. Its errors, such as HOST_ERR_VARIABLE_TYPE, are returned
    // unchanged.
    return HostCreateVariable(HostCurrentFolder(), name, HostArgInt(r, 1));
}

// Sets or makes an output variable of the running operation in the current data folder.
int64_t ServeOutputNumber(const HostRequest& r)
{
    auto name = HostArgAddress<const char>(r, 0);
    auto value = HostArgAddress<const double>(r, 1);
    if (!name || !value) return HOST_ERR_BAD_ARGUMENTS;
    // Output checks come first, so a name the operation did not declare is refused before anything
    // is made. The string twin passes true here.
    if (int32_t err = HostCheckOperationOutput(false, name)) return err;
    // Creation keeps an existing real variable of this name, so a second output call only
    // overwrites its value. The variable is made real, so the 0.0 imaginary part below is never
    // stored.
    if (int32_t err = HostCreateVariable(HostCurrentFolder(), name, TYPE_FLOAT64)) return err;
    return HostWriteNumericVariable(HostCurrentFolder(), name, *value, 0.0);
}

int64_t ServeOutputString(const HostRequest& r)
{
    auto name = HostArgAddress<const char>(r, 0);
    auto text = HostArgAddress<const char>(r, 1);
    if (!name || !text) return HOST_ERR_BAD_ARGUMENTS;
    if (int32_t err = HostCheckOperationOutput(true, name)) return err;
    if (int32_t err = HostCreateVariable(HostCurrentFolder(), name, TYPE_TEXT)) return err;
    return HostWriteStringVariable(HostCurrentFolder(), name, text);
}

// Each entry is a message number, a count and a handler. The count equals the number of argument
// slots the handler reads, for example 3 for name, real and imaginary.
const HostServiceEntry variableServices[] = {
    {5, 3, ServeWriteNumeric},   {6, 2, ServeWriteString},    {45, 2, ServeCreateVariable},
    {188, 2, ServeOutputNumber}, {189, 2, ServeOutputString},
};

}  // namespace

std::span<const HostServiceEntry> HostVariableServices() { return variableServices; }

int32_t HostCreateVariable(HostFolder* folder, std::string_view name, int32_t typeWord)
{
    int32_t kind = 0;
    // The global flag is masked off before the switch, so a type word with or without
    // HOST_VARIABLE_GLOBAL picks the same kind.
    switch (typeWord & ~HOST_VARIABLE_GLOBAL) {
        case TYPE_TEXT: kind = HOST_OBJECT_STRING_VARIABLE; break;
        case TYPE_FLOAT64:
        case TYPE_FLOAT64 | TYPE_COMPLEX: kind = HOST_OBJECT_NUMERIC_VARIABLE; break;
        default: return HOST_ERR_VARIABLE_TYPE;
    }
    // Complexity is read from the full type word, so a real and a complex request for one name
    // count as different variables.
    bool complex = (typeWord & TYPE_COMPLEX) != 0;
    // A variable of the same kind and complexity is kept unchanged and returns 0. Its stored type
    // word is not updated.
    if (HostObject* existing = HostFindObject(folder, name))
        if (existing->kind == kind && existing->complex == complex) return 0;
    // Any other object under this name, including a variable of the other complexity, is left to
    // HostCheckNewName to accept or refuse.
    if (int32_t err = HostCheckNewName(folder, kind, name)) return err;
    HostObject* made = HostAddObject(folder, name, kind);
    made->complex = complex;
    // The full type word, global flag included, is stored.
    made->typeWord = typeWord;
    return 0;
}

int32_t HostWriteNumericVariable(HostFolder* folder, std::string_view name, double real, double imaginary)
{
    int32_t error = 0;
    HostObject* variable = FindVariable(folder, name, HOST_OBJECT_NUMERIC_VARIABLE, &error);
    // Only the missing-object case is mapped to -1. A wrong-kind object still returns
    // HOST_ERR_OBJECT_KIND.
    if (error == HOST_ERR_NO_SUCH_OBJECT) return HOST_NO_SUCH_VARIABLE;
    if (!variable) return error;
    variable->real = real;
    // A real variable ignores the imaginary argument.
    if (variable->complex) variable->imaginary = imaginary;
    return 0;
}

int32_t HostWriteStringVariable(HostFolder* folder, std::string_view name, std::string_view text)
{
    int32_t error = 0;
    HostObject* variable = FindVariable(folder, name, HOST_OBJECT_STRING_VARIABLE, &error);
    // Unlike the numeric writer, a missing variable returns HOST_ERR_NO_SUCH_OBJECT here.
    if (!variable) return error;
    variable->text = std::string(text);
    return 0;
}

int32_t HostReadNumericVariable(HostFolder* folder, std::string_view name, double* real, double* imaginary)
{
    int32_t error = 0;
    const HostObject* variable = FindVariable(folder, name, HOST_OBJECT_NUMERIC_VARIABLE, &error);
    if (!variable) return error;
    *real = variable->real;
    // The imaginary output is optional. When given, it receives the stored imaginary field even
    // for a real variable.
    if (imaginary) *imaginary = variable->imaginary;
    return 0;
}

int32_t HostReadStringVariable(HostFolder* folder, std::string_view name, std::string* text)
{
    int32_t error = 0;
    const HostObject* variable = FindVariable(folder, name, HOST_OBJECT_STRING_VARIABLE, &error);
    if (!variable) return error;
    *text = variable->text;
    return 0;
}
