// Small routines of the bridge that call no host service: backslash escapes, handle and
// text conversion, a case-folding comparison, zeroing, IEEE special values, quad records.
#pragma once
#include <cstdint>

#include "bridge/host_exports.h"

// Compares byte by byte, taking 'a'..'z' as their capitals; returns -1, 0 or 1.
int32_t CompareTextNoCase(const char* a, const char* b);

// Writes `length` source bytes with tab, line feed, carriage return, double quote and
// backslash as two-byte escapes; the output is not zero-terminated. Destination may equal
// source (then a work buffer is used). Returns 0, 1 when no work buffer could be had, or
// 2006 when the output does not fit (what fits is written and counted).
int32_t EscapeText(const char* source, int32_t length, char* destination, int32_t capacity,
                   int32_t* outputLength);
// The reverse of EscapeText; an unknown escape stays as its two bytes. Same results.
int32_t UnescapeText(const char* source, int32_t length, char* destination, int32_t capacity,
                     int32_t* outputLength);

// Copies the handle's bytes into the buffer (which holds maximum + 1 bytes) as a zero-terminated
// text. Returns 0, 185 for a null handle, or 2006 when the text was cut to `maximum` bytes.
int32_t HandleToCString(Handle handle, char* buffer, int32_t maximum);
// Resizes the handle to the text's length and copies the text without its zero.
// Returns 0, 185 for a null handle, or the resize's error.
int32_t CStringToHandle(const char* text, Handle handle);

// Sets `count` bytes at the address to zero.
void ZeroFill(void* address, int64_t count);

// IEEE tests on the bit patterns, sign ignored; the 64-bit tests look at the upper word only.
int32_t TestInfinity32(const float* value);
int32_t TestNotANumber32(const float* value);
int32_t TestInfinity64(const double* value);
int32_t TestNotANumber64(const double* value);
void MakeNotANumber32(float* value);
void MakeNotANumber64(double* value);

// Four 16-bit values to four 32-bit ones and back, swapping each pair: (b, a, d, c).
void Quad16ToQuad32(const int16_t* source, int32_t* destination);
void Quad32ToQuad16(const int32_t* source, int16_t* destination);
