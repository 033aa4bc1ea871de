// The host's path services and its table of symbolic paths.
//
// The one mapping between the two forms (a full host-form path begins with a volume name and
// ':', a partial one with ':'; the first folder of a native full path is the volume):
//
//     native          host form
//     /vol/a/file     vol:a:file     full path to a file
//     /vol/a/         vol:a:         a path that ends in a separator names a folder
//     /vol            vol:           a volume alone (no trailing '/' on the way back)
//     a/file          :a:file        partial path
//     a/../b          :a::b          an empty part is the parent folder
//     ../x            ::x
//     .               :              the current folder
//     ../             ::             its parent (".." alone gives "::" too)
//     file            file           a bare name is the same in both forms
//
// A text with a '/' is taken for a native path and one with a ':' but no '/' for a host-form
// path, so each conversion leaves a text already in its target form as it is. Going to the host's
// form, "." parts and repeated '/' are dropped. Refused with HOST_ERR_BAD_PATH: the root "/"
// alone, ".." as the volume, a native part that contains ':', a host-form path that contains '/'.
// A result over 2000 bytes gives HOST_ERR_PATH_TOO_LONG and leaves the buffer unchanged.
// Splitting and joining work in the form of the (folder) path they are given.
#include "host/host_paths.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "bridge/message_codes.h"
#include "bridge/path_limits.h"
#include "host/host_state.h"
#include "host/host_system_errors.h"

struct SymbolicPath {
    std::string name;
    std::string folder;
};

static std::vector<SymbolicPath>& SymbolicPaths()
{
    static std::vector<SymbolicPath> paths;
    return paths;
}

// Splits the text at every separator; n separators give n + 1 parts, empty ones included.
static std::vector<std::string> SplitParts(std::string_view text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t at = text.find(separator); at != std::string_view::npos; at = text.find(separator, start)) {
        parts.emplace_back(text.substr(start, at - start));
        start = at + 1;
    }
    parts.emplace_back(text.substr(start));
    return parts;
}

// `lead` followed by the parts with the separator between them.
static std::string JoinParts(std::string_view lead, const std::vector<std::string>& parts, char separator)
{
    std::string text(lead);
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) text += separator;
        text += parts[i];
    }
    return text;
}

// A host-form path has a ':' and no '/'.
static bool IsHostForm(std::string_view path)
{
    return path.find(':') != std::string_view::npos && path.find('/') == std::string_view::npos;
}

// The native parts in host terms: "." and empty parts dropped, ".." as an empty part.
static int32_t HostParts(std::string_view native, std::vector<std::string>* parts)
{
    for (const std::string& part : SplitParts(native, '/')) {
        if (part.empty() || part == ".") continue;
        if (part.find(':') != std::string::npos) return HOST_ERR_BAD_PATH;
        parts->push_back(part == ".." ? std::string() : part);
    }
    return 0;
}

static int32_t LimitLength(std::string text, std::string* out)
{
    if (text.size() > PATH_MAX_BYTES) return HOST_ERR_PATH_TOO_LONG;
    *out = std::move(text);
    return 0;
}

int32_t HostNativeToHostForm(const std::string& native, std::string* hostForm)
{
    if (native == ".") return LimitLength(":", hostForm);
    if (native == "..") return LimitLength("::", hostForm);
    if (native.find('/') == std::string::npos) return LimitLength(native, hostForm);
    bool full = native.front() == '/';
    bool folder = native.back() == '/';
    std::vector<std::string> parts;
    int32_t error = HostParts(native, &parts);
    if (error != 0) return error;
    if (full && (parts.empty() || parts.front().empty())) return HOST_ERR_BAD_PATH;
    std::string text = JoinParts(full ? "" : ":", parts, ':');
    // A folder, a volume alone and a path ending in a parent part all end in ':'.
    bool endsInColon = !parts.empty() && (folder || parts.back().empty() || (full && parts.size() == 1));
    if (endsInColon) text += ':';
    return LimitLength(std::move(text), hostForm);
}

int32_t HostHostFormToNative(const std::string& hostForm, std::string* native)
{
    if (hostForm.find(':') == std::string::npos) return LimitLength(hostForm, native);
    if (hostForm.find('/') != std::string::npos) return HOST_ERR_BAD_PATH;
    bool full = hostForm.front() != ':';
    std::string_view body(hostForm);
    if (!full) body.remove_prefix(1);
    if (body.empty()) return LimitLength(".", native);
    // A trailing ':' leaves an empty last part: the path names a folder.
    std::vector<std::string> parts = SplitParts(body, ':');
    bool folder = parts.size() > 1 && parts.back().empty();
    if (folder) parts.pop_back();
    for (std::string& part : parts)
        if (part.empty()) part = "..";
    std::string text = JoinParts(full ? "/" : "", parts, '/');
    if (folder && !(full && parts.size() == 1)) text += '/';
    return LimitLength(std::move(text), native);
}

// Splits a path in either form after its last separator.
static int32_t SplitFullPath(const std::string& path, std::string* folder, std::string* name)
{
    size_t at = path.rfind(IsHostForm(path) ? ':' : '/');
    *folder = at == std::string::npos ? std::string() : path.substr(0, at + 1);
    *name = at == std::string::npos ? path : path.substr(at + 1);
    return name->size() > FILE_NAME_MAX_CHARS ? HOST_ERR_NAME_TOO_LONG : 0;
}

