// Estimating a run's peak memory before it starts, so a run that cannot fit is refused with the figure
// instead of being ended by the out-of-memory killer halfway.
#include "cli/run/memory_estimate.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>
#include <system_error>

#include "cli/run/exit_codes.h"

namespace {

// On overflow the result stays at INT64_MAX, so a huge estimate exceeds every limit instead of
// wrapping around.
int64_t SaturatingMultiply(int64_t a, int64_t b)
{
    int64_t product = 0;
    return __builtin_mul_overflow(a, b, &product) ? INT64_MAX : product;
}

int64_t SaturatingAdd(int64_t a, int64_t b)
{
    int64_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? INT64_MAX : sum;
}

// The DIS preset a command runs with (its /PRST value, given or default), or -1 when it has none.
int64_t DisPreset(const FlowCommand& command)
{
    // The first PRST keyword with a value decides. Later ones are not looked at.
    for (const CommandKeyword& keyword : command.keywords) {
        if (strcasecmp(keyword.name.c_str(), "PRST") != 0 || keyword.values.empty()) continue;
        const std::string& text = keyword.values[0];
        int64_t preset = -1;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), preset);
        // The whole text must be a number: "2x" gives -1.
        return error == std::errc() && end == text.data() + text.size() ? preset : -1;
    }
    return -1;
}

int64_t WorkingBytesPerPixel(const FlowCommand& command)
{
    // Any other operation gets the Farneback figure. DIS presets 0 and 1 have their own figures,
    // and every other preset, including -1, gets the largest.
    if (command.operation != "DrevlinDIS") return MEMORY_FARNEBACK_BYTES_PER_PIXEL;
    switch (DisPreset(command)) {
        case 0: return MEMORY_DIS_ULTRAFAST_BYTES_PER_PIXEL;
        case 1: return MEMORY_DIS_FAST_BYTES_PER_PIXEL;
        default: return MEMORY_DIS_MEDIUM_BYTES_PER_PIXEL;  // the largest
    }
}

// The "MemAvailable:" line of /proc/meminfo in bytes, or -1.
int64_t SystemAvailableMemory()
{
    std::ifstream meminfo("/proc/meminfo");
    std::string line;
    while (std::getline(meminfo, line)) {
        constexpr std::string_view KEY = "MemAvailable:";
        if (line.compare(0, KEY.size(), KEY) != 0) continue;
        size_t at = KEY.size();
        while (at < line.size() && line[at] == ' ') ++at;
        int64_t kib = 0;
        const auto [end, error] = std::from_chars(line.data() + at, line.data() + line.size(), kib);
        // The value is in kiB. For example, "MemAvailable:   8048576 kB" gives 8,241,741,824
        // bytes. An unreadable file or a missing line gives -1.
        if (error == std::errc() && end != line.data() + at && kib >= 0) return SaturatingMultiply(kib, 1024);
    }
    return -1;
}

// The control group's limit less its usage (cgroup v2), or -1 when there is no limit.
int64_t ControlGroupRoom()
{
    std::ifstream limitFile("/sys/fs/cgroup/memory.max");
    std::ifstream usageFile("/sys/fs/cgroup/memory.current");
    long long limit = 0;
    long long usage = 0;
    // Unreadable files also give -1.
    if (!(limitFile >> limit) || !(usageFile >> usage) || limit <= 0) return -1;  // "max" reads as no limit
    // Usage above the limit leaves 0 room, never a negative figure.
    return std::max<long long>(limit - usage, 0);
}

}  // namespace

