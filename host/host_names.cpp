// Names in the stand-in host's data folders: reserved names, free names, unique names, and
// the naming messages 150, 152 and 76.
#include "host/host_names.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>

#include "host/host_operations.h"
#include "host/host_state.h"

namespace {

// Built-in operations, functions and keywords, folded.
const std::unordered_set<std::string>& BuiltInNames()
{
    // HostIsReservedName looks these up by HostNameKey, so every entry is written in lowercase.
    static const std::unordered_set<std::string> names = {
        "abs",         "cos",           "dimsize",       "display",
        "do",          "duplicate",     "edit",          "else",
        "end",         "endfor",        "endif",         "exp",
        "floor",       "for",           "function",      "if",
        "killwaves",   "killstrings",   "killvariables", "ln",
        "log",         "make",          "max",           "mean",
        "min",         "newdatafolder", "numpnts",       "print",
        "redimension", "return",        "round",         "setdatafolder",
        "setscale",    "sin",           "sqrt",          "string",
        "sum",         "tan",           "variable",      "wave",
        "wavestats",   "while",
    };
    return names;
}

// Standard bytes are all liberal bytes, so a wave or data folder also accepts any standard name.
bool LegalFor(int32_t kind, std::string_view name)
{
    if (kind == HOST_OBJECT_WAVE || kind == HOST_OBJECT_DATA_FOLDER) return HostIsLiberalName(name);
    return HostIsStandardName(name);
}

// Free in the name space of the folder (and, for objects, not reserved).
bool IsFree(HostFolder* folder, int32_t nameSpace, std::string_view name)
{
    // Sub-folder names only collide with other sub-folders, and reserved names do not apply to
    // them, so a folder may be called "sin".
    if (nameSpace == HOST_NAME_SPACE_FOLDERS) return !HostChildFolder(folder, name);
    return !HostFindObject(folder, name) && !HostIsReservedName(name);
}

int64_t ServeTestNameConflict(const HostRequest& r)
{
    // Arguments: 0 the folder handle, 1 the object kind, 2 the name. A bad folder is reported
    // before a missing name.
    HostFolder* folder = HostFolderFromHandle(HostArgAddress<void>(r, 0));
    auto name = HostArgAddress<const char>(r, 2);
    if (!folder) return HOST_ERR_NO_SUCH_FOLDER;
    if (!name) return HOST_ERR_BAD_ARGUMENTS;
    return HostCheckNewName(folder, HostArgInt(r, 1), name);
}

int64_t ServeSanitizeName(const HostRequest& r)
{
    // Arguments: 0 non-zero for a liberal cleaning, 1 the name buffer rewritten in place, 2 the
    // maximum length.
    auto name = HostArgAddress<char>(r, 1);
    if (!name) return HOST_ERR_BAD_ARGUMENTS;
    return HostCleanName(HostArgInt(r, 0) != 0, name, HostArgInt(r, 2));
}

int64_t ServeUniqueName(const HostRequest& r)
{
    // Arguments: 0 the name space, 1 the base name, 2 the result buffer, 3 the counter. The search
    // always runs in the current folder, never one the caller names.
    auto base = HostArgAddress<const char>(r, 1);
    auto result = HostArgAddress<char>(r, 2);
    auto counter = HostArgAddress<int32_t>(r, 3);
    if (!base || !result || !counter) return HOST_ERR_BAD_ARGUMENTS;
    return HostUniqueName(HostCurrentFolder(), HostArgInt(r, 0), base, result, counter);
}

// Each server reads exactly as many arguments as the second field of its entry gives.
const HostServiceEntry nameServices[] = {
    {150, 3, ServeTestNameConflict},
    {152, 3, ServeSanitizeName},
    {76, 4, ServeUniqueName},
};

}  // namespace

std::span<const HostServiceEntry> HostNameServices() { return nameServices; }

bool HostIsReservedName(std::string_view name)
{
    std::string key = HostNameKey(name);
    return BuiltInNames().count(key) || HostIsRegisteredOperation(key);
}

int32_t HostCheckNewName(HostFolder* folder, int32_t kind, std::string_view name)
{
    // The kind is checked first, so a kind outside 1 to 16 gives HOST_ERR_BAD_NAME_SPACE even when
    // the name is also illegal.
    if (kind < 1 || kind > 16) return HOST_ERR_BAD_NAME_SPACE;
    if (!LegalFor(kind, name)) return HOST_ERR_ILLEGAL_NAME;
    // Only data folders use name space 5; every other kind competes in space 1 with waves,
    // variables and reserved names.
    int32_t space = kind == HOST_OBJECT_DATA_FOLDER ? HOST_NAME_SPACE_FOLDERS : HOST_NAME_SPACE_OBJECTS;
    return IsFree(folder, space, name) ? 0 : HOST_ERR_NAME_TAKEN;
}

int32_t HostCheckWaveName(HostFolder* folder, std::string_view name, bool replace)
{
    const HostObject* object = HostFindObject(folder, name);
    // An existing wave skips the legality and reservation checks entirely. A variable of that name
    // falls through to HostCheckNewName and gives HOST_ERR_NAME_TAKEN.
    if (object && object->kind == HOST_OBJECT_WAVE) return replace ? 0 : HOST_ERR_WAVE_EXISTS;
    return HostCheckNewName(folder, HOST_OBJECT_WAVE, name);
}

int32_t HostUniqueName(HostFolder* folder, int32_t nameSpace, std::string_view base, char* result,
                       int32_t* counter)
{
    if (nameSpace != HOST_NAME_SPACE_OBJECTS && nameSpace != HOST_NAME_SPACE_FOLDERS)
        return HOST_ERR_BAD_NAME_SPACE;
    std::string candidate;
    for (int32_t i = 0; i < HOST_UNIQUE_NAME_TRIES; ++i) {
        // The number is read before the counter moves, so the name tried uses the old value. The
        // counter advances even on the try that succeeds. A counter at 2147483647 tries that
        // number and then wraps to -2147483648.
        int64_t number = *counter;
        *counter = static_cast<int32_t>(static_cast<uint32_t>(*counter) + 1u);  // wraps, defined
        char digits[24];
        int length = std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(number));
        // The base is cut so base plus digits fit in 255 bytes. A 255-byte base with counter 12
        // keeps 253 bytes. Digits are at most 11 bytes ("-2147483648"), so the keep count stays
        // positive.
        size_t keep = std::min(base.size(), static_cast<size_t>(HOST_MAX_NAME_BYTES - length));
        candidate.assign(base.substr(0, keep));
        candidate.append(digits, static_cast<size_t>(length));
        if (IsFree(folder, nameSpace, candidate)) {
            std::memcpy(result, candidate.c_str(), candidate.size() + 1);
            return 0;
        }
    }
    // After failing, the counter has advanced by the full million tries.
    return HOST_ERR_NO_UNIQUE_NAME;
}
