// Velocity units and the division of displacements by the frame interval.
#include "cli/fields/flow_velocity.h"

namespace {

// Spellings of time units in ImageJ files and videos, and the short form the velocity unit takes.
struct TimeUnitSpelling {
    const char* spelled;
    const char* shortForm;
};

constexpr TimeUnitSpelling TIME_UNIT_SPELLINGS[] = {
    {"", "s"},      {"s", "s"},        {"sec", "s"},       {"second", "s"}, {"seconds", "s"},
    {"min", "min"}, {"minute", "min"}, {"minutes", "min"}, {"ms", "ms"},    {"msec", "ms"},
    {"h", "h"},     {"hr", "h"},       {"hour", "h"},      {"hours", "h"},
};

std::string ShortTimeUnit(const std::string& timeUnit)
{
    for (const TimeUnitSpelling& spelling : TIME_UNIT_SPELLINGS) {
        if (timeUnit == spelling.spelled) return spelling.shortForm;
    }
    return timeUnit;
}

}  // namespace

std::string VelocityUnit(const std::string& lengthUnit, const std::string& timeUnit)
{
    return (lengthUnit.empty() ? std::string("px") : lengthUnit) + "/" + ShortTimeUnit(timeUnit);
}

std::string RateUnit(const std::string& timeUnit) { return "1/" + ShortTimeUnit(timeUnit); }

void DivideFlowLayer(double interval, int64_t count, float* x, float* y)
{
    for (int64_t i = 0; i < count; ++i) {
        x[i] = static_cast<float>(static_cast<double>(x[i]) / interval);
        y[i] = static_cast<float>(static_cast<double>(y[i]) / interval);
    }
}
