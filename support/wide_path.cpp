// UTF-8 to UTF-16 path conversion through ICU, with U+FFFD for every ill-formed subsequence.
#include "support/wide_path.h"

#include <unicode/ustring.h>

#include <cstring>

#include "bridge/error_codes.h"

static_assert(sizeof(UChar) == sizeof(char16_t), "ICU code units are UTF-16");

int32_t Utf8PathToWide(const char* text, int32_t outputBytes, char16_t* output)
{
    int32_t capacity = outputBytes > 0 ? outputBytes / 2 : 0;
    size_t length = text ? std::strlen(text) : 0;
    if (text && output && length < INT32_MAX) {
        UErrorCode status = U_ZERO_ERROR;
        int32_t unitCount = 0;
        u_strFromUTF8WithSub(output, capacity, &unitCount, text, static_cast<int32_t>(length + 1), 0xFFFD,
                             nullptr, &status);
        // The source's own zero is converted too, so an exact fit is terminated already.
        if (U_SUCCESS(status)) return 0;
    }
    if (output && capacity >= 1) output[0] = 0;
    return ERR_PATH_NOT_UTF16;
}
