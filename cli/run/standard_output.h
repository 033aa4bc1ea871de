// Standard output as the end of a run sees it: a summary that cannot be written is a failure the run
// reports, after its results are committed.
#pragma once
#include <cstdint>
#include <string>

// Keep descriptors 0, 1 and 2 taken even when the run was started with them closed, so no result file
// is opened on one of them and written by a printf; a closed standard output then fails its writes.
// Writes to a closed pipe fail with EPIPE instead of ending the process. Call first thing.
void ReserveStandardStreams();

// Flush standard output. Return 0, or EXITCODE_SUMMARY with a message when anything the run printed
// there was lost (closed, full, a broken pipe).
int32_t FinishStandardOutput(std::string* message);
