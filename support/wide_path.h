// UTF-8 paths to UTF-16, the form the system's wide file functions take.
#pragma once
#include <cstdint>

// Converts the zero-terminated UTF-8 text, terminating zero included, into at most
// outputBytes / 2 UTF-16 code units. Each ill-formed subsequence (stray or truncated bytes,
// overlong forms, encoded surrogates, values past U+10FFFF) becomes one U+FFFD; code points
// above U+FFFF become surrogate pairs. Returns 0, or 1583 when the result does not fit (the
// first code unit is then set to zero when the output holds at least 2 bytes).
int32_t Utf8PathToWide(const char* text, int32_t outputBytes, char16_t* output);
