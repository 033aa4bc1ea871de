// Data-folder services. A null DataFolderHandle stands for the current data folder where a
// service accepts one. The further services are known by their message codes.
#pragma once
#include <cstdint>

#include "waves/wave_header.h"

// Each returns 0 or the host's error code.
int32_t GetWorkingDataFolder(DataFolderHandle* folder);
int32_t SetWorkingDataFolder(DataFolderHandle folder);
// 0 when the folder holds an object of that name, with its kind in *objectKind; non-zero when
// it holds none. Callers pass null for the value slot.
int32_t LookUpFolderObject(DataFolderHandle folder, const char* name, int32_t* objectKind, void* valueSlot);

// Main-thread services: off the main thread they return 0 without calling the host.
int64_t ClearDataFolderFlags();
int64_t GetDataFolderChangesCount();
int64_t GetDataFolderChangeFlags(uint64_t a1, uint64_t a2);

// code, argument count, parameters, argument words
// clang-format off
#define DREVLIN_PLAIN_FOLDER_SERVICES(X) \
    X(100, 3, (uint64_t a1, int32_t a2, uint64_t a3), (a1, WordFromInt(a2), a3)) \
    X(101, 2, (uint64_t a1, uint64_t a2), (a1, a2)) \
    X(102, 2, (uint64_t a1, uint64_t a2), (a1, a2)) \
    X(103, 2, (uint64_t a1, int32_t a2), (a1, WordFromInt(a2))) \
    X(104, 3, (uint64_t a1, int32_t a2, uint64_t a3), (a1, WordFromInt(a2), a3)) \
    X(105, 2, (int32_t a1, uint64_t a2), (WordFromInt(a1), a2)) \
    X(108, 3, (uint64_t a1, uint64_t a2, uint64_t a3), (a1, a2, a3)) \
    X(109, 2, (int32_t a1, uint64_t a2), (WordFromInt(a1), a2)) \
    X(110, 2, (uint64_t a1, uint64_t a2), (a1, a2)) \
    X(111, 2, (uint64_t a1, uint64_t a2), (a1, a2)) \
    X(112, 3, (uint64_t a1, int32_t a2, uint64_t a3), (a1, WordFromInt(a2), a3)) \
    X(113, 2, (uint64_t a1, uint64_t a2), (a1, a2)) \
    X(114, 3, (uint64_t a1, uint64_t a2, uint64_t a3), (a1, a2, a3)) \
    X(115, 1, (uint64_t a1), (a1)) \
    X(116, 3, (uint64_t a1, uint64_t a2, uint64_t a3), (a1, a2, a3)) \
    X(117, 2, (uint64_t a1, uint64_t a2), (a1, a2)) \
    X(118, 2, (uint64_t a1, uint64_t a2), (a1, a2)) \
    X(119, 3, (uint64_t a1, int32_t a2, uint64_t a3), (a1, WordFromInt(a2), a3)) \
    X(120, 5, (uint64_t a1, int32_t a2, int32_t a3, uint64_t a4, uint64_t a5), (a1, WordFromInt(a2), WordFromInt(a3), a4, a5)) \
    X(121, 3, (uint64_t a1, int32_t a2, uint64_t a3), (a1, WordFromInt(a2), a3)) \
    X(122, 4, (uint64_t a1, int32_t a2, uint64_t a3, uint64_t a4), (a1, WordFromInt(a2), a3, a4)) \
    X(123, 4, (uint64_t a1, int32_t a2, uint64_t a3, uint64_t a4), (a1, WordFromInt(a2), a3, a4)) \
    X(128, 6, (uint64_t a1, int32_t a2, uint64_t a3, uint64_t a4, uint64_t a5, int32_t a6), (a1, WordFromInt(a2), a3, a4, a5, WordFromInt(a6))) \
    X(160, 4, (uint64_t a1, uint64_t a2, int32_t a3, uint64_t a4), (a1, a2, WordFromInt(a3), a4))
// clang-format on

#define DREVLIN_DECLARE_FOLDER_SERVICE(code, count, params, words) int64_t DataFolderService##code params;
DREVLIN_PLAIN_FOLDER_SERVICES(DREVLIN_DECLARE_FOLDER_SERVICE)
#undef DREVLIN_DECLARE_FOLDER_SERVICE

// Null folder: 0 without a host call; else message 228 with the folder and the address of a
// scratch word the host may set.
int64_t DataFolderService228(DataFolderHandle folder);
// Null variable: 0 without a host call; else message 229 with the variable's address, so the
// host may change it.
int64_t DataFolderService229(DataFolderHandle* folderVariable);
