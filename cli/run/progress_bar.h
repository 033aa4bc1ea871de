// Progress on standard error with an estimate of the time left: a one-line bar on a terminal, plain
// lines for a log or a pipe.
#pragma once
#include <chrono>
#include <cstdint>
#include <string>

// Seconds between two plain progress lines at most.
constexpr double PROGRESS_LINE_SECONDS = 10.0;

struct ProgressBar {
    bool enabled = false;
    bool lines = false;  // standard error is not a terminal: plain lines instead of the bar
    int64_t total = 0;
    int64_t done = 0;
    std::string label;  // names the stack in plain lines
    std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::time_point lastLine;
    bool drawn = false;
};

// Start counting towards `total` steps of the stack `label`. Progress shows only when `wanted`: as a bar
// when standard error is a terminal, else as plain lines.
void StartProgress(ProgressBar* bar, int64_t total, bool wanted, const std::string& label = std::string());

// Redraw the bar for `done` steps, with the time left estimated from the pace so far; or write a plain
// line when PROGRESS_LINE_SECONDS have passed since the last (or the start).
void ShowProgress(ProgressBar* bar, int64_t done);

// Clear the bar's line, so what follows starts on a clean line; or write the last plain line, when the
// run `completed` (after a failure the error says enough).
void EndProgress(ProgressBar* bar, bool completed = true);

// "1:05" for 65 seconds, "1:02:03" past an hour, "--:--" when unknown.
void FormatDuration(double seconds, char* text, int32_t size);
