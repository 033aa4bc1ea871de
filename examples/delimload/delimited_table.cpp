// The whole file into columns, one line at a time through the toolkit's line reader.
#include "examples/delimload/delimited_table.h"

#include <string_view>

#include "bridge/error_codes.h"
#include "examples/delimload/delimited_text.h"
#include "examples/delimload/delimload_errors.h"
#include "support/line_reader.h"

namespace {

constexpr std::string_view UTF8_BYTE_ORDER_MARK = "\xEF\xBB\xBF";

// The line buffer holds the longest line the loader takes, one byte more and the terminating
// zero: a line of DELIM_MAX_LINE_BYTES then ends inside the buffer, and one byte longer shows
// itself by its length instead of by the reader's "does not fit".
constexpr uint32_t LINE_BUFFER_BYTES = DELIM_MAX_LINE_BYTES + 2;

// Takes one line into the table. Returns 0 or DelimLoad's code.
int32_t TakeLine(std::string_view line, int64_t lineNumber, char* delimiter,
                 std::vector<std::string_view>* cells, DelimitedTable* table)
{
    if (HoldsBinaryBytes(line)) return DELIM_ERR_NOT_TEXT;
    if (*delimiter == 0) {
        if (line.substr(0, UTF8_BYTE_ORDER_MARK.size()) == UTF8_BYTE_ORDER_MARK)
            line.remove_prefix(UTF8_BYTE_ORDER_MARK.size());
        if (line.find_first_not_of(" \t") == std::string_view::npos) return 0;
        *delimiter = DetectDelimiter(line);
    }
    SplitCells(line, *delimiter, cells);
    if (IsBlankLine(*cells)) return 0;
    if (table->columns.empty()) {
        if (cells->size() > DELIM_MAX_COLUMNS) return DELIM_ERR_TOO_MANY_COLUMNS;
        table->columns.resize(cells->size());
        if (IsHeaderLine(*cells)) {
            for (std::string_view cell : *cells) table->names.emplace_back(cell);
            return 0;
        }
    }
    if (cells->size() != table->columns.size()) {
        table->raggedLine = lineNumber;
        table->raggedCells = cells->size();
        return DELIM_ERR_RAGGED;
    }
    for (size_t i = 0; i < cells->size(); ++i) {
        double value = 0.0;
        if (ReadCellNumber((*cells)[i], &value)) ++table->numberCells;
        table->columns[i].push_back(value);
    }
    ++table->rows;
    return 0;
}

}  // namespace

int32_t ReadDelimitedTable(FileRef file, DelimitedTable* table)
{
    std::vector<char> buffer(LINE_BUFFER_BYTES);
    std::vector<std::string_view> cells;
    char delimiter = 0;
    for (int64_t lineNumber = 1;; ++lineNumber) {
        uint32_t length = 0;
        const int32_t err = ZEKFileReadLine(file, buffer.data(), LINE_BUFFER_BYTES, &length);
        if (err == ERR_FILE_END) break;
        if (err == ERR_LINE_TOO_LONG || (err == 0 && length > DELIM_MAX_LINE_BYTES))
            return DELIM_ERR_LINE_TOO_LONG;
        if (err != 0) return err;
        if (int32_t bad =
                TakeLine(std::string_view(buffer.data(), length), lineNumber, &delimiter, &cells, table))
            return bad;
    }
    if (table->rows == 0) return DELIM_ERR_NO_DATA;
    return table->numberCells > 0 ? 0 : DELIM_ERR_NO_NUMBERS;
}
