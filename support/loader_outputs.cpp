// The loader's output variables and its wave maker.
#include "support/loader_outputs.h"

#include <cstdio>
#include <cstring>

#include "bridge/error_codes.h"
#include "bridge/host_catalogue.h"
#include "numconv/numeric_types.h"
#include "support/object_names.h"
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
    std::snprintf(notice, sizeof notice, "Error making %s\r", name);
    PostNotice(notice);
}

void NoticeNameChanged(const char* oldName, const char* newName)
{
    char notice[NOTICE_BUFFER_BYTES];
    std::snprintf(notice, sizeof notice, "Name conflict making %s, name changed to %s\r", oldName, newName);
    PostNotice(notice);
}

}  // namespace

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
    std::snprintf(newName, sizeof newName, "X_%s", waveName);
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
