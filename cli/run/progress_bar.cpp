// Drawing the progress bar (carriage return, bar, counts and time left) on a terminal, and writing
// plain progress lines elsewhere.
#include "cli/run/progress_bar.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

// The bar's length in characters, filled with '#' for the share done and '.' for the rest.
constexpr int32_t BAR_WIDTH = 30;

double Elapsed(const ProgressBar& bar)
{
    // Uses the steady clock, so changes to the wall clock do not disturb the elapsed time or the
    // estimate.
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - bar.start).count();
}

// "drevlin-flow: cells: 12/40 pairs (30%), 0:04 elapsed, 0:09 left"
void WriteProgressLine(const ProgressBar& bar)
{
    const double elapsed = Elapsed(bar);
    // Time left extrapolates the pace so far as elapsed × (1 − f) / f. For 12 of 40 pairs after 4
    // s, f = 0.3 and about 9.3 s remain, shown as 0:10. With none done, -1 prints "--:--". A total
    // of 0 counts as complete.
    const double fraction =
        bar.total > 0 ? static_cast<double>(bar.done) / static_cast<double>(bar.total) : 1.0;
    char spent[32];
    char left[32];
    FormatDuration(elapsed, spent, sizeof spent);
    FormatDuration(bar.done > 0 ? elapsed * (1.0 - fraction) / fraction : -1.0, left, sizeof left);
    // The percentage is floored, so 39 of 40 pairs shows 97% and 100% appears only when every pair
    // is done.
    std::fprintf(stderr, "drevlin-flow: %s%s%lld/%lld pairs (%.0f%%), %s elapsed, %s left\n",
                 bar.label.c_str(), bar.label.empty() ? "" : ": ", static_cast<long long>(bar.done),
                 static_cast<long long>(bar.total), std::floor(fraction * 100.0), spent, left);
    std::fflush(stderr);
}

}  // namespace

void FormatDuration(double seconds, char* text, int32_t size)
{
    // Anything negative, not finite, or beyond 99:59:59 prints "--:--".
    if (!std::isfinite(seconds) || seconds < 0.0 || seconds > 359999.0) {
        std::snprintf(text, static_cast<size_t>(size), "--:--");
        return;
    }
    // Rounds up to whole seconds: 3725.2 becomes 3726, which prints "1:02:06". Hours appear only
    // when there is at least one.
    const auto whole = static_cast<int64_t>(std::ceil(seconds));
    const auto hours = static_cast<long long>(whole / 3600);
    const auto minutes = static_cast<long long>(whole / 60 % 60);
    const auto rest = static_cast<long long>(whole % 60);
    if (hours > 0) {
        std::snprintf(text, static_cast<size_t>(size), "%lld:%02lld:%02lld", hours, minutes, rest);
    } else {
        std::snprintf(text, static_cast<size_t>(size), "%lld:%02lld", minutes, rest);
    }
}

void StartProgress(ProgressBar* bar, int64_t total, bool wanted, const std::string& label)
{
    const bool terminal = isatty(STDERR_FILENO) == 1;
    // A terminal gets the redrawn bar and anything else gets periodic lines. Neither is used when
    // progress was not wanted or there are no pairs.
    bar->enabled = wanted && total > 0 && terminal;
    bar->lines = wanted && total > 0 && !terminal;
    bar->total = total;
    bar->done = 0;
    bar->label = label;
    bar->start = std::chrono::steady_clock::now();
    // lastLine starts at start, so the first plain line waits a full PROGRESS_LINE_SECONDS. On a
    // terminal, the call below draws the empty bar at once.
    bar->lastLine = bar->start;
    bar->drawn = false;
    ShowProgress(bar, 0);
}

void ShowProgress(ProgressBar* bar, int64_t done)
{
    bar->done = done;
    if (bar->lines) {
        const auto now = std::chrono::steady_clock::now();
        // Plain lines are throttled to at most one per PROGRESS_LINE_SECONDS, whatever the call
        // rate.
        if (std::chrono::duration<double>(now - bar->lastLine).count() < PROGRESS_LINE_SECONDS) return;
        bar->lastLine = now;
        WriteProgressLine(*bar);
        return;
    }
    if (!bar->enabled) return;
    const double fraction =
        bar->total > 0 ? static_cast<double>(done) / static_cast<double>(bar->total) : 1.0;
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - bar->start).count();
    char left[32];
    FormatDuration(done > 0 ? elapsed * (1.0 - fraction) / fraction : -1.0, left, sizeof left);
    // The clamp holds the bar within its width even if done exceeds the total. For 12 of 40 pairs,
    // 0.3 × 30 gives 9 '#' and 21 '.'.
    const auto filled = static_cast<int32_t>(std::lround(std::clamp(fraction, 0.0, 1.0) * BAR_WIDTH));
    std::string line = "\r[" + std::string(static_cast<size_t>(filled), '#') +
                       std::string(static_cast<size_t>(BAR_WIDTH - filled), '.') + "] ";
    // The trailing erase clears what remains of a longer earlier draw on the same line.
    std::fprintf(stderr, "%s%lld/%lld pairs, %s left \033[K", line.c_str(), static_cast<long long>(done),
                 static_cast<long long>(bar->total), left);
    std::fflush(stderr);
    bar->drawn = true;
}

void EndProgress(ProgressBar* bar, bool completed)
{
    // In line mode the closing line is written only for a completed run. Turning lines off keeps
    // any later ShowProgress call silent.
    if (bar->lines) {
        if (completed) WriteProgressLine(*bar);
        bar->lines = false;
        return;
    }
    // The bar's line is erased only if it was drawn, leaving the cursor at the start of a clean
    // line for the next output.
    if (bar->enabled && bar->drawn) {
        std::fprintf(stderr, "\r\033[K");
        std::fflush(stderr);
    }
    bar->drawn = false;
}
