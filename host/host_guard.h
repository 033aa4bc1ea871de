// Keeps exceptions inside the stand-in host: every export, table function and the callback
// entry runs its body through one of these, so a failure in the host's own bookkeeping (a
// bad_alloc in the call log, say) becomes the answer a failing call gives, never an unwinding
// through the module's frames.
#pragma once
#include <cstdint>
#include <new>

#include "host/stand_in_host.h"

// The host's error code for the exception being handled; call only from a catch handler.
inline int32_t HostCodeOfCurrentException() noexcept
{
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return HOST_ERR_MEMORY_FULL;
    } catch (...) {
        return HOST_ERR_INTERNAL;
    }
}

// Runs body(), whose result is an error code; an exception gives the host's code for it.
template <typename Body>
auto HostGuardCode(Body&& body) noexcept -> decltype(body())
{
    try {
        return body();
    } catch (...) {
        return HostCodeOfCurrentException();
    }
}

// Runs body(); an exception gives `failure` (null for an allocation or a handle).
template <typename Result, typename Body>
Result HostGuardValue(Result failure, Body&& body) noexcept
{
    try {
        return body();
    } catch (...) {
        return failure;
    }
}

// Runs body(), which returns nothing; an exception is dropped.
template <typename Body>
void HostGuardVoid(Body&& body) noexcept
{
    try {
        body();
    } catch (...) {}
}
