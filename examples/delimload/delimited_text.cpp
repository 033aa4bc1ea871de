// Delimited text, one line at a time; numbers are read with from_chars.
#include "examples/delimload/delimited_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// True when a byte of the text is one no text file holds: a control character other than tab.
bool IsBinaryByteAmong(std::string_view text)
{
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\t') || byte == 0x7F) return true;
    }
    return false;
}

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// Reads the whole text as a number into *value; false when it is not one. A leading '+' is
// allowed, as in every number a person writes.
bool ReadNumber(std::string_view text, double* value)
{
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') return false;
    }
    if (text.empty()) return false;
    const char* end = text.data() + text.size();
    const std::from_chars_result r = std::from_chars(text.data(), end, *value);
    if (r.ptr != end) return false;
    if (r.ec == std::errc::result_out_of_range) {
        // from_chars leaves the value alone; strtod gives the rounded result, infinity or zero.
        const std::string copy(text);
        *value = std::strtod(copy.c_str(), nullptr);
        return true;
    }
    return r.ec == std::errc();
}

}  // namespace

char DetectDelimiter(std::string_view line)
{
    if (line.find(DELIM_COMMA) != std::string_view::npos) return DELIM_COMMA;
    if (line.find(DELIM_TAB) != std::string_view::npos) return DELIM_TAB;
    return DELIM_WHITESPACE;
}

void SplitCells(std::string_view line, char delimiter, std::vector<std::string_view>* cells)
{
    cells->clear();
    if (delimiter == DELIM_WHITESPACE) {
        size_t at = 0;
        for (;;) {
            while (at < line.size() && IsBlank(line[at])) ++at;
            if (at == line.size()) return;
            size_t end = at;
            while (end < line.size() && !IsBlank(line[end])) ++end;
            cells->push_back(line.substr(at, end - at));
            at = end;
        }
    }
    size_t at = 0;
    for (;;) {
        const size_t end = line.find(delimiter, at);
        cells->push_back(
            Trimmed(line.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at)));
        if (end == std::string_view::npos) return;
        at = end + 1;
    }
}

bool IsNumberCell(std::string_view cell)
{
    double value = 0.0;
    return ReadNumber(cell, &value);
}

bool ReadCellNumber(std::string_view cell, double* value)
{
    if (ReadNumber(cell, value)) return true;
    *value = std::numeric_limits<double>::quiet_NaN();
    return false;
}

bool IsBlankLine(const std::vector<std::string_view>& cells)
{
    for (std::string_view cell : cells)
        if (!cell.empty()) return false;
    return true;
}

bool IsHeaderLine(const std::vector<std::string_view>& cells)
{
    for (std::string_view cell : cells)
        if (IsNumberCell(cell)) return false;
    return true;
}

bool HoldsBinaryBytes(std::string_view line)
{
    // Eight bytes at a time: only a word that holds a byte below 0x20 or a 0x7F is looked at byte
    // by byte (in tab-separated text, every word with a tab).
    constexpr uint64_t ONES = 0x0101010101010101u;
    constexpr uint64_t HIGH_BITS = 0x8080808080808080u;
    size_t at = 0;
    for (; at + 8 <= line.size(); at += 8) {
        uint64_t word = 0;
        std::memcpy(&word, line.data() + at, 8);
        const uint64_t deleteBytes = word ^ (ONES * 0x7F);
        const uint64_t suspect =
            ((word - ONES * 0x20) & ~word & HIGH_BITS) | ((deleteBytes - ONES) & ~deleteBytes & HIGH_BITS);
        if (suspect != 0 && IsBinaryByteAmong(line.substr(at, 8))) return true;
    }
    return IsBinaryByteAmong(line.substr(at));
}
