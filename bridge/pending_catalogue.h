// Temporary forwarders for two services of the host service catalogue, until the catalogue lands.
#pragma once
#include <cstdint>

// Fills the 2001-byte buffer with the full path of the folder behind a symbolic path name
// (message 168). Returns 0 or a host error code; below host 8.00, 978 off the main thread.
int64_t GetPathInfo2(const char* symbolicPathName, char* fullPathOut);

// Address of the last occurrence of the character in the text, or 0 (message 174); any thread.
int64_t FindLastCharInText(const char* text, int32_t character);
