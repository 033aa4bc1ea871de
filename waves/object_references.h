// References to a wave or data folder that the host counts: taking one and giving it back.
#pragma once
#include <cstdint>

// Null object: 0 without a host call; else the message with the object and the address of a
// scratch word set to 0 (the host may write it; it is discarded).
int64_t HoldHostObject(int32_t message, void* object);
// Null variable, or a variable holding null: 0 without a host call; else the message with the
// variable's address, so the host may change the variable.
int64_t ReleaseHostObject(int32_t message, void** variable);
