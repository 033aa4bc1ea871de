// Leaving nothing behind when a run is interrupted by SIGINT, SIGTERM or SIGHUP.
#pragma once
#include <string>
#include <vector>

// Block the three signals in this thread and every thread made after it, and start a thread that waits
// for them: on one it removes the run's temporary files and the output folders `folders` lists (when
// empty), says so on standard error and ends the process by that signal. Call before any other thread
// exists. Return 0, or an errno value when the thread cannot be started.
int StartInterruptCleanup();

// The output folders this run made (outermost first); an interrupted run removes them when empty.
void SetInterruptFolders(const std::vector<std::string>& folders);
