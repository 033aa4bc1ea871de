// Fuzz target: DelimLoad's reader, from the line reader through the cells to the table, on any
// bytes as a file. A table it accepts must be one the loader can make waves of.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "bridge/host_exports.h"
#include "examples/delimload/delimited_table.h"
#include "examples/delimload/delimload_errors.h"
#include "fuzz_file.h"
#include "support/path_utilities.h"
#include "support/wide_path.h"

// The file services share a unit with opening, creating and path tests, which reach the host and
// ICU; reading lines never does, so those are stand-ins that stop the run should they be reached.
extern "C" int32_t QVGetLastError(void) noexcept { std::abort(); }
int32_t ZEKPathToNative(char* /*path*/) { std::abort(); }
int32_t Utf8PathToWide(const char* /*text*/, int32_t /*outputBytes*/, char16_t* /*output*/) { std::abort(); }

namespace {

// The codes the reader may give: its own and the line reader's read error.
bool IsReaderCode(int32_t code)
{
    switch (code) {
        case 0:
        case DELIM_ERR_NOT_TEXT:
        case DELIM_ERR_RAGGED:
        case DELIM_ERR_LINE_TOO_LONG:
        case DELIM_ERR_NO_DATA:
        case DELIM_ERR_TOO_MANY_COLUMNS:
        case DELIM_ERR_NO_NUMBERS:
        case 603: return true;
        default: return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = FuzzFile(data, size);
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) std::abort();
    DelimitedTable table;
    const int32_t code = ReadDelimitedTable(file, &table);
    std::fclose(file);
    if (!IsReaderCode(code)) std::abort();
    if (code == DELIM_ERR_RAGGED && (table.raggedLine < 1 || table.raggedCells == table.columns.size()))
        std::abort();
    if (code != 0) return 0;
    // An accepted table: rows, at most the column limit, every column one number a row, names
    // for every column or none, and at least one cell that held a number.
    if (table.rows < 1 || table.columns.empty() || table.columns.size() > DELIM_MAX_COLUMNS) std::abort();
    if (!table.names.empty() && table.names.size() != table.columns.size()) std::abort();
    if (table.numberCells < 1 || table.numberCells > table.rows * static_cast<int64_t>(table.columns.size()))
        std::abort();
    int64_t numbers = 0;
    for (const std::vector<double>& column : table.columns) {
        if (static_cast<int64_t>(column.size()) != table.rows) std::abort();
        for (double value : column) numbers += std::isnan(value) ? 0 : 1;
    }
    if (numbers > table.numberCells) std::abort();  // a NaN may be written, never made up
    return 0;
}
