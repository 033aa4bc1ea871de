// Names for new data objects: a legal name that is free, or held by an object the caller may
// overwrite, found with the host's naming services; and a self-contained standard-name fixer.
#pragma once
#include <cstdint>

#include "waves/wave_header.h"

// Kinds of data object; the name services accept 1 to 16.
enum : int32_t {
    OBJECT_KIND_WAVE = 1,
    OBJECT_KIND_NUMERIC_VARIABLE = 3,
    OBJECT_KIND_STRING_VARIABLE = 4,
    OBJECT_KIND_DATA_FOLDER = 11,
};

// Finds the name under which a new object of objectKind is made in folder (null: the current
// data folder) and writes it into resultName (256 bytes). The requested name is cleaned by the
// host; with isBaseName a number from *suffixCounter is always added; a name held by an object
// of the same kind is kept when mayOverwrite is set (*overwriteOut 1), else a free one is made
// and, with reportChange, the user is told. *changedOut is 1 when the result differs from
// requestedName. The folder that was current is current again on return.
// Returns 0, 440 for a kind outside 1 to 16, 1506 when the numbered search finds nothing, or
// the host's error; on failure resultName is untouched and both flags are 0.
int32_t CreateValidDataObjectName(DataFolderHandle folder, const char* requestedName, char* resultName,
                                  int32_t* suffixCounter, int32_t objectKind, int32_t allowLiberal,
                                  int32_t mayOverwrite, int32_t isBaseName, int32_t reportChange,
                                  int32_t* changedOut, int32_t* overwriteOut);

// Rewrites name (a buffer of at least 256 bytes) in place into a standard name of at most 255
// characters without asking the host; an empty name becomes "NoName" and the number.
// Returns 1 when any character was changed or re-set, else 0.
int32_t LegalizeStandardName(char* name, int32_t number);
