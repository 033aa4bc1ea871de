// Text from files, folders and command lines made safe to print: no control character reaches the
// terminal raw, where it could move the cursor, change colours or break a one-line message.
#pragma once
#include <string>

// `text` with every control character (C0, DEL, and C1 as UTF-8) spelled as a visible escape:
// "\n", "\r", "\t", or "\xNN" / "\u0085". Everything else, UTF-8 included, is left as it is.
std::string TerminalText(const std::string& text);
