// What makes a name standard or liberal, and cleaning a name into one.
#include "host/host_name_rules.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "host/stand_in_host.h"

namespace {

// Only ASCII letters count, so no byte above 0x7F can appear anywhere in a standard name.
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsStandardByte(char c) { return IsLetter(c) || IsDigit(c) || c == '_'; }

bool IsLiberalByte(char c)
{
    // The cast to unsigned char lets bytes 0x80 to 0xFF pass the 0x20 test; as a signed char they
    // would be negative and fail it.
    auto u = static_cast<unsigned char>(c);
    return u >= 0x20 && u != 0x7F && c != '\'' && c != '"' && c != ':' && c != ';';
}

}  // namespace

bool HostIsStandardName(std::string_view name)
{
    // The first byte is checked on its own because a digit or underscore may follow a letter but
    // may not start a standard name.
    if (name.empty() || name.size() > HOST_MAX_NAME_BYTES || !IsLetter(name[0])) return false;
    for (char c : name)
        if (!IsStandardByte(c)) return false;
    return true;
}

bool HostIsLiberalName(std::string_view name)
{
    if (name.empty() || name.size() > HOST_MAX_NAME_BYTES) return false;
    for (char c : name)
        if (!IsLiberalByte(c)) return false;
    return true;
}

int32_t HostCleanName(bool liberal, char* name, int32_t maximum)
{
    if (maximum < 1) return HOST_ERR_BAD_ARGUMENTS;
    if (maximum > HOST_MAX_NAME_BYTES) maximum = HOST_MAX_NAME_BYTES;
    std::string text(name);
    // A standard cleaning keeps byte 0 as it stands (a letter, or the added "X") and tests only
    // later bytes, while a liberal one tests every byte. "9a-b" cleans to "X9a_b" when standard
    // and stays "9a-b" when liberal. The "X" goes in before the cut, so with maximum 4 "9a-b"
    // becomes "X9a_".
    if (text.empty() || (!liberal && !IsLetter(text[0]))) text.insert(text.begin(), 'X');
    for (size_t i = 0; i < text.size(); ++i)
        if (liberal ? !IsLiberalByte(text[i]) : (i > 0 && !IsStandardByte(text[i]))) text[i] = '_';
    text.resize(std::min(text.size(), static_cast<size_t>(maximum)));
    std::memcpy(name, text.c_str(), text.size() + 1);
    return 0;
}
