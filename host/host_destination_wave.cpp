// Message 223: the host's own way of finding, making or reshaping an operation's destination
// wave. Options: 0x01 an existing wave may serve or be replaced, 0x02 it is reshaped, 0x04 it is
// made anew, 0x10 it must exist; 0x08 is refused. The extra word is the host's and unused here.
#include "host/host_data_folders.h"
#include "host/host_names.h"
#include "host/host_state.h"
#include "host/host_waves.h"

namespace {

enum : int32_t { ERR_NO_SUCH_WAVE = 2, ERR_OPTION_REFUSED = 163, ERR_BAD_OPTIONS = 1506 };

// Chooses what to do; returns an error, or 0 with *wave set when an existing wave serves as is.
int32_t Decide(int32_t options, bool hasSizes, int32_t type, WaveHandle existing, bool* make, bool* reshape)
{
    *make = *reshape = false;
    if (options & 0x08) return ERR_OPTION_REFUSED;
    if ((options & 0x06) == 0x06 || (!hasSizes && type != -1)) return ERR_BAD_OPTIONS;
    if (!existing) {
        *make = true;
        return (options & 0x10) ? ERR_NO_SUCH_WAVE : 0;
    }
    if (!(options & 0x01)) return HOST_ERR_WAVE_EXISTS;
    *make = (options & 0x04) != 0;
    *reshape = (options & 0x02) != 0;
    return 0;
}

int64_t ServeObtainDestinationWave(const HostRequest& r)
{
    HostFolder* folder = HostFolderFromHandle(HostArgAddress<void>(r, 0));
    auto name = HostArgAddress<const char>(r, 1);
    auto sizes = HostArgAddress<const int64_t>(r, 4);
    auto waveOut = HostArgAddress<WaveHandle>(r, 6);
    auto createdOut = HostArgAddress<int32_t>(r, 7);
    if (!folder) return HOST_ERR_NO_SUCH_FOLDER;
    if (!name || !waveOut) return HOST_ERR_BAD_ARGUMENTS;
    *waveOut = nullptr;
    if (createdOut) *createdOut = 0;
    int32_t type = HostArgInt(r, 5);
    WaveHandle existing = HostFindWaveIn(folder, name);
    bool make = false;
    bool reshape = false;
    if (int32_t err = Decide(HostArgInt(r, 3), sizes != nullptr, type, existing, &make, &reshape)) return err;
    if ((make || reshape) && !sizes) return ERR_BAD_OPTIONS;
    if (reshape) {
        *waveOut = existing;
        return HostChangeWaveShape(existing, type, sizes);
    }
    if (!make) {
        *waveOut = existing;
        return 0;
    }
    if (int32_t err = HostCheckWaveName(folder, name, existing != nullptr)) return err;
    int32_t err =
        HostMakeWaveIn(folder, waveOut, name, type, sizes, HostCountDimensions(sizes), existing != nullptr);
    if (err == 0 && !existing && createdOut) *createdOut = 1;
    return err;
}

const HostServiceEntry destinationServices[] = {
    {223, 8, ServeObtainDestinationWave},
};

}  // namespace

std::span<const HostServiceEntry> HostDestinationServices() { return destinationServices; }
