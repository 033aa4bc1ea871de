// Text, handle and number utilities of the bridge.
#include "bridge/bridge_utilities.h"

#include <cstring>

#include "bridge/bridge_memory.h"
#include "bridge/error_codes.h"

namespace {

// The escape letter of a byte that needs one, else 0.
char EscapeLetter(char c)
{
    // These five bytes and the letters in UnescapedByte undo each other, so a new escape must be
    // added to both switches.
    switch (c) {
        case '\t': return 't';
        case '\n': return 'n';
        case '\r': return 'r';
        case '"': return '"';
        case '\\': return '\\';
        default: return 0;
    }
}

// The byte an escape letter stands for, else 0.
char UnescapedByte(char letter)
{
    switch (letter) {
        case 't': return '\t';
        case 'n': return '\n';
        case 'r': return '\r';
        case '"': return '"';
        case '\\': return '\\';
        default: return 0;
    }
}

// Writes into `out` of `capacity` bytes; returns 0 or 2006 and counts what was written.
using TextPass = int32_t (*)(const char* source, int32_t length, char* out, int32_t capacity,
                             int32_t* written);

// The output is not null-terminated. For example, the three bytes a, tab, b become the four bytes
// a, backslash, t, b.
int32_t EscapePass(const char* source, int32_t length, char* out, int32_t capacity, int32_t* written)
{
    for (int32_t i = 0; i < length; ++i) {
        int32_t remaining = capacity - *written;
        char letter = EscapeLetter(source[i]);
        // An escape pair needs two free bytes. On failure, the bytes already written stay in out
        // and are counted: with "a<tab>b" and capacity 3, out holds a\t, *written is 3, and the
        // result is ERR_DOES_NOT_FIT.
        if (remaining <= 0 || (letter && remaining < 2)) return ERR_DOES_NOT_FIT;
        if (letter) {
            out[(*written)++] = '\\';
            out[(*written)++] = letter;
        } else {
            out[(*written)++] = source[i];
        }
    }
    return 0;
}

// A backslash before a letter this function does not know is kept along with that letter, so "\q"
// stays two bytes. A trailing lone backslash is copied as it is.
int32_t UnescapePass(const char* source, int32_t length, char* out, int32_t capacity, int32_t* written)
{
    for (int32_t i = 0; i < length; ++i) {
        int32_t remaining = capacity - *written;
        if (remaining <= 0) return ERR_DOES_NOT_FIT;
        if (source[i] != '\\' || i + 1 >= length) {
            out[(*written)++] = source[i];
            continue;
        }
        char next = source[++i];
        if (char c = UnescapedByte(next)) {
            out[(*written)++] = c;
            continue;
        }
        // Only the kept two-byte form needs this test; a known letter writes one byte.
        if (remaining < 2) return ERR_DOES_NOT_FIT;
        out[(*written)++] = '\\';
        out[(*written)++] = next;
    }
    return 0;
}

// Runs a pass into the destination, or, in place, into a work buffer copied back afterwards.
int32_t RunTextPass(TextPass pass, const char* source, int32_t length, char* destination, int32_t capacity,
                    int32_t* outputLength)
{
    *outputLength = 0;
    if (destination != source) return pass(source, length, destination, capacity, outputLength);
    // The work buffer has the full capacity because escaping can make the text longer than the
    // source; a negative capacity is clamped to 0.
    char* work = BridgeNewPtr(capacity > 0 ? capacity : 0);
    if (!work) return ERR_NO_WORK_BUFFER;
    int32_t result = pass(source, length, work, capacity, outputLength);
    // This copy runs even after a failed pass, so in place the destination gets the same partial
    // prefix as a direct write.
    std::memcpy(destination, work, static_cast<size_t>(*outputLength));
    BridgeDisposePtr(work);
    return result;
}

// The memcpy reads the object's bytes without a pointer cast that would break aliasing rules; the
// static_assert makes sure the two types have the same size.
template <typename To, typename From>
To BitsOf(const From* value)
{
    static_assert(sizeof(To) == sizeof(From));
    To bits;
    std::memcpy(&bits, value, sizeof bits);
    return bits;
}

uint32_t UpperWord(const double* value) { return static_cast<uint32_t>(BitsOf<uint64_t>(value) >> 32); }

}  // namespace

