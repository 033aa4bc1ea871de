// UTF-8 to UTF-16 path conversion: valid and ill-formed byte sequences, and what fits.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bridge/error_codes.h"
#include "bridge/path_limits.h"
#include "support/wide_path.h"

namespace {

std::u16string Convert(const std::string& text, int32_t* result)
{
    std::vector<char16_t> output(64, u'#');
    *result = Utf8PathToWide(text.c_str(), 128, output.data());
    return std::u16string(output.data());
}

std::string Hex(const std::u16string& units)
{
    std::string text;
    char unit[8];
    for (char16_t c : units) {
        std::snprintf(unit, sizeof unit, " %04X", static_cast<unsigned>(c));
        text += unit;
    }
    return text;
}

// Every ill-formed subsequence (the longest start of a valid sequence, or a single byte) becomes one U+FFFD.
TEST(Utf8PathToWide, ByteSequences)
{
    struct Case {
        const char* what;
        std::string bytes;
        std::u16string units;
    } cases[] = {
        {"ASCII", "C:/data", u"C:/data"},
        {"two bytes", "\xC3\xA9", u"\u00E9"},
        {"three bytes", "\xE2\x82\xAC", u"\u20AC"},
        {"last of the basic plane", "\xEF\xBF\xBF", u"\uFFFF"},
        {"four bytes: a surrogate pair", "\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
        {"last code point", "\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},
        {"stray continuation byte", "a\x80z", u"a\uFFFDz"},
        {"byte never used", "a\xFFz", u"a\uFFFDz"},
        {"overlong two-byte zero", "\xC0\x80", u"\uFFFD\uFFFD"},
        {"overlong three-byte slash", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"truncated three-byte sequence", "\xE2\x82z", u"\uFFFDz"},
        {"truncated at the end", "ab\xF0\x9F\x98", u"ab\uFFFD"},
    };
    for (const Case& c : cases) {
        int32_t result = -1;
        std::u16string units = Convert(c.bytes, &result);
        EXPECT_EQ(result, 0) << c.what;
        EXPECT_EQ(units, c.units) << c.what << ":" << Hex(units);
    }
}

// The terminating zero must fit too; the output size in bytes is halved, rounding down. A failure
// leaves a zero first unit when there is room for one and touches nothing otherwise.
TEST(Utf8PathToWide, OutputThatDoesNotFit)
{
    struct Case {
        std::string bytes;
        int32_t outputBytes;
        int32_t result;
        std::u16string output;  // the output's text afterwards (it held "#######")
    } cases[] = {
        {"abc", 8, 0, u"abc"},
        {"abc", 7, ERR_PATH_NOT_UTF16, u""},
        {"abc", 6, ERR_PATH_NOT_UTF16, u""},
        {"\xF0\x9F\x98\x80", 6, 0, u"\xD83D\xDE00"},
        {"\xF0\x9F\x98\x80", 5, ERR_PATH_NOT_UTF16, u""},
        {"", 2, 0, u""},
        {"", 1, ERR_PATH_NOT_UTF16, u"#######"},
        {"", 0, ERR_PATH_NOT_UTF16, u"#######"},
    };
    for (const Case& c : cases) {
        std::u16string output = u"#######";
        EXPECT_EQ(Utf8PathToWide(c.bytes.c_str(), c.outputBytes, output.data()), c.result)
            << Hex(c.output) << " in " << c.outputBytes;
        EXPECT_EQ(std::u16string(output.c_str()), c.output) << c.outputBytes << " bytes";
    }
}

TEST(Utf8PathToWide, PathBufferHoldsTwoThousandBytes)
{
    std::vector<char16_t> wide(WIDE_PATH_BUFFER_BYTES / 2);
    EXPECT_EQ(Utf8PathToWide(std::string(2000, 'p').c_str(), WIDE_PATH_BUFFER_BYTES, wide.data()), 0);
    EXPECT_EQ(wide[2000], 0);
    EXPECT_EQ(Utf8PathToWide(std::string(2001, 'p').c_str(), WIDE_PATH_BUFFER_BYTES, wide.data()),
              ERR_PATH_NOT_UTF16);
    EXPECT_EQ(wide[0], 0);
}

}  // namespace