int64_t EstimatePeakMemory(const MemoryPlan& plan, const std::vector<FlowCommand>& commands)
{
    const int64_t pixels = SaturatingMultiply(plan.width, plan.height);
    int64_t working = 0;
    for (const FlowCommand& command : commands) working = std::max(working, WorkingBytesPerPixel(command));
    // The chunk wave counts once: measured peaks hold no second copy of it beside the pairs' working memory.
    int64_t perPixel = plan.chunkFrames;
    // One byte per frame for the 8-bit chunk, plus eight bytes per pair for the X and Y floats.
    perPixel = SaturatingAdd(perPixel, SaturatingMultiply(plan.chunkFrames - 1, 8));  // X and Y floats
    // Commands run one at a time, so the largest working figure counts, once for each pair
    // computed in parallel, and at least once.
    perPixel = SaturatingAdd(perPixel, SaturatingMultiply(working, std::max<int64_t>(plan.parallelPairs, 1)));
    if (plan.converts) perPixel = SaturatingAdd(perPixel, MEMORY_CONVERSION_BYTES_PER_PIXEL);
    if (plan.derivesFields) perPixel = SaturatingAdd(perPixel, 4);
    if (plan.keepsWholePair)
        perPixel = SaturatingAdd(perPixel, SaturatingMultiply(8, std::max<int64_t>(1, commands.size())));
    return SaturatingAdd(MEMORY_BASE_BYTES, SaturatingMultiply(pixels, perPixel));
}

int64_t AvailableMemory()
{
    const int64_t system = SystemAvailableMemory();
    const int64_t group = ControlGroupRoom();
    // When both figures are known, the smaller one wins. When both are missing, the result is -1.
    if (system < 0) return group;
    return group < 0 ? system : std::min(system, group);
}

bool ReadMemorySize(const std::string& text, int64_t* bytes)
{
    // The text must start with a digit, which rejects "", "-1", ".5" and leading spaces.
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) return false;
    errno = 0;
    char* end = nullptr;
    const double number = std::strtod(text.c_str(), &end);
    std::string unit(end);
    for (char& c : unit) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // "G", "GB" and "GiB" all mean 2^30.
    if (!unit.empty() && unit.back() == 'B') unit.pop_back();
    if (unit.size() == 2 && unit.back() == 'I') unit.pop_back();
    const char* const units[] = {"", "K", "M", "G", "T"};
    double scale = -1.0;
    for (int i = 0; i < 5; ++i) {
        // Each step of the list multiplies by 1024. An unknown unit leaves the scale at -1, and
        // the size is refused.
        if (unit == units[i]) scale = std::ldexp(1.0, 10 * i);
    }
    const double value = number * scale;
    // Sizes under one byte are refused, and so is 9.2e18 or more, just below INT64_MAX, so the
    // cast cannot overflow. For example, "1.5G" gives 1,610,612,736.
    if (errno != 0 || scale < 0.0 || !std::isfinite(value) || value < 1.0 || value >= 9.2e18) return false;
    *bytes = static_cast<int64_t>(value);
    return true;
}

std::string FormatMemorySize(int64_t bytes)
{
    char text[64];
    const double gib = static_cast<double>(bytes) / static_cast<double>(int64_t{1} << 30);
    if (gib >= 1.0) {
        std::snprintf(text, sizeof text, "%.1f GiB", gib);
    } else {
        // Under 1 GiB, the size is shown in whole MiB rounded up, so 1 byte shows as "1 MiB".
        std::snprintf(text, sizeof text, "%.0f MiB", std::ceil(static_cast<double>(bytes) / (1 << 20)));
    }
    return text;
}

int32_t CheckMemoryBudget(const MemoryPlan& plan, const std::vector<FlowCommand>& commands, int64_t maxMemory,
                          std::string* message)
{
    const int64_t needed = EstimatePeakMemory(plan, commands);
    const int64_t available = AvailableMemory();
    const bool givenLimit = maxMemory > 0;
    const int64_t limit = givenLimit ? maxMemory : available;
    // The run passes when the estimate fits, or when no limit was given and none could be
    // measured. --max-memory replaces the measured figure.
    if (limit < 0 || needed <= limit) return EXITCODE_OK;
    *message = "the run would need about " + FormatMemorySize(needed) + " of memory for frames of " +
               std::to_string(plan.width) + " x " + std::to_string(plan.height) + " pixels in chunks of " +
               std::to_string(plan.chunkFrames) + " frames, but " +
               (givenLimit ? "--max-memory allows " : std::string("only ")) + FormatMemorySize(limit) +
               (givenLimit ? "" : " is available") +
               (plan.chunkFrames > 2 ? "; try --chunk 2" : "; use smaller frames");
    return EXITCODE_MEMORY;
}
