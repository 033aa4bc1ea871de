// Standard streams that are closed, full or broken at the start or the end of a run.
#include "cli/run/standard_output.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/run/exit_codes.h"

void ReserveStandardStreams()
{
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (fcntl(descriptor, F_GETFD) >= 0 || errno != EBADF) continue;
        // Read-only, so writes to it fail (EBADF) and are noticed rather than silently dropped.
        const int opened = open("/dev/null", O_RDONLY);
        if (opened >= 0 && opened != descriptor) {
            dup2(opened, descriptor);
            close(opened);
        }
    }
    signal(SIGPIPE, SIG_IGN);
}

int32_t FinishStandardOutput(std::string* message)
{
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    const int error = errno;
    if (flushed && std::ferror(stdout) == 0) return EXITCODE_OK;
    *message = std::string("the summary cannot be written to standard output") +
               (error != 0 ? " (" + std::string(std::strerror(error)) + ")" : std::string()) +
               "; the results are committed";
    return EXITCODE_SUMMARY;
}
