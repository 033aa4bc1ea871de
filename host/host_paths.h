// The stand-in host's path services: symbolic paths (message 168), splitting (169), joining (170)
// and conversion between native POSIX paths and the host's ':' form (171, 172). Messages 226 and
// 227 are among the services the host only logs and answers as a test sets.
// The mapping between the two forms is described at the head of host_paths.cpp.
#pragma once
#include <cstdint>
#include <string>

enum : int32_t {
    HOST_ERR_BAD_PATH = 9120,          // a path the mapping cannot express, or a misplaced full path
    HOST_ERR_PATH_TOO_LONG = 9121,     // a path or result over 2000 bytes
    HOST_ERR_NO_SYMBOLIC_PATH = 9122,  // no symbolic path of that name
};

// Gives the symbolic path `name` (case-insensitive) the folder `folder`, a native full path;
// replaces an earlier folder of that name. The host starts with "home" ($HOME) and "data" (the
// working folder).
void HostSetSymbolicPath(const std::string& name, const std::string& folder);

// The mapping itself: 0 and the converted text, or a host error code.
int32_t HostNativeToHostForm(const std::string& native, std::string* hostForm);
int32_t HostHostFormToNative(const std::string& hostForm, std::string* native);
