// Services for extensions that load data files into waves: the loader's output variables
// S_path, S_fileName, S_waveNames and V_flag, and the making of one wave per loaded column.
#pragma once
#include <cstdint>

#include "waves/wave_header.h"

// Loader flags; other bits are ignored here.
enum : int32_t {
    LOADFLAG_REPLACE = 0x01,  // an existing wave of the same name is overwritten
    LOADFLAG_FLOAT64 = 0x02,  // waves are double precision, else single
    LOADFLAG_SILENT = 0x40,   // no notices
};

// Sets S_path (the loaded file's folder in the host's form, when it exists), S_fileName,
// S_waveNames and V_flag: as the running operation's output variables when forOperation is
// non-zero, else as plain variables, created when missing. Returns 0 or the first error met;
// variables set before it keep their new values.
int32_t PublishLoaderResults(int32_t forOperation, const char* filePath, int32_t flagValue,
                             const char* waveNames);
// PublishLoaderResults with plain variables.
int32_t PublishLoaderResultsAsVariables(const char* filePath, int32_t flagValue, const char* waveNames);

// Makes a 1-D wave of pointCount points named waveName (a buffer of at least 256 bytes). When
// the host refuses the name, tries once more under "X_" and the name made standard (with
// column for an empty name) and then leaves the name used in waveName. Returns 0 or an error.
int32_t MakeLoaderWave(int32_t column, char* waveName, int64_t pointCount, int32_t loaderFlags,
                       WaveHandle* waveOut);
