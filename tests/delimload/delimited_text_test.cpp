// The binary-byte check reads eight bytes at a time; each case puts the byte somewhere else in
// the words and the tail.
#include <gtest/gtest.h>

#include <string>

#include "examples/delimload/delimited_text.h"

namespace {

TEST(DelimitedText, EveryControlByteButTabIsFoundWhereverItStands)
{
    const std::string text = "1.5,2.25\t-3e7,µ,4\t5 6,7.125,8";  // 30 bytes: three words and a tail
    EXPECT_FALSE(HoldsBinaryBytes(text));
    EXPECT_FALSE(HoldsBinaryBytes(std::string(16, '\xFF')));  // bytes from 0x80 are UTF-8's
    for (char bad : {'\0', '\x01', '\x1F', '\x7F', '\r'}) {
        for (size_t at = 0; at < text.size(); ++at) {
            std::string line = text;
            line[at] = bad;
            EXPECT_TRUE(HoldsBinaryBytes(line)) << "byte " << int(bad) << " at " << at;
        }
    }
}

}  // namespace
