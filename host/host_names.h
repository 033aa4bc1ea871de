// The stand-in host's naming in data folders, which messages 150, 152 and 76 follow; what makes
// a name standard or liberal, and cleaning, are in host/host_name_rules.h.
//
// Names compare without regard to the case of ASCII letters.
// Name spaces: in each folder, waves, numeric variables and string variables share name
//   space 1; sub-folders have name space 5 of their own. Besides the objects of the folder,
//   name space 1 also holds the names of the host's own operations and functions and of every
//   operation a module registered (HostIsReservedName).
// A name is taken for a new object of a kind (message 150) when it is not legal for that kind,
//   when its name space in the folder holds it, or, outside data folders, when it is reserved.
//   Every service that makes a wave (messages 42, 77 and 223) follows the same rule, except that
//   an existing wave is answered with 27, or replaced when the caller asks for that.
// Unique names (message 76): base name followed by the counter's value in decimal, the base
//   cut so that the whole has at most 255 bytes; the counter goes up by one after each number
//   tried, so on return it is one past the number used. The first name free in the name space
//   of the current folder (and, in space 1, not reserved) is the answer; after 1,000,000 tries
//   the host gives up.
#pragma once
#include <cstdint>
#include <string_view>

#include "host/host_data_folders.h"
#include "host/host_name_rules.h"

enum : int32_t {
    HOST_NAME_SPACE_OBJECTS = 1,
    HOST_NAME_SPACE_FOLDERS = 5,
    HOST_UNIQUE_NAME_TRIES = 1000000,
};

enum : int32_t {
    HOST_ERR_NAME_TAKEN = 9050,      // the name is in use where the new object would go
    HOST_ERR_ILLEGAL_NAME = 9051,    // the name breaks the rules for the object's kind
    HOST_ERR_NO_UNIQUE_NAME = 9052,  // no free name within the tries
    HOST_ERR_BAD_NAME_SPACE = 9053,  // a name space other than 1 and 5, or a kind outside 1 to 16
    // Tavra's own code: a wave of that name exists and the caller did not ask to replace it.
    HOST_ERR_WAVE_EXISTS = 27,
};

// The host's own operations and functions, and the operations modules registered.
bool HostIsReservedName(std::string_view name);
// 0 when a new object of the kind may take the name in the folder, else why not.
int32_t HostCheckNewName(HostFolder* folder, int32_t kind, std::string_view name);
// 0 when a service may make a wave of that name in the folder: a wave of the name may be replaced
// when `replace` is set (else HOST_ERR_WAVE_EXISTS); any other name must pass HostCheckNewName.
int32_t HostCheckWaveName(HostFolder* folder, std::string_view name, bool replace);
// Writes into result (256 bytes) the first free name formed from base and *counter.
int32_t HostUniqueName(HostFolder* folder, int32_t nameSpace, std::string_view base, char* result,
                       int32_t* counter);
