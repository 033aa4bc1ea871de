// The small text records of a result set (its manifest and the commit journal): lines of a key, one
// space and a value, each line ending in a newline. Values keep every byte but the ones that would
// break a line: control bytes, DEL and '%' are written as %XX, so file names of any bytes survive.
#pragma once
#include <string>
#include <vector>

struct RecordLine {
    std::string key;  // lower-case letters and '-', never empty
    std::string value;
};

// The value with control bytes, DEL and '%' written as %XX (two upper-case hex digits).
std::string EscapeRecordValue(const std::string& value);

// Undo EscapeRecordValue. Return false if `text` holds a byte that must have been escaped or a '%'
// without two hex digits after it.
bool UnescapeRecordValue(const std::string& text, std::string* value);

// The lines, each "key value\n" with the value escaped.
std::string FormatRecordLines(const std::vector<RecordLine>& lines);

// Read lines written by FormatRecordLines. Return false, with *lines emptied, if any line is malformed
// or the text does not end with a newline.
bool ParseRecordLines(const std::string& text, std::vector<RecordLine>* lines);

// True when `name` can only name a file inside its folder: not empty, not "." or "..", and without
// '/' or NUL. Names read back from a record must pass this before anything is done with them.
bool IsPlainFileName(const std::string& name);
