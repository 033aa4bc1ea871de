// LoadDelimited: loads a delimited text file of numbers into one 1-D wave per column.
#pragma once
#include <cstddef>
#include <cstdint>

#include "bridge/host_exports.h"

// The runtime parameter block of "LoadDelimited /P=string:pathName /O /D /Q string:fileName":
// 2-byte packed, little-endian, fields in template order.
#pragma pack(push, 2)
struct LoadDelimitedParamBlock {
    int32_t PGiven;
    Handle pathName;  // symbolic path the file name is taken relative to
    int32_t PParamWords;
    int32_t OGiven;  // overwrite waves of the same names
    int32_t DGiven;  // double precision
    int32_t QGiven;  // quiet: no notices
    int32_t fileNameGiven;
    Handle fileName;  // file name or path; none or empty: the open dialog asks
    uint8_t hostTrailer[12];
};
#pragma pack(pop)

static_assert(offsetof(LoadDelimitedParamBlock, PGiven) == 0);
static_assert(offsetof(LoadDelimitedParamBlock, pathName) == 4);
static_assert(offsetof(LoadDelimitedParamBlock, PParamWords) == 12);
static_assert(offsetof(LoadDelimitedParamBlock, OGiven) == 16);
static_assert(offsetof(LoadDelimitedParamBlock, DGiven) == 20);
static_assert(offsetof(LoadDelimitedParamBlock, QGiven) == 24);
static_assert(offsetof(LoadDelimitedParamBlock, fileNameGiven) == 28);
static_assert(offsetof(LoadDelimitedParamBlock, fileName) == 32);
static_assert(offsetof(LoadDelimitedParamBlock, hostTrailer) == 40);
static_assert(sizeof(LoadDelimitedParamBlock) == 52);

extern "C" {
// The execute function: 0, DelimLoad's own code or a toolkit or host code. A cancelled dialog is
// no error: nothing is loaded and V_flag is 0.
int32_t RunLoadDelimited(LoadDelimitedParamBlock* block);
}

// Registers LoadDelimited with its output variables. Returns 0 or the host's code.
int32_t RegisterLoadDelimited();
