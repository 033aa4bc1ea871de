// Calling a module's execute function with a parameter block, as Tavra does. The host knows the
// function only by its address: its parameter is a pointer to the operation's own block type,
// which no host code names. A C++ call through a pointer of some other function type is
// undefined (clang's -fsanitize=function stops on it), so the call is made below C++, in the
// platform's calling convention, where a pointer argument is a pointer whatever it points to.
#pragma once
#include <cstdint>

// Calls the function at `execute`, taking one pointer and returning a 32-bit int, with `block`.
extern "C" int32_t HostCallExecute(uintptr_t execute, void* block);
