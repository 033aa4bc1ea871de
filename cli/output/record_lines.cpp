// Lines of key and escaped value, for manifests and the commit journal.
#include "cli/output/record_lines.h"

namespace {

// Indexed by one nibble, 0 to 15: the byte 0x0A is written "%0A" and '%' (0x25) is written "%25".
constexpr char HEX_DIGITS[] = "0123456789ABCDEF";

// Both directions use this test, so the bytes escaped on writing are exactly the bytes refused raw
// on reading. Bytes 0x80 and above pass through unchanged.
bool MustEscape(unsigned char byte) { return byte < 0x20 || byte == 0x7F || byte == '%'; }

// The value of one hex digit, or -1.
int HexValue(char digit)
{
    // Only upper-case digits count, as EscapeRecordValue writes them, so "%0a" is refused.
    if (digit >= '0' && digit <= '9') return digit - '0';
    if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
    return -1;
}

// Keys are checked only on reading. "input" and "drevlin-flow-result-set" pass; "Input" and "a_b"
// do not.
bool IsKey(const std::string& key)
{
    if (key.empty()) return false;
    for (const char c : key) {
        if (!((c >= 'a' && c <= 'z') || c == '-')) return false;
    }
    return true;
}

}  // namespace

std::string EscapeRecordValue(const std::string& value)
{
    std::string text;
    text.reserve(value.size());
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (!MustEscape(byte)) {
            text += c;
            continue;
        }
        text += '%';
        text += HEX_DIGITS[byte >> 4];
        text += HEX_DIGITS[byte & 0x0F];
    }
    return text;
}

bool UnescapeRecordValue(const std::string& text, std::string* value)
{
    // The value is cleared first, so after a false return it holds only the part read before the
    // bad byte.
    value->clear();
    for (size_t at = 0; at < text.size(); ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte != '%') {
            if (MustEscape(byte)) return false;
            *value += text[at];
            continue;
        }
        // A '%' needs two more bytes. For "%4" (size 2), at+2 is 2, which is not below the size,
        // so it fails.
        if (at + 2 >= text.size()) return false;
        const int high = HexValue(text[at + 1]);
        const int low = HexValue(text[at + 2]);
        if (high < 0 || low < 0) return false;
        *value += static_cast<char>(high * 16 + low);
        // This skips the two digits just read, and the loop's own increment passes the '%'.
        at += 2;
    }
    return true;
}

std::string FormatRecordLines(const std::vector<RecordLine>& lines)
{
    std::string text;
    // Keys are written as given, but on reading they must pass IsKey.
    for (const RecordLine& line : lines) text += line.key + " " + EscapeRecordValue(line.value) + "\n";
    return text;
}

bool ParseRecordLines(const std::string& text, std::vector<RecordLine>* lines)
{
    lines->clear();
    size_t start = 0;
    // Empty text yields true with no lines.
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        // The first space splits key from value, so a value may hold spaces and a key never does:
        // "k a b\n" reads as key "k" and value "a b".
        const size_t space = text.find(' ', start);
        // A last line with no '\n', or a line whose first space comes after its newline, fails the
        // whole parse.
        if (end == std::string::npos || space == std::string::npos || space > end) {
            lines->clear();
            return false;
        }
        RecordLine line;
        line.key = text.substr(start, space - start);
        // The value runs from after the space to before the newline, so "k \n" gives an empty
        // value.
        if (!IsKey(line.key) || !UnescapeRecordValue(text.substr(space + 1, end - space - 1), &line.value)) {
            lines->clear();
            return false;
        }
        lines->push_back(std::move(line));
        start = end + 1;
    }
    return true;
}

bool IsPlainFileName(const std::string& name)
{
    // A NUL can reach a name only because a read-back value unescapes %00 to it.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}
