// LoadDelimited: find the file, read every line into columns, then make and fill one wave per
// column and publish what was loaded. A load completes or leaves the data folder as it was:
// the whole file is read and the output variables' names are checked before the first wave is
// made; waves made before a later failure are removed; waves the load overwrites are changed
// last, and the output variables only once every wave stands.
#include "examples/delimload/load_delimited.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/bridge_utilities.h"
#include "bridge/entry_guard.h"
#include "bridge/error_codes.h"
#include "bridge/host_services.h"
#include "examples/delimload/delimited_table.h"
#include "examples/delimload/delimload_errors.h"
#include "examples/delimload/regular_file.h"
#include "numconv/conversion_dispatch.h"
#include "numconv/numeric_types.h"
#include "support/file_access.h"
#include "support/file_dialogs.h"
#include "support/loader_outputs.h"
#include "support/object_names.h"
#include "support/path_utilities.h"
#include "waves/data_folders.h"
#include "waves/wave_services.h"

namespace {

constexpr const char* TEMPLATE = "LoadDelimited /P=string:pathName /O /D /Q string:fileName";
constexpr const char* NUMERIC_OUTPUTS = "V_flag";
constexpr const char* STRING_OUTPUTS = "S_path;S_fileName;S_waveNames";
constexpr const char* DIALOG_PROMPT = "Load Delimited Text";
constexpr int32_t PATH_BUFFER_BYTES = 2001;
constexpr int32_t NAME_BUFFER_BYTES = 256;

// The output variables and the kind of object each is; a wave never takes one of these names.
struct OutputVariable {
    const char* name;
    int32_t kind;
};
constexpr OutputVariable OUTPUT_VARIABLES[] = {
    {"S_path", OBJECT_KIND_STRING_VARIABLE},
    {"S_fileName", OBJECT_KIND_STRING_VARIABLE},
    {"S_waveNames", OBJECT_KIND_STRING_VARIABLE},
    {"V_flag", OBJECT_KIND_NUMERIC_VARIABLE},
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

// Reads the whole file into the table; a ragged row is named in a notice. Returns 0,
// DelimLoad's code or a file code.
int32_t ReadFile(const char* path, bool quiet, DelimitedTable* table)
{
    OpenFile open;
    if (int32_t err = OpenRegularFile(path, &open.file)) return err;
    const int32_t err = ReadDelimitedTable(open.file, table);
    const int32_t closed = ZEKFileClose(open.file);
    open.file = nullptr;
    if (err == DELIM_ERR_RAGGED)
        Tell(quiet, "Line " + std::to_string(table->raggedLine) + " has " +
                        std::to_string(table->raggedCells) + " columns where the first row has " +
                        std::to_string(table->columns.size()) + ".\r");
    return err != 0 ? err : closed;
}

// True when the name is one of the output variables', compared without case as the host does.
bool IsOutputName(const char* name)
{
    for (const OutputVariable& output : OUTPUT_VARIABLES)
        if (CompareTextNoCase(output.name, name) == 0) return true;
    return false;
}

// Refuses the load before anything is made when an object other than a variable of the right
// kind holds an output variable's name: setting that variable would fail after the waves were
// made. Returns 0 or DELIM_ERR_OUTPUT_IN_THE_WAY.
int32_t CheckOutputNames(bool quiet)
{
    for (const OutputVariable& output : OUTPUT_VARIABLES) {
        int32_t kind = 0;
        if (LookUpFolderObject(nullptr, output.name, &kind, nullptr) != 0 || kind == output.kind) continue;
        Tell(quiet, std::string("LoadDelimited sets the variable ") + output.name +
                        ", but another kind of object in the current data folder has that name.\r");
        return DELIM_ERR_OUTPUT_IN_THE_WAY;
    }
    return 0;
}

// A column's wave: the name chosen for it and whether it overwrites a wave that was there.
struct ColumnWave {
    std::string name;
    bool overwrites = false;
};

bool NameTaken(const std::vector<ColumnWave>& chosen, const char* name)
{
    for (const ColumnWave& c : chosen)
        if (CompareTextNoCase(c.name.c_str(), name) == 0) return true;
    return false;
}

// Chooses the name of one column's wave: its header name made legal, or "wave" and a number.
// The name is never an output variable's, and with /O never one an earlier column took.
// Returns 0 or the naming's code.
int32_t NameColumnWave(const DelimitedTable& table, size_t column, int32_t loaderFlags,
                       int32_t* suffixCounter, const std::vector<ColumnWave>& earlier, ColumnWave* wave)
{
    const bool quiet = (loaderFlags & LOADFLAG_SILENT) != 0;
    const bool fromHeader = column < table.names.size() && !table.names[column].empty();
    std::string requested = fromHeader ? table.names[column].substr(0, NAME_BUFFER_BYTES - 1) : "wave";
    int32_t isBaseName = fromHeader ? 0 : 1;
    int32_t mayOverwrite = (loaderFlags & LOADFLAG_REPLACE) != 0 ? 1 : 0;
    std::string outputName;  // the output variable's name the column asked for, if it did
    char name[NAME_BUFFER_BYTES];
    int32_t overwrite = 0;
    for (;;) {
        int32_t changed = 0;
        const int32_t report = quiet || !outputName.empty() ? 0 : 1;
        if (int32_t err =
                CreateValidDataObjectName(nullptr, requested.c_str(), name, suffixCounter, OBJECT_KIND_WAVE,
                                          0, mayOverwrite, isBaseName, report, &changed, &overwrite))
            return err;
        if (IsOutputName(name)) {
            // The load's own variable takes this name; the wave gets it with a number after it.
            outputName = name;
            requested = name;
            isBaseName = 1;
            mayOverwrite = 0;
            continue;
        }
        if (overwrite == 0 || !NameTaken(earlier, name)) break;
        mayOverwrite = 0;  // replacing never lets two columns of one file share a wave
    }
    if (!outputName.empty())
        Tell(quiet, "Wave '" + outputName + "' changed to '" + name + "' because of a conflict.\r");
    wave->name = name;
    wave->overwrites = overwrite != 0;
    return 0;
}

// Makes and fills the wave of one column under its chosen name, overwriting the old wave when
// the name was chosen for that. Returns 0 or a code; wave->name follows MakeLoaderWave's one
// retry under another name when the host refuses the chosen one.
int32_t MakeColumnWave(const DelimitedTable& table, size_t column, int32_t loaderFlags, ColumnWave* wave)
{
    const int32_t flags = wave->overwrites ? loaderFlags | LOADFLAG_REPLACE : loaderFlags & ~LOADFLAG_REPLACE;
    char name[NAME_BUFFER_BYTES];
    std::memcpy(name, wave->name.c_str(), wave->name.size() + 1);
    WaveHandle handle = nullptr;
    if (int32_t err = MakeLoaderWave(static_cast<int32_t>(column), name, table.rows, flags, &handle))
        return err;
    wave->name = name;
    const int32_t type = (flags & LOADFLAG_FLOAT64) ? TYPE_FLOAT64 : TYPE_FLOAT32;
    ConvertNumbers(table.columns[column].data(), GetWaveDataStart(handle), table.rows, TYPE_FLOAT64, type);
    return 0;
}

// Removes the waves this load made new; a wave it overwrites was there before and stays.
void RemoveNewWaves(const std::vector<ColumnWave>& waves)
{
    std::string command = "KillWaves/Z ";
    size_t listed = 0;
    for (const ColumnWave& wave : waves) {
        if (wave.overwrites) continue;
        command += (listed++ > 0 ? "," : "") + wave.name;
    }
    if (listed > 0) ZEKSilentCommand(command.c_str());
}

// Names and makes the wave of every column. A wave that /O overwrites is only named in the first
// pass and made after every new wave stands, so that a failure in between leaves it as it was.
// On any failure, an exception included, the new waves are removed again. Returns 0 or the first
// code; waves then lists every column's wave.
int32_t MakeWaves(const DelimitedTable& table, int32_t loaderFlags, std::vector<ColumnWave>* waves)
{
    waves->reserve(table.columns.size());  // so that recording a made wave cannot fail halfway
    int32_t suffixCounter = 0;
    try {
        for (size_t column = 0; column < table.columns.size(); ++column) {
            ColumnWave wave;
            int32_t err = NameColumnWave(table, column, loaderFlags, &suffixCounter, *waves, &wave);
            if (err == 0 && !wave.overwrites) err = MakeColumnWave(table, column, loaderFlags, &wave);
            if (err != 0) {
                RemoveNewWaves(*waves);
                return err;
            }
            waves->push_back(std::move(wave));
        }
        for (size_t column = 0; column < table.columns.size(); ++column) {
            if (!(*waves)[column].overwrites) continue;
            if (int32_t err = MakeColumnWave(table, column, loaderFlags, &(*waves)[column])) {
                RemoveNewWaves(*waves);
                return err;
            }
        }
    } catch (...) {
        RemoveNewWaves(*waves);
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
    const bool quiet = (loaderFlags & LOADFLAG_SILENT) != 0;
    DelimitedTable table;
    if (int32_t err = ReadFile(path, quiet, &table)) return err;
    if (int32_t err = CheckOutputNames(quiet)) return err;
    std::vector<ColumnWave> waves;
    if (int32_t err = MakeWaves(table, loaderFlags, &waves)) return err;
    std::string waveNames;
    for (const ColumnWave& wave : waves) waveNames += wave.name + ";";
    // The outputs' names were checked above, so only a host out of memory fails here; the new
    // waves then go again, so that a failed load leaves no wave behind.
    const int32_t err =
        PublishLoaderResults(1, path, static_cast<int32_t>(table.columns.size()), waveNames.c_str());
    if (err != 0) RemoveNewWaves(waves);
    return err;
}

}  // namespace

extern "C" int32_t RunLoadDelimited(LoadDelimitedParamBlock* block)
{
    return GuardHostEntry(DELIM_ERR_INTERNAL, [&] { return LoadDelimited(*block); });
}

int32_t RegisterLoadDelimited()
{
    // The host's result carries the code in its low 32 bits.
    return static_cast<int32_t>(RegisterOperation(TEMPLATE, NUMERIC_OUTPUTS, STRING_OUTPUTS,
                                                  sizeof(LoadDelimitedParamBlock),
                                                  reinterpret_cast<const void*>(&RunLoadDelimited), 0));
}
