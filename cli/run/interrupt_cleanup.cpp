// Leaving nothing behind when a run is interrupted: a thread of its own waits for the signals, so the
// clean-up runs as ordinary code rather than inside a signal handler.
#include "cli/run/interrupt_cleanup.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <mutex>

#include "cli/output/output_file.h"
#include "cli/run/output_folder.h"

namespace {

std::mutex interruptFoldersLock;
std::vector<std::string> interruptFolders;

sigset_t InterruptSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    return signals;
}

void* WaitForInterrupt(void*)
{
    const sigset_t signals = InterruptSignals();
    int signal = 0;
    while (sigwait(&signals, &signal) != 0) {}
    AbandonOutputFiles();
    {
        std::lock_guard<std::mutex> lock(interruptFoldersLock);
        RemoveCreatedFolders(interruptFolders);
    }
    const char* name = signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "SIGHUP";
    std::fprintf(stderr, "\ndrevlin-flow: interrupted by %s; the unfinished results were removed\n", name);
    std::fflush(stderr);
    // End the way the signal would have ended the program, so the shell sees who stopped it.
    std::signal(signal, SIG_DFL);
    pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
    raise(signal);
    _exit(128 + signal);
}

}  // namespace

int StartInterruptCleanup()
{
    const sigset_t signals = InterruptSignals();
    if (const int error = pthread_sigmask(SIG_BLOCK, &signals, nullptr)) return error;
    pthread_t thread;
    if (const int error = pthread_create(&thread, nullptr, WaitForInterrupt, nullptr)) {
        pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
        return error;
    }
    pthread_detach(thread);
    return 0;
}

void SetInterruptFolders(const std::vector<std::string>& folders)
{
    std::lock_guard<std::mutex> lock(interruptFoldersLock);
    interruptFolders = folders;
}
