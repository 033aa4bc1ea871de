// The loader's output variables and its wave maker.
#include "support/loader_outputs.h"

#include <cstdio>
#include <cstring>

#include "bridge/error_codes.h"
#include "bridge/host_catalogue.h"
#include "bridge/path_limits.h"
#include "bridge/variable_services.h"
#include "numconv/numeric_types.h"
#include "support/file_access.h"
#include "support/object_names.h"
#include "support/path_utilities.h"
#include "waves/wave_services.h"

namespace {

enum : int32_t {
    NOTICE_BUFFER_BYTES = 383,      // longer notices are cut to 382 characters
    RETRY_NAME_BUFFER_BYTES = 257,  // "X_" and a full name, before it is cut to 255
    MAKE_RESULT_FINAL = 1,          // with 27: results another name would not mend
};

bool IsFinalMakeResult(int32_t result)
{
    return result == MAKE_RESULT_FINAL || result == ERR_DESTINATION_EXISTS;
}

void NoticeErrorMaking(const char* name)
{
    char notice[NOTICE_BUFFER_BYTES];
    (void)std::snprintf(notice, sizeof notice, "Error making %s\r", name);
    PostNotice(notice);
}

void NoticeNameChanged(const char* oldName, const char* newName)
{
    char notice[NOTICE_BUFFER_BYTES];
    (void)std::snprintf(notice, sizeof notice, "Name conflict making %s, name changed to %s\r", oldName,
                        newName);
    PostNotice(notice);
}

int32_t ErrorCode(int64_t result) { return static_cast<int32_t>(result); }

// Where the file name begins in the path, or null when the path has no separator. On this
// system '/' is the one byte a file name cannot hold, so a path with a '/' is in the system's
// form and its name follows the last '/'; colons and backslashes are ordinary name bytes there.
// Otherwise the name follows the last ':' of the host's form (unless a backslash comes next, as
// after a drive letter), or else the last backslash of a drive-letter path.
const char* FileNameStart(const char* filePath)
{
    if (const char* slash = std::strrchr(filePath, '/')) return slash + 1;
    const char* colon = FindLastCharInText(filePath, ':');
    if (colon && colon[1] != '\\') return colon + 1;
    if (const char* backslash = FindLastCharInText(filePath, '\\')) return backslash + 1;
    return nullptr;
}

int32_t PublishText(bool forOperation, const char* name, const char* value)
{
    if (forOperation) return ErrorCode(SetOperationOutputString(name, value));
    return SetTextVariable(name, value, 0);
}

int32_t PublishNumber(bool forOperation, const char* name, int32_t value)
{
    if (forOperation) return ErrorCode(SetOperationOutputNumber(name, static_cast<double>(value)));
    return SetIntegerVariable(name, value, 0);
}

// Sets S_path to the file's folder in the host's form when the host can split the path and the
// folder exists; otherwise S_path keeps its value and that is no error. Only the answer 1 means
// the folder exists: the existence test reports its own failures on the same channel. A path
// too long for the folder buffer is not handed to the split at all.
int32_t PublishFolder(bool forOperation, const char* filePath)
{
    if (std::strlen(filePath) > PATH_MAX_BYTES) return 0;
    char folder[PATH_BUFFER_BYTES] = {};
    char fileName[FILE_NAME_BUFFER_BYTES] = {};
    if (ZEKSplitFullPath(filePath, folder, fileName) != 0) return 0;
    if (ZEKIsExistingFolder(folder) != 1) return 0;
    ZEKPathToHostForm(folder);  // a folder left in the system's form is still the folder
    return PublishText(forOperation, "S_path", folder);
}

}  // namespace

int32_t PublishLoaderResults(int32_t forOperation, const char* filePath, int32_t flagValue,
                             const char* waveNames)
{
    const bool asOutputs = forOperation != 0;
    const char* fileName = FileNameStart(filePath);
    if (fileName && filePath[0] != 0) {
        if (int32_t err = PublishFolder(asOutputs, filePath)) return err;
    }
    if (int32_t err = PublishText(asOutputs, "S_fileName", fileName ? fileName : filePath)) return err;
    if (int32_t err = PublishText(asOutputs, "S_waveNames", waveNames)) return err;
    return PublishNumber(asOutputs, "V_flag", flagValue);
}

int32_t PublishLoaderResultsAsVariables(const char* filePath, int32_t flagValue, const char* waveNames)
{
    return PublishLoaderResults(0, filePath, flagValue, waveNames);
}

int32_t MakeLoaderWave(int32_t column, char* waveName, int64_t pointCount, int32_t loaderFlags,
                       WaveHandle* waveOut)
{
    const int32_t type = (loaderFlags & LOADFLAG_FLOAT64) ? TYPE_FLOAT64 : TYPE_FLOAT32;
    const int32_t overwrite = (loaderFlags & LOADFLAG_REPLACE) ? 1 : 0;
    const bool silent = (loaderFlags & LOADFLAG_SILENT) != 0;

    int32_t err = MakeWaveWithPoints(waveOut, waveName, pointCount, type, overwrite);
    if (err == 0) return 0;
    if (IsFinalMakeResult(err)) {
        if (!silent) NoticeErrorMaking(waveName);
        return err;
    }

    // The host refused the name: one more attempt under a standard name, never a third.
    char newName[RETRY_NAME_BUFFER_BYTES];
    (void)std::snprintf(newName, sizeof newName, "X_%s", waveName);
    LegalizeStandardName(newName, column);
    if (!silent) NoticeNameChanged(waveName, newName);
    err = MakeWaveWithPoints(waveOut, newName, pointCount, type, overwrite);
    if (err == 0) {
        std::memcpy(waveName, newName, std::strlen(newName) + 1);
        return 0;
    }
    if (!silent) NoticeErrorMaking(waveName);
    return err;
}
