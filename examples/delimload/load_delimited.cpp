// LoadDelimited: find the file, read every line into columns, then make and fill one wave per
// column and publish what was loaded. The whole file is read before the first wave is made, so a
// bad file leaves the host untouched; waves made before a later failure are removed.
#include "examples/delimload/load_delimited.h"

#include <string>
#include <string_view>
#include <vector>

#include "bridge/bridge_utilities.h"
#include "bridge/entry_guard.h"
#include "bridge/error_codes.h"
#include "bridge/host_services.h"
#include "examples/delimload/delimited_text.h"
#include "examples/delimload/delimload_errors.h"
#include "numconv/conversion_dispatch.h"
#include "numconv/numeric_types.h"
#include "support/file_access.h"
#include "support/file_dialogs.h"
#include "support/line_reader.h"
#include "support/loader_outputs.h"
#include "support/object_names.h"
#include "support/path_utilities.h"
#include "waves/wave_services.h"

namespace {

constexpr const char* TEMPLATE = "LoadDelimited /P=string:pathName /O /D /Q string:fileName";
constexpr const char* NUMERIC_OUTPUTS = "V_flag";
constexpr const char* STRING_OUTPUTS = "S_path;S_fileName;S_waveNames";
constexpr const char* DIALOG_PROMPT = "Load Delimited Text";
constexpr int32_t PATH_BUFFER_BYTES = 2001;
constexpr int32_t NAME_BUFFER_BYTES = 256;
constexpr int32_t ERR_END_OF_FILE = 610;
constexpr std::string_view UTF8_BYTE_ORDER_MARK = "\xEF\xBB\xBF";

// What a file held: column names from its header (empty without one) and the columns' numbers.
struct DelimitedTable {
    std::vector<std::string> names;
    std::vector<std::vector<double>> columns;
    int64_t rows = 0;
};

// The text of a handle the host passed, at most maximum bytes. Returns 0 or the conversion's code.
int32_t TextOfHandle(Handle handle, char* buffer, int32_t maximum)
{
    buffer[0] = 0;
    return handle ? HandleToCString(handle, buffer, maximum) : 0;
}

// Finds the file to load into path (2001 bytes): the given name resolved against the symbolic
// path, or the user's choice, made in the symbolic path's folder when there is one. Returns 0,
// FILE_DIALOG_CANCELLED, or a code.
int32_t FindFile(const LoadDelimitedParamBlock& p, char* path)
{
    char symbolicPath[NAME_BUFFER_BYTES];
    char fileName[PATH_BUFFER_BYTES];
    int32_t err = TextOfHandle(p.PGiven ? p.pathName : nullptr, symbolicPath, NAME_BUFFER_BYTES - 1);
    if (err == 0) err = TextOfHandle(p.fileNameGiven ? p.fileName : nullptr, fileName, PATH_BUFFER_BYTES - 1);
    if (err != 0) return err;
    if (fileName[0] != 0) return ZEKResolveFilePath(symbolicPath, fileName, path);
    // The dialog opens in the symbolic path's folder when one is given.
    char initialFolder[PATH_BUFFER_BYTES] = "";
    if (symbolicPath[0] != 0) {
        if (auto pathErr = static_cast<int32_t>(GetPathInfo2(symbolicPath, initialFolder))) return pathErr;
    }
    path[0] = 0;
    return ZEKOpenFileDialog(DIALOG_PROMPT, "", nullptr, initialFolder, path);
}

// Posts a notice unless the load is quiet.
void Tell(bool quiet, const std::string& text)
{
    if (!quiet) PostNotice(text.c_str());
}

// Takes one line into the table: the first line that is not blank fixes the delimiter and, when
// no cell of it is a number, gives the column names. Returns 0 or DelimLoad's code.
int32_t TakeLine(std::string_view line, int64_t lineNumber, bool quiet, char* delimiter,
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
        Tell(quiet, "Line " + std::to_string(lineNumber) + " has " + std::to_string(cells->size()) +
                        " columns where the first row has " + std::to_string(table->columns.size()) + ".\r");
        return DELIM_ERR_RAGGED;
    }
    for (size_t i = 0; i < cells->size(); ++i) table->columns[i].push_back(CellValue((*cells)[i]));
    ++table->rows;
    return 0;
}

// Reads every line of the file into the table. Returns 0, DelimLoad's code or a file code.
int32_t ReadTable(FileRef file, bool quiet, DelimitedTable* table)
{
    std::vector<char> buffer(DELIM_MAX_LINE_BYTES + 1);
    std::vector<std::string_view> cells;
    char delimiter = 0;
    for (int64_t lineNumber = 1;; ++lineNumber) {
        uint32_t length = 0;
        const int32_t err =
            ZEKFileReadLine(file, buffer.data(), static_cast<uint32_t>(buffer.size()), &length);
        if (err == ERR_END_OF_FILE) break;
        if (err == ERR_LINE_TOO_LONG) return DELIM_ERR_LINE_TOO_LONG;
        if (err != 0) return err;
        if (int32_t bad = TakeLine(std::string_view(buffer.data(), length), lineNumber, quiet, &delimiter,
                                   &cells, table))
            return bad;
    }
    return table->rows > 0 ? 0 : DELIM_ERR_NO_DATA;
}

