// The data-folder tree of the stand-in host and its folder messages.
#include "host/host_data_folders.h"

#include <unordered_set>

#include "host/host_state.h"

namespace {

// Root owns every folder through the chains of unique_ptr in `folders`. `current` is a raw pointer
// into that tree. `live` holds the addresses that HostFolderFromHandle accepts, so a handle to a
// removed folder is turned away by a set lookup instead of being followed.
struct FolderTree {
    std::unique_ptr<HostFolder> root;
    HostFolder* current = nullptr;
    std::unordered_set<const HostFolder*> live;  // every folder of the tree, for checking handles
};

FolderTree& Tree()
{
    // The root is built on the first call. It is named "root", made current and registered as
    // live, so every caller finds at least that folder.
    static FolderTree tree;
    if (!tree.root) {
        tree.root = std::make_unique<HostFolder>();
        tree.root->name = "root";
        tree.current = tree.root.get();
        tree.live.insert(tree.root.get());
    }
    return tree;
}

// Forgets the handles of the folder and its sub-folders; the folder objects go with their owner.
void ForgetHandles(const HostFolder* folder)
{
    // Sub-folders are forgotten first and the folder last, while all the pointers are still valid;
    // HostRemoveFolder frees the objects only after this returns.
    for (const auto& [key, child] : folder->folders) ForgetHandles(child.get());
    Tree().live.erase(folder);
}

int64_t ServeGetWorkingFolder(const HostRequest& r)
{
    auto out = HostArgAddress<DataFolderHandle>(r, 0);
    if (!out) return HOST_ERR_BAD_ARGUMENTS;
    *out = HostFolderHandle(HostCurrentFolder());
    return 0;
}

int64_t ServeSetWorkingFolder(const HostRequest& r)
{
    // A zero word is refused here because HostFolderFromHandle would read null as the current
    // folder. By contrast, ServeLookUpFolderObject accepts null and searches the current folder.
    if (r.args[0] == 0) return HOST_ERR_BAD_ARGUMENTS;
    HostFolder* folder = HostFolderFromHandle(HostArgAddress<void>(r, 0));
    if (!folder) return HOST_ERR_NO_SUCH_FOLDER;
    HostSetCurrentFolder(folder);
    return 0;
}

int64_t ServeLookUpFolderObject(const HostRequest& r)
{
    HostFolder* folder = HostFolderFromHandle(HostArgAddress<void>(r, 0));
    auto name = HostArgAddress<const char>(r, 1);
    auto kind = HostArgAddress<int32_t>(r, 2);
    if (!folder) return HOST_ERR_NO_SUCH_FOLDER;
    if (!name || !kind) return HOST_ERR_BAD_ARGUMENTS;
    return HostLookUpName(folder, name, kind);
}

// Takes a reference to a folder; the second word is the host's scratch word, set to 0.
int64_t ServeHoldFolder(const HostRequest& r)
{
    // As in ServeSetWorkingFolder, a zero handle is refused before the lookup could turn it into
    // the current folder.
    HostFolder* folder = r.args[0] ? HostFolderFromHandle(HostArgAddress<void>(r, 0)) : nullptr;
    if (!folder) return HOST_ERR_NO_SUCH_FOLDER;
    if (auto scratch = HostArgAddress<int64_t>(r, 1)) *scratch = 0;
    ++folder->holds;
    return 0;
}

// Gives a reference back and clears the caller's variable.
int64_t ServeReleaseFolder(const HostRequest& r)
{
    auto variable = HostArgAddress<DataFolderHandle>(r, 0);
    if (!variable) return HOST_ERR_BAD_ARGUMENTS;
    HostFolder* folder = *variable ? HostFolderFromHandle(*variable) : nullptr;
    if (!folder) return HOST_ERR_NO_SUCH_FOLDER;
    // The count never drops below zero, so extra releases just clear the variable. A variable
    // holding an unknown handle is left as it was.
    if (folder->holds > 0) --folder->holds;
    *variable = nullptr;
    return 0;
}

// Each entry gives the message code, the exact number of argument words RunService demands, and
// the handler.
const HostServiceEntry folderServices[] = {
    {106, 1, ServeGetWorkingFolder}, {107, 1, ServeSetWorkingFolder}, {159, 4, ServeLookUpFolderObject},
    {228, 2, ServeHoldFolder},       {229, 1, ServeReleaseFolder},
};

}  // namespace

std::span<const HostServiceEntry> HostFolderServices() { return folderServices; }

// For example, "Wave_A1" gives "wave_a1". Bytes outside ASCII are not folded, so such names differ
// by case.
std::string HostNameKey(std::string_view name)
{
    std::string key(name);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    return key;
}

HostFolder* HostRootFolder() { return Tree().root.get(); }