// Only ASCII a–z are folded to upper case, and bytes compare as unsigned, so bytes above 127 sort
// after ASCII. For example, "abc" against "ABD" gives -1.
int32_t CompareTextNoCase(const char* a, const char* b)
{
    auto fold = [](char c) {
        auto u = static_cast<unsigned char>(c);
        return u >= 'a' && u <= 'z' ? static_cast<unsigned char>(u - 0x20) : u;
    };
    for (size_t i = 0;; ++i) {
        unsigned char x = fold(a[i]);
        unsigned char y = fold(b[i]);
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;
    }
}

int32_t EscapeText(const char* source, int32_t length, char* destination, int32_t capacity,
                   int32_t* outputLength)
{
    return RunTextPass(EscapePass, source, length, destination, capacity, outputLength);
}

int32_t UnescapeText(const char* source, int32_t length, char* destination, int32_t capacity,
                     int32_t* outputLength)
{
    return RunTextPass(UnescapePass, source, length, destination, capacity, outputLength);
}

int32_t HandleToCString(Handle handle, char* buffer, int32_t maximum)
{
    // The buffer must hold maximum + 1 bytes, because the terminator can land at buffer[maximum].
    buffer[0] = 0;
    if (!handle) return ERR_NULL_HANDLE;
    int64_t size = BridgeGetHandleSize(handle);
    // With size 10 and maximum 4, four bytes are copied, buffer[4] is set to 0, and the result is
    // ERR_DOES_NOT_FIT.
    int64_t count = size < maximum ? size : maximum;
    if (count < 0) count = 0;
    std::memcpy(buffer, *handle, static_cast<size_t>(count));
    buffer[count] = 0;
    return size > maximum ? ERR_DOES_NOT_FIT : 0;
}

int32_t CStringToHandle(const char* text, Handle handle)
{
    if (!handle) return ERR_NULL_HANDLE;
    size_t length = std::strlen(text);
    // The handle is sized to the text without its terminator, so it holds no null byte.
    if (int32_t err = BridgeSetHandleSize(handle, static_cast<int64_t>(length))) return err;
    std::memcpy(*handle, text, length);
    return 0;
}

void ZeroFill(void* address, int64_t count)
{
    if (count > 0) std::memset(address, 0, static_cast<size_t>(count));
}

// The mask drops the sign bit. An all-ones exponent with a zero fraction is an infinity; any
// nonzero fraction makes the value larger, and that is a NaN.
int32_t TestInfinity32(const float* value) { return (BitsOf<uint32_t>(value) & 0x7FFFFFFFu) == 0x7F800000u; }

int32_t TestNotANumber32(const float* value) { return (BitsOf<uint32_t>(value) & 0x7FFFFFFFu) > 0x7F800000u; }

int32_t TestInfinity64(const double* value) { return (UpperWord(value) & 0x7FFFFFFFu) == 0x7FF00000u; }

int32_t TestNotANumber64(const double* value) { return (UpperWord(value) & 0x7FFFFFFFu) > 0x7FF00000u; }

void MakeNotANumber32(float* value)
{
    const uint32_t bits = 0x7FC00000u;
    std::memcpy(value, &bits, sizeof bits);
}

void MakeNotANumber64(double* value)
{
    const uint64_t bits = 0x7FF8000000000000u;
    std::memcpy(value, &bits, sizeof bits);
}

// Source {a, b, c, d} becomes {b, a, d, c}. Copying into s first means the writes cannot change
// inputs that are still unread.
void Quad16ToQuad32(const int16_t* source, int32_t* destination)
{
    const int16_t s[4] = {source[0], source[1], source[2], source[3]};
    destination[0] = s[1];
    destination[1] = s[0];
    destination[2] = s[3];
    destination[3] = s[2];
}

void Quad32ToQuad16(const int32_t* source, int16_t* destination)
{
    // i ^ 1 swaps neighbours the same way as Quad16ToQuad32: index 0 takes 1, 1 takes 0, 2 takes
    // 3, and 3 takes 2.
    const int32_t s[4] = {source[0], source[1], source[2], source[3]};
    for (int i = 0; i < 4; ++i) {
        // Keeps the low 16 bits; the unsigned round trip makes the narrowing defined.
        int32_t from = s[i ^ 1];
        // For example, 70000 (0x11170) keeps 0x1170, which is 4464.
        destination[i] = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(from) & 0xFFFFu));
    }
}