// Closes the file however reading ends, an exception included.
struct OpenFile {
    FileRef file = nullptr;
    OpenFile() = default;
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile()
    {
        if (file) ZEKFileClose(file);
    }
};

int32_t ReadFile(const char* path, bool quiet, DelimitedTable* table)
{
    OpenFile open;
    if (int32_t err = ZEKFileOpen(path, 0, &open.file)) return err;
    const int32_t err = ReadTable(open.file, quiet, table);
    const int32_t closed = ZEKFileClose(open.file);
    open.file = nullptr;
    return err != 0 ? err : closed;
}

// Removes the waves this load made; used when a later column fails.
void RemoveWaves(const std::vector<std::string>& made)
{
    if (made.empty()) return;
    std::string command = "KillWaves/Z ";
    for (size_t i = 0; i < made.size(); ++i) command += (i ? "," : "") + made[i];
    ZEKSilentCommand(command.c_str());
}

bool NameTaken(const std::vector<std::string>& made, const char* name)
{
    for (const std::string& m : made)
        if (CompareTextNoCase(m.c_str(), name) == 0) return true;
    return false;
}

// Makes and fills the wave of one column; its name goes into made. Returns 0 or a code.
int32_t MakeColumnWave(const DelimitedTable& table, int32_t column, int32_t loaderFlags,
                       int32_t* suffixCounter, std::vector<std::string>* made)
{
    const bool fromHeader = static_cast<size_t>(column) < table.names.size() && !table.names[column].empty();
    // Replacing never lets two columns of one file share a wave.
    int32_t flags = loaderFlags;
    char name[NAME_BUFFER_BYTES];
    int32_t changed = 0;
    int32_t overwrite = 0;
    for (;;) {
        const int32_t mayOverwrite = (flags & LOADFLAG_REPLACE) != 0 ? 1 : 0;
        const std::string requested =
            fromHeader ? table.names[column].substr(0, NAME_BUFFER_BYTES - 1) : "wave";
        if (int32_t err = CreateValidDataObjectName(
                nullptr, requested.c_str(), name, suffixCounter, OBJECT_KIND_WAVE, 0, mayOverwrite,
                fromHeader ? 0 : 1, (loaderFlags & LOADFLAG_SILENT) ? 0 : 1, &changed, &overwrite))
            return err;
        if (!mayOverwrite || !NameTaken(*made, name)) break;
        flags &= ~LOADFLAG_REPLACE;
    }
    WaveHandle wave = nullptr;
    const int64_t rows = table.rows;
    if (int32_t err = MakeLoaderWave(column, name, rows, flags, &wave)) return err;
    made->emplace_back(name);
    const int32_t type = (flags & LOADFLAG_FLOAT64) ? TYPE_FLOAT64 : TYPE_FLOAT32;
    ConvertNumbers(table.columns[static_cast<size_t>(column)].data(), GetWaveDataStart(wave), rows,
                   TYPE_FLOAT64, type);
    return 0;
}

// Makes the waves of every column; on any failure, an exception included, the waves already
// made are removed again. Returns 0 or the first code.
int32_t MakeWaves(const DelimitedTable& table, int32_t loaderFlags, std::string* waveNames)
{
    std::vector<std::string> made;
    made.reserve(table.columns.size());  // so that recording a made wave cannot fail halfway
    int32_t suffixCounter = 0;
    try {
        for (size_t column = 0; column < table.columns.size(); ++column) {
            if (int32_t err =
                    MakeColumnWave(table, static_cast<int32_t>(column), loaderFlags, &suffixCounter, &made)) {
                RemoveWaves(made);
                return err;
            }
        }
        for (const std::string& name : made) *waveNames += name + ";";
    } catch (...) {
        RemoveWaves(made);
        throw;
    }
    return 0;
}

int32_t LoadDelimited(const LoadDelimitedParamBlock& p)
{
    const int32_t loaderFlags = (p.OGiven ? LOADFLAG_REPLACE : 0) | (p.DGiven ? LOADFLAG_FLOAT64 : 0) |
                                (p.QGiven ? LOADFLAG_SILENT : 0);
    char path[PATH_BUFFER_BYTES];
    const int32_t found = FindFile(p, path);
    if (found == FILE_DIALOG_CANCELLED) return PublishLoaderResults(1, "", 0, "");
    if (found != 0) return found;
    DelimitedTable table;
    if (int32_t err = ReadFile(path, (loaderFlags & LOADFLAG_SILENT) != 0, &table)) return err;
    std::string waveNames;
    if (int32_t err = MakeWaves(table, loaderFlags, &waveNames)) return err;
    return PublishLoaderResults(1, path, static_cast<int32_t>(table.columns.size()), waveNames.c_str());
}

}  // namespace

extern "C" int32_t RunLoadDelimited(LoadDelimitedParamBlock* block)
{
    return GuardHostEntry(DELIM_ERR_INTERNAL, [&] { return LoadDelimited(*block); });
}

int32_t RegisterLoadDelimited()
{
    return RegisterOperation(TEMPLATE, NUMERIC_OUTPUTS, STRING_OUTPUTS, sizeof(LoadDelimitedParamBlock),
                             reinterpret_cast<const void*>(&RunLoadDelimited), 0);
}
