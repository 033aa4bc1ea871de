// Numeric and string variables of the stand-in host's data folders, and the running
// operation's output variables.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "host/host_data_folders.h"

enum : int32_t {
    HOST_VARIABLE_GLOBAL = 0x4000,  // type-word flag: a global variable (every variable is, here)
    HOST_NO_SUCH_VARIABLE = -1,     // message 5's answer when no variable of that name exists
};

enum : int32_t {
    HOST_ERR_VARIABLE_TYPE = 9060,         // a type word other than 0, 4 or 5 (with or without 0x4000)
    HOST_ERR_NO_RUNNING_OPERATION = 9061,  // an output variable set outside an operation
    HOST_ERR_NOT_AN_OUTPUT = 9062,         // a name the running operation did not declare as output
};

// Makes a variable: type 0 a string, 4 a real, 5 a complex number, each optionally with 0x4000.
// An existing variable of the same kind is kept. Returns 0 or an error.
int32_t HostCreateVariable(HostFolder* folder, std::string_view name, int32_t typeWord);
// Stores into an existing variable: -1 when there is none, an error for another kind of object.
int32_t HostWriteNumericVariable(HostFolder* folder, std::string_view name, double real, double imaginary);
int32_t HostWriteStringVariable(HostFolder* folder, std::string_view name, std::string_view text);
// Read a variable back; return 0, or an error when there is none of that kind.
int32_t HostReadNumericVariable(HostFolder* folder, std::string_view name, double* real, double* imaginary);
int32_t HostReadStringVariable(HostFolder* folder, std::string_view name, std::string* text);
