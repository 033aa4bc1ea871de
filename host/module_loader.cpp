// Module loading and messages to the module.
#include "host/module_loader.h"

#include <dlfcn.h>

#include <algorithm>

#include "host/host_operations.h"
#include "host/host_state.h"
#include "host/module_resources.h"

using ZEKMainProc = int32_t (*)(HostLinkHandle);

// Handle of the loaded module, null when none is loaded. HostUnloadModule closes it, and
// HostLoadModule sets it only once ZEKMain has been found.
static void* moduleHandle = nullptr;
static std::string modulePath;

// A module may register only the operations its resources list, and must register them all.
static bool RegisteredOperationsMatch(const ModuleResources& resources, std::string* error)
{
    // Names are compared position by position. A module that registers the listed operations in
    // another order fails, and the flags words are not compared.
    std::vector<HostOperationInfo> registered = HostRegisteredOperations();
    bool match = registered.size() == resources.operations.size();
    for (size_t i = 0; match && i < registered.size(); ++i)
        match = registered[i].name == resources.operations[i].name;
    if (!match) *error = "the operations registered differ from the module's operation list";
    return match;
}

int32_t HostLoadModule(const char* path, int32_t* zekMainReturn, int64_t* zekResult, std::string* error)
{
    // Any module already loaded goes first, even if the new one then fails to load. A failed load
    // therefore leaves no module loaded.
    HostUnloadModule();
    ModuleResources resources;
    // The resources are read before dlopen. A file that lacks them is never opened, and its code
    // never runs.
    if (ReadModuleResources(path, &resources, error) != 0) return 1;
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        *error = std::string("cannot load module: ") + dlerror();
        return 1;
    }
    auto zekMain = reinterpret_cast<ZEKMainProc>(dlsym(handle, "ZEKMain"));
    if (!zekMain) {
        *error = std::string("module has no ZEKMain: ") + path;
        dlclose(handle);
        return 1;
    }
    // Handle and path are stored before ZEKMain runs, so requests made from inside ZEKMain already
    // see them.
    moduleHandle = handle;
    modulePath = path;
    // The result is cleared before ZEKMain runs, so *zekResult holds only what ZEKMain itself left
    // there.
    HostRecord()->result = 0;
    *zekMainReturn = zekMain(HostLinkRecordHandle());
    *zekResult = HostRecord()->result;
    // The resources are kept even when the check below fails. In that case the module stays
    // loaded, with *error set and 1 returned.
    SetLoadedModuleResources(resources);
    // Registration is checked only when ZEKMain left a result of 0. A nonzero result skips the
    // check and returns 0.
    if (*zekResult == 0 && !RegisteredOperationsMatch(resources, error)) return 1;
    return 0;
}

void HostUnloadModule()
{
    if (moduleHandle) dlclose(moduleHandle);
    moduleHandle = nullptr;
    modulePath.clear();
    SetLoadedModuleResources(ModuleResources());
}

void* HostLoadedModuleHandle() { return moduleHandle; }

std::string HostModulePath() { return modulePath; }

int64_t HostSendModuleMessage(int16_t message, const std::vector<int64_t>& items)
{
    HostRecordStorage& storage = Host().storage;
    HostLinkRecord* record = &storage.record;
    // Without an installed routine, the record is left untouched.
    if (!record->entry) return -1;
    // Items past both slot ranges are dropped without notice. For example, with 8 record slots and
    // 8 extra slots, a 20-item vector sends 16.
    const size_t count = std::min(items.size(), size_t{LINK_RECORD_ITEM_SLOTS} + HOST_EXTRA_ITEM_SLOTS);
    record->message = message;
    record->itemCount = static_cast<int16_t>(count);
    for (size_t i = 0; i < count; ++i) {
        if (i < LINK_RECORD_ITEM_SLOTS)
            record->items[i] = items[i];
        else
            storage.extraItems[i - LINK_RECORD_ITEM_SLOTS] = items[i];
    }
    record->entry();
    // The result is not preset, so a routine that never sets it returns whatever an earlier call
    // left there.
    return HostRecord()->result;
}