HostFolder* HostCurrentFolder() { return Tree().current; }

void HostSetCurrentFolder(HostFolder* folder) { Tree().current = folder; }

HostFolder* HostFolderFromHandle(DataFolderHandle handle)
{
    if (!handle) return HostCurrentFolder();
    auto* folder = static_cast<HostFolder*>(handle);
    return Tree().live.count(folder) ? folder : nullptr;
}

HostFolder* HostAddFolder(HostFolder* parent, std::string_view name)
{
    auto folder = std::make_unique<HostFolder>();
    folder->name = std::string(name);
    folder->parent = parent;
    HostFolder* raw = folder.get();
    parent->folders.emplace(HostNameKey(name), std::move(folder));
    // Registering the address is what makes handles to the new folder pass HostFolderFromHandle.
    // The caller must have made sure the name is free.
    Tree().live.insert(raw);
    return raw;
}

HostFolder* HostChildFolder(HostFolder* parent, std::string_view name)
{
    auto it = parent->folders.find(HostNameKey(name));
    return it == parent->folders.end() ? nullptr : it->second.get();
}

void HostRemoveFolder(HostFolder* folder)
{
    ForgetHandles(folder);
    // Erasing the unique_ptr destroys the folder and its whole subtree, so ForgetHandles has to
    // run first, and the `folder` pointer is dangling afterwards.
    folder->parent->folders.erase(HostNameKey(folder->name));
}

std::string HostFolderPath(const HostFolder* folder)
{
    std::string path;
    // Each step prefixes the name and a colon, walking up to root. For example, folder b under a
    // under root gives "root:a:b:".
    for (; folder; folder = folder->parent) path.insert(0, folder->name + ":");
    return path;
}

HostFolder* HostFolderAtPath(std::string_view path)
{
    HostFolder* folder = nullptr;
    // Tracing "root:a:b": the prefix selects root and 5 bytes are cut, leaving "a:b". The loop
    // then finds child "a", cuts "a:", and finds child "b" with no colon left. "root" alone cuts 4
    // bytes and returns root. A path starting with ':' begins at the current folder. Anything
    // else, such as "a:b", gives null.
    if (path.substr(0, 5) == "root:" || path == "root") {
        folder = HostRootFolder();
        path.remove_prefix(path.size() > 4 ? 5 : 4);
    } else if (!path.empty() && path[0] == ':') {
        folder = HostCurrentFolder();
        path.remove_prefix(1);
    } else {
        return nullptr;
    }
    // A trailing colon empties the path and ends the walk. Any missing segment makes the folder
    // null, which also stops the loop.
    while (!path.empty() && folder) {
        size_t colon = path.find(':');
        folder = HostChildFolder(folder, path.substr(0, colon));
        path.remove_prefix(colon == std::string_view::npos ? path.size() : colon + 1);
    }
    return folder;
}

HostObject* HostFindObject(HostFolder* folder, std::string_view name)
{
    auto it = folder->objects.find(HostNameKey(name));
    return it == folder->objects.end() ? nullptr : &it->second;
}

HostObject* HostAddObject(HostFolder* folder, std::string_view name, int32_t kind)
{
    std::string key = HostNameKey(name);
    // try_emplace leaves an existing entry untouched, so a taken name returns null without
    // changing the object already there.
    auto [it, added] = folder->objects.try_emplace(key);
    if (!added) return nullptr;
    it->second.kind = kind;
    it->second.name = std::string(name);
    folder->order.push_back(std::move(key));
    return &it->second;
}

void HostRemoveObject(HostFolder* folder, std::string_view name)
{
    std::string key = HostNameKey(name);
    // The order list is edited only when the map really held the name, so removing an unknown name
    // changes nothing.
    if (folder->objects.erase(key)) std::erase(folder->order, key);
}

int32_t HostLookUpName(HostFolder* folder, std::string_view name, int32_t* kind)
{
    // Objects are checked before sub-folders, so a name used by both reports the object's kind.
    if (const HostObject* object = HostFindObject(folder, name)) {
        *kind = object->kind;
        return 0;
    }
    if (HostChildFolder(folder, name)) {
        *kind = HOST_OBJECT_DATA_FOLDER;
        return 0;
    }
    return HOST_ERR_NO_SUCH_OBJECT;
}

void HostResetFolders()
{
    FolderTree& tree = Tree();
    // Clearing root's folders map destroys every sub-folder. `live` and `current` are reset in the
    // same step, so neither keeps an address of a destroyed folder.
    tree.root->objects.clear();
    tree.root->folders.clear();
    tree.root->order.clear();
    tree.root->holds = 0;
    tree.live.clear();
    tree.live.insert(tree.root.get());
    tree.current = tree.root.get();
}
