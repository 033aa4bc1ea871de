// Reading a whole delimited text file into columns of numbers, before anything is made in the
// host: the reader needs only the file, so a bad file is refused with nothing to undo.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "support/file_access.h"

// What a file held: column names from its header (empty without one) and the columns' numbers.
// For a ragged file, the line that broke the shape and its number of cells.
struct DelimitedTable {
    std::vector<std::string> names;
    std::vector<std::vector<double>> columns;
    int64_t rows = 0;
    int64_t numberCells = 0;  // data cells that hold a number, "nan" and "inf" included
    int64_t raggedLine = 0;
    size_t raggedCells = 0;
};

// Reads every line of the open file into the table. The first line that is not blank fixes the
// delimiter and, when none of its cells is a number, gives the column names. Lines may be
// DELIM_MAX_LINE_BYTES long, terminator not counted. Returns 0; DELIM_ERR_NOT_TEXT,
// DELIM_ERR_RAGGED (raggedLine and raggedCells set), DELIM_ERR_LINE_TOO_LONG,
// DELIM_ERR_TOO_MANY_COLUMNS, DELIM_ERR_NO_DATA when no row follows the header,
// DELIM_ERR_NO_NUMBERS when no data cell holds a number; or the file's read error.
int32_t ReadDelimitedTable(FileRef file, DelimitedTable* table);
