// Reading delimited text: the delimiter of a file, the cells of a line and the number in a cell.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

// The character between cells; DELIM_WHITESPACE stands for any run of spaces and tabs.
enum : char { DELIM_COMMA = ',', DELIM_TAB = '\t', DELIM_WHITESPACE = ' ' };

// The delimiter of a file, judged from its first line: a comma when it holds one, else a tab,
// else white space.
char DetectDelimiter(std::string_view line);

// Splits a line into cells, which keep no leading or trailing spaces. With a comma or a tab each
// delimiter ends a cell, so "1,,3" has an empty middle cell; with white space, runs of spaces and
// tabs separate cells and none are empty.
void SplitCells(std::string_view line, char delimiter, std::vector<std::string_view>* cells);

// Reads the number a cell holds into *value, exactly (nearest double, "nan" and "inf" included),
// and returns true; when the cell as a whole is not a number, an empty cell included, *value is
// NaN and the result false. Cells are as SplitCells gives them, so a space around the number
// makes it no number.
bool ReadCellNumber(std::string_view cell, double* value);

// True when the cell as a whole is a number, as ReadCellNumber reads it.
bool IsNumberCell(std::string_view cell);

// True when the line of cells is blank: no cell holds anything.
bool IsBlankLine(const std::vector<std::string_view>& cells);

// True when the first line of a file is a header of column names: none of its cells is a number.
bool IsHeaderLine(const std::vector<std::string_view>& cells);

// True when the line holds a byte no text file holds: a control character other than tab.
bool HoldsBinaryBytes(std::string_view line);
