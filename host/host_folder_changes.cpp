// Making and killing data folders of the stand-in host.
#include "host/host_folder_changes.h"

#include "host/host_names.h"
#include "host/host_state.h"
#include "host/host_waves.h"

namespace {

bool Holds(const HostFolder* ancestor, const HostFolder* folder)
{
    for (; folder; folder = folder->parent)
        if (folder == ancestor) return true;
    return false;
}

// Frees the blocks of the waves in the folder and in every folder under it.
void ForgetWaves(const HostFolder* folder)
{
    for (const auto& [key, object] : folder->objects)
        if (object.kind == HOST_OBJECT_WAVE) HostForgetWave(object.wave);
    for (const auto& [key, child] : folder->folders) ForgetWaves(child.get());
}

}  // namespace

int32_t HostNewFolder(HostFolder* parent, const char* name, HostFolder** made)
{
    if (made) *made = nullptr;
    if (!parent || !name) return HOST_ERR_BAD_ARGUMENTS;
    if (int32_t err = HostCheckNewName(parent, HOST_OBJECT_DATA_FOLDER, name)) return err;
    HostFolder* folder = HostAddFolder(parent, name);
    if (made) *made = folder;
    return 0;
}

int32_t HostKillFolder(HostFolder* folder)
{
    // A null handle stands for the current folder elsewhere; here it names no folder.
    if (!folder || HostFolderFromHandle(HostFolderHandle(folder)) != folder) return HOST_ERR_NO_SUCH_FOLDER;
    if (!folder->parent) return HOST_ERR_ROOT_FOLDER;
    if (Holds(folder, HostCurrentFolder())) return HOST_ERR_FOLDER_IN_USE;
    ForgetWaves(folder);
    HostRemoveFolder(folder);
    return 0;
}
