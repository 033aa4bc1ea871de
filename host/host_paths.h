// The stand-in host's path services: symbolic paths (message 168), splitting (169), joining (170),
// conversion between native POSIX paths and the host's ':' form (171, 172), the search for the
// last occurrence of a character (174), and two services that answer what a test sets (226, 227).
//
// The one mapping between the two forms (a full host-form path begins with a volume name and
// ':', a partial one with ':'; the first folder of a native full path is the volume):
//
//     native          host form
//     /vol/a/file     vol:a:file     full path to a file
//     /vol/a/         vol:a:         a path that ends in a separator names a folder
//     /vol            vol:           a volume alone (no trailing '/' on the way back)
//     a/file          :a:file        partial path
//     a/../b          :a::b          an empty part is the parent folder
//     ../x            ::x
//     .               :              the current folder
//     ../             ::             its parent (".." alone gives "::" too)
//     file            file           a bare name is the same in both forms
//
// A text with a '/' is taken for a native path and one with a ':' but no '/' for a host-form
// path, so each conversion leaves a text already in its target form as it is. Going to the host's
// form, "." parts and repeated '/' are dropped. Refused with HOST_ERR_BAD_PATH: the root "/"
// alone, ".." as the volume, a native part that contains ':', a host-form path that contains '/'.
// A result over 2000 bytes gives HOST_ERR_PATH_TOO_LONG and leaves the buffer unchanged.
// Splitting and joining work in the form of the (folder) path they are given.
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

// The answer of message 226 or 227 (0 until set).
void HostSetPathServiceAnswer(int32_t message, int64_t answer);

// The mapping itself: 0 and the converted text, or a host error code.
int32_t HostNativeToHostForm(const std::string& native, std::string* hostForm);
int32_t HostHostFormToNative(const std::string& hostForm, std::string* native);