// Joins a file name or partial path (in either form) to a folder, in the folder's form.
static int32_t JoinPaths(const std::string& folder, const std::string& relative, std::string* joined)
{
    if (folder.empty()) return HOST_ERR_BAD_PATH;
    std::string partial;
    if (IsHostForm(folder)) {
        int32_t error = HostNativeToHostForm(relative, &partial);
        if (error != 0) return error;
        if (partial.find(':') != std::string::npos && partial.front() != ':') return HOST_ERR_BAD_PATH;
        std::string base = folder.back() == ':' ? folder.substr(0, folder.size() - 1) : folder;
        return LimitLength(
            base + ":" + (partial.empty() || partial.front() != ':' ? partial : partial.substr(1)), joined);
    }
    int32_t error = HostHostFormToNative(relative, &partial);
    if (error != 0) return error;
    if (!partial.empty() && partial.front() == '/') return HOST_ERR_BAD_PATH;
    std::string base =
        folder.size() > 1 && folder.back() == '/' ? folder.substr(0, folder.size() - 1) : folder;
    return LimitLength(base == "/" ? "/" + partial : base + "/" + partial, joined);
}

static bool SameNameIgnoringCase(const std::string& a, const char* b)
{
    return strcasecmp(a.c_str(), b) == 0;
}

template <typename T>
static T* AddressArg(const HostRequest& request, int32_t index)
{
    return reinterpret_cast<T*>(static_cast<uintptr_t>(request.args[index]));
}

// Reads a path buffer of at most 2000 bytes.
static int32_t PathArg(const HostRequest& request, int32_t index, std::string* path)
{
    const char* text = AddressArg<const char>(request, index);
    if (!text) return HOST_ERR_BAD_ARGUMENTS;
    size_t length = strnlen(text, PATH_BUFFER_BYTES);
    if (length > PATH_MAX_BYTES) return HOST_ERR_PATH_TOO_LONG;
    path->assign(text, length);
    return 0;
}

static void CopyOut(const std::string& text, char* buffer)
{
    std::memcpy(buffer, text.c_str(), text.size() + 1);
}

static int64_t ServeGetPathInfo2(const HostRequest& request)
{
    const char* name = AddressArg<const char>(request, 0);
    char* folderOut = AddressArg<char>(request, 1);
    if (!name || !folderOut) return HOST_ERR_BAD_ARGUMENTS;
    folderOut[0] = 0;
    for (const SymbolicPath& path : SymbolicPaths())
        if (SameNameIgnoringCase(path.name, name)) {
            // The caller's buffer holds 2001 bytes; a longer folder (from $HOME, say) is refused.
            if (path.folder.size() > PATH_MAX_BYTES) return HOST_ERR_PATH_TOO_LONG;
            CopyOut(path.folder, folderOut);
            return 0;
        }
    return HOST_ERR_NO_SYMBOLIC_PATH;
}

static int64_t ServeSplitFullPath(const HostRequest& request)
{
    char* folderOut = AddressArg<char>(request, 1);
    char* nameOut = AddressArg<char>(request, 2);
    if (!folderOut || !nameOut) return HOST_ERR_BAD_ARGUMENTS;
    folderOut[0] = 0;
    nameOut[0] = 0;
    std::string path, folder, name;
    int32_t error = PathArg(request, 0, &path);
    if (error == 0) error = SplitFullPath(path, &folder, &name);
    if (error != 0) return error;
    CopyOut(folder, folderOut);
    CopyOut(name, nameOut);
    return 0;
}

static int64_t ServeJoinPaths(const HostRequest& request)
{
    char* joinedOut = AddressArg<char>(request, 2);
    if (!joinedOut) return HOST_ERR_BAD_ARGUMENTS;
    joinedOut[0] = 0;
    std::string folder, relative, joined;
    int32_t error = PathArg(request, 0, &folder);
    if (error == 0) error = PathArg(request, 1, &relative);
    if (error == 0) error = JoinPaths(folder, relative, &joined);
    if (error != 0) return error;
    CopyOut(joined, joinedOut);
    return 0;
}

// Converts the path buffer of argument 0 in place; the buffer is left alone on failure.
static int64_t ConvertInPlace(const HostRequest& request,
                              int32_t (*convert)(const std::string&, std::string*))
{
    std::string path, converted;
    int32_t error = PathArg(request, 0, &path);
    if (error == 0) error = convert(path, &converted);
    if (error != 0) return error;
    CopyOut(converted, AddressArg<char>(request, 0));
    return 0;
}

static int64_t ServePathToHostForm(const HostRequest& request)
{
    return ConvertInPlace(request, HostNativeToHostForm);
}

static int64_t ServePathToNative(const HostRequest& request)
{
    return ConvertInPlace(request, HostHostFormToNative);
}

static const HostServiceEntry pathServices[] = {
    {MSG_GET_PATH_INFO2, 2, ServeGetPathInfo2}, {MSG_SPLIT_FULL_PATH, 3, ServeSplitFullPath},
    {MSG_JOIN_PATHS, 3, ServeJoinPaths},        {MSG_PATH_TO_HOST_FORM, 1, ServePathToHostForm},
    {MSG_PATH_TO_NATIVE, 1, ServePathToNative},
};

std::span<const HostServiceEntry> HostPathServices() { return pathServices; }

void HostSetSymbolicPath(const std::string& name, const std::string& folder)
{
    for (SymbolicPath& path : SymbolicPaths())
        if (SameNameIgnoringCase(path.name, name.c_str())) {
            path.folder = folder;
            return;
        }
    SymbolicPaths().push_back({name, folder});
}

void HostResetPaths()
{
    SymbolicPaths().clear();
    const char* home = std::getenv("HOME");
    HostSetSymbolicPath("home", home && home[0] == '/' ? home : "/");
    char working[PATH_BUFFER_BYTES];
    HostSetSymbolicPath("data", getcwd(working, sizeof working) ? working : "/");
}
