// General services: commands, the command line, errors and their texts, the last occurrence
// of a character, preferences and the clipboard.
#include "host/host_general_services.h"

#include <cstring>
#include <map>

#include "host/host_operations.h"
#include "host/host_state.h"
#include "host/module_loader.h"

namespace {

struct GeneralState {
    HostCommandLineEntry commandLine;
    std::vector<HostReportedError> errors;
    std::map<uint32_t, std::string> clipboard;
    std::map<std::string, std::string> preferences;  // module path → saved bytes
};

GeneralState& State()
{
    static GeneralState state;
    return state;
}

// Messages 9 and 70: run a command line as if typed; the operation's code is the answer.
int64_t ServeCommand(const HostRequest& r)
{
    auto command = HostArgAddress<const char>(r, 0);
    if (!command) return HOST_ERR_BAD_ARGUMENTS;
    std::string error;
    return HostRunCommand(command, &error);
}

int64_t ServePutCommandLine(const HostRequest& r)
{
    auto text = HostArgAddress<const char>(r, 0);
    if (!text) return HOST_ERR_BAD_ARGUMENTS;
    State().commandLine = {text, HostArgInt(r, 1)};
    return 0;
}

int64_t ServeReportError(const HostRequest& r)
{
    auto text = HostArgAddress<const char>(r, 0);
    State().errors.push_back({text ? text : "", HostArgInt(r, 1)});
    return 0;
}

// Message 180: the text of one of the host's codes into a 256-byte buffer.
int64_t ServeErrorMessage(const HostRequest& r)
{
    auto buffer = HostArgAddress<char>(r, 1);
    int32_t code = HostArgInt(r, 0);
    if (!buffer) return HOST_ERR_BAD_ARGUMENTS;
    std::string text = HostErrorMessage(code);
    if (text == "error " + std::to_string(code)) return HOST_ERR_UNKNOWN_ERROR_CODE;
    text.resize(std::min<size_t>(text.size(), 255));
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return 0;
}

// Message 174: the address of the character's last occurrence in the text, or 0.
int64_t ServeFindLastChar(const HostRequest& r)
{
    auto text = HostArgAddress<const char>(r, 0);
    if (!text) return 0;
    const char* found = std::strrchr(text, static_cast<char>(HostArgInt(r, 1)));
    // The terminating zero is not an occurrence.
    if (!found || *found == 0) return 0;
    return static_cast<int64_t>(reinterpret_cast<uintptr_t>(found));
}

// Message 161: keeps a copy of the handle's bytes for the loaded module.
int64_t ServeSavePreferences(const HostRequest& r)
{
    auto prefs = HostArgAddress<char*>(r, 0);
    if (!prefs) return HOST_ERR_BAD_ARGUMENTS;
    int64_t size = HostHandleSize(prefs);
    State().preferences[HostModulePath()] = std::string(*prefs, static_cast<size_t>(size));
    return 0;
}

// Message 162: a new handle with the saved bytes, which the caller then owns; null when none.
int64_t ServeGetPreferences(const HostRequest& r)
{
    auto out = HostArgAddress<Handle>(r, 0);
    if (!out) return HOST_ERR_BAD_ARGUMENTS;
    *out = nullptr;
    auto it = State().preferences.find(HostModulePath());
    if (it == State().preferences.end()) return 0;
    Handle copy = HostNewHandle(static_cast<int64_t>(it->second.size()));
    if (!copy) return HOST_ERR_MEMORY_FULL;
    std::memcpy(*copy, it->second.data(), it->second.size());
    *out = copy;
    return 0;
}

// Message 290 (type, flags, handle, address of a 64-bit count or 0): the handle is resized to
// the clipboard's bytes of that type and filled; the count receives their number.
int64_t ServeGetClipboard(const HostRequest& r)
{
    auto data = HostArgAddress<char*>(r, 2);
    auto count = HostArgAddress<int64_t>(r, 3);
    if (!data) return HOST_ERR_BAD_ARGUMENTS;
    std::string bytes;
    if (!HostClipboardData(static_cast<uint32_t>(r.args[0]), &bytes)) return HOST_ERR_NO_CLIPBOARD_DATA;
    if (int32_t err = HostReplaceHandleBlock(data, static_cast<int64_t>(bytes.size()))) return err;
    std::memcpy(*data, bytes.data(), bytes.size());
    if (count) *count = static_cast<int64_t>(bytes.size());
    return 0;
}

// Message 291 (type, flags, address of the bytes, their 64-bit count).
int64_t ServeSetClipboard(const HostRequest& r)
{
    auto data = HostArgAddress<const char>(r, 2);
    auto count = static_cast<int64_t>(r.args[3]);
    if ((!data && count != 0) || count < 0) return HOST_ERR_BAD_ARGUMENTS;
    HostSetClipboardData(static_cast<uint32_t>(r.args[0]),
                         std::string(data ? data : "", static_cast<size_t>(count)));
    return 0;
}

const HostServiceEntry generalServices[] = {
    {9, 1, ServeCommand},           {70, 1, ServeCommand},         {49, 2, ServePutCommandLine},
    {46, 2, ServeReportError},      {180, 2, ServeErrorMessage},   {174, 2, ServeFindLastChar},
    {161, 1, ServeSavePreferences}, {162, 1, ServeGetPreferences}, {290, 4, ServeGetClipboard},
    {291, 4, ServeSetClipboard},
};

}  // namespace

std::span<const HostServiceEntry> HostGeneralServices() { return generalServices; }

HostCommandLineEntry HostCommandLine() { return State().commandLine; }

std::vector<HostReportedError> HostReportedErrors() { return State().errors; }

bool HostClipboardData(uint32_t type, std::string* bytes)
{
    auto it = State().clipboard.find(type);
    if (it == State().clipboard.end()) return false;
    *bytes = it->second;
    return true;
}

void HostSetClipboardData(uint32_t type, const std::string& bytes) { State().clipboard[type] = bytes; }

bool HostSavedPreferences(std::string* bytes)
{
    auto it = State().preferences.find(HostModulePath());
    if (it == State().preferences.end()) return false;
    *bytes = it->second;
    return true;
}

void HostResetGeneralServices()
{
    State() = GeneralState();
    HostResetServiceAnswers();
}
