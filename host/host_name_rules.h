// What makes a name legal in the stand-in host, apart from any folder: the rules messages 150,
// 152 and 76 build on (host/host_names.h adds name spaces, reserved names and uniqueness).
//
// Standard names: an ASCII letter first, then ASCII letters, digits and underscores; 1 to 255
//   bytes. Every kind of object may have one.
// Liberal names: what a quoted name may hold: 1 to 255 bytes, none of them a control byte
//   (below 0x20 or 0x7F) nor one of ' " : ; (quote, double quote, colon, semicolon). Only waves
//   (kind 1) and data folders (kind 11) may have a liberal name that is not standard.
// Cleaning (message 152): a standard cleaning puts "X" before a name that does not begin with
//   a letter (an empty name becomes "X") and turns every other byte that is not a letter, digit
//   or underscore into "_"; a liberal cleaning turns forbidden bytes into "_" (an empty name
//   becomes "X"). Both then cut the name to the maximum length given (at most 255).
#pragma once
#include <cstdint>
#include <string_view>

enum : int32_t { HOST_MAX_NAME_BYTES = 255 };

bool HostIsStandardName(std::string_view name);
bool HostIsLiberalName(std::string_view name);
// Rewrites the zero-terminated name in place; the buffer holds at least maximum + 1 bytes.
int32_t HostCleanName(bool liberal, char* name, int32_t maximum);
