// The destination wave: the host's service from 6.20, the module's own steps before.
#include "bridge/destination_wave.h"

#include "bridge/bridge_state.h"
#include "bridge/error_codes.h"
#include "bridge/host_dispatch.h"
#include "waves/wave_services.h"

namespace {

// Message 223 is sent only from host 6.20 on; the module's own path reports every option or size
// combination it rejects as 1506, the code it shares with the name-search error.
enum : int32_t { MSG_OBTAIN_DESTINATION_WAVE = 223, ERR_BAD_OPTIONS = ERR_NAME_SEARCH_EXHAUSTED };

// With no sizes it fails with 1506 and a null *waveOut. Otherwise the wave service may overwrite
// an existing wave only when option 0x01 is set. *createdOut becomes 1 only on success where no
// wave existed before, so a remade wave leaves it at the 0 that ObtainWithoutHost stored.
int32_t MakeDestination(DataFolderHandle folder, const char* name, int32_t options, const int64_t* sizes,
                        int32_t type, bool existed, WaveHandle* waveOut, int32_t* createdOut)
{
    if (!sizes) {
        *waveOut = nullptr;
        return ERR_BAD_OPTIONS;
    }
    // The wave service takes a writable name but leaves it as it is.
    int32_t err = MakeDimensionedWave(waveOut, const_cast<char*>(name), folder, sizes, type,
                                      (options & DEST_MAY_EXIST) ? 1 : 0);
    if (err == 0 && !existed && createdOut) *createdOut = 1;
    return err;
}

int32_t ObtainWithoutHost(DataFolderHandle folder, const char* name, int32_t options, const int64_t* sizes,
                          int32_t type, WaveHandle* waveOut, int32_t* createdOut)
{
    *waveOut = nullptr;
    if (createdOut) *createdOut = 0;
    if (options & DEST_REFUSED) return ERR_DESTINATION_OPTION;
    if ((options & DEST_RESHAPE) && (options & DEST_REMAKE)) return ERR_BAD_OPTIONS;
    // Sizes may be null only with type -1, and even then every path that makes or reshapes a wave
    // still ends in 1506.
    if (!sizes && type != -1) return ERR_BAD_OPTIONS;
    WaveHandle wave = FindWaveInFolder(folder, name);
    *waveOut = wave;
    if (!wave) {
        if (options & DEST_MUST_EXIST) return ERR_NO_SUCH_DESTINATION;
        return MakeDestination(folder, name, options, sizes, type, false, waveOut, createdOut);
    }
    // Example: an existing wave with options 0 gives 27, while options 0x01 alone pass every later
    // test and return 0 with *waveOut holding that wave unchanged.
    if (!(options & DEST_MAY_EXIST)) {
        *waveOut = nullptr;
        return ERR_DESTINATION_EXISTS;
    }
    if (options & DEST_REMAKE) {
        *waveOut = nullptr;
        return MakeDestination(folder, name, options, sizes, type, true, waveOut, createdOut);
    }
    if (options & DEST_RESHAPE) {
        if (!sizes) {
            *waveOut = nullptr;
            return ERR_BAD_OPTIONS;
        }
        return ChangeWaveShape(wave, type, sizes);
    }
    return 0;
}

}  // namespace

int64_t ObtainDestinationWave(DataFolderHandle folder, const char* name, int32_t extra, int32_t options,
                              const int64_t* sizes, int32_t type, WaveHandle* waveOut, int32_t* createdOut)
{
    if (hostVersion >= 620)
        return InvokeHost8(MSG_OBTAIN_DESTINATION_WAVE, WordFromAddress(folder), WordFromAddress(name),
                           WordFromInt(extra), WordFromInt(options), WordFromAddress(sizes),
                           WordFromInt(type), WordFromAddress(waveOut), WordFromAddress(createdOut));
    // The module's path does not use `extra`; only the host receives it.
    return ObtainWithoutHost(folder, name, options, sizes, type, waveOut, createdOut);
}
