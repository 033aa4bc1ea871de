// Finding, making or reshaping an operation's destination wave.
#pragma once
#include <cstdint>

#include "waves/wave_header.h"

// Options: 0x01 an existing wave may be used or replaced; 0x02 an existing wave is reshaped;
// 0x04 an existing wave is made anew; 0x10 the wave must exist; 0x08 is refused.
enum : int32_t {
    DEST_MAY_EXIST = 0x01,
    DEST_RESHAPE = 0x02,
    DEST_REMAKE = 0x04,
    DEST_REFUSED = 0x08,
    DEST_MUST_EXIST = 0x10,
};

// From host 6.20 the host does the work (message 223) and its 64-bit result comes back unchanged;
// below, the module does it with the wave services. Returns 0, 2 (no such wave), 27 (it exists),
// 163 (option 0x08), 1506 (options or sizes that cannot go together) or the host's error; a
// caller that wants the code takes the low 32 bits. *createdOut (may be null) becomes 1 when a
// wave was made where none existed.
int64_t ObtainDestinationWave(DataFolderHandle folder, const char* name, int32_t extra, int32_t options,
                              const int64_t* sizes, int32_t type, WaveHandle* waveOut, int32_t* createdOut);
