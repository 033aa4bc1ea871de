// Fuzz inputs as files: the readers under test take paths, so each input is written to one
// memory-backed file that every run reuses.
#pragma once
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

// Replace the file's content with `size` bytes of `data` and return a path that opens it.
inline std::string FuzzFile(const uint8_t* data, size_t size)
{
    static const int descriptor = memfd_create("drevlin-fuzz", 0);
    if (descriptor < 0 || ftruncate(descriptor, 0) != 0) std::abort();
    size_t done = 0;
    while (done < size) {
        const ssize_t written = pwrite(descriptor, data + done, size - done, static_cast<off_t>(done));
        if (written <= 0) std::abort();
        done += static_cast<size_t>(written);
    }
    return "/proc/self/fd/" + std::to_string(descriptor);
}
