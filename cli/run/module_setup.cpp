// Loading Drevlin-64.zek into the stand-in host and passing its notices on to standard error.
#include "cli/run/module_setup.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

#include <opencv2/core/utility.hpp>
#include <opencv2/core/utils/logger.hpp>

#include "cli/run/exit_codes.h"
#include "cli/run/terminal_text.h"
#include "host/host_operations.h"
#include "host/module_loader.h"
#include "host/module_resources.h"
#include "host/stand_in_host.h"
#include "platform/resources.h"

namespace {

// Notices already passed on; the host keeps every notice since HostReset.
size_t forwardedNotices = 0;

// Takes the folder from the /proc/self/exe link; on any error it returns "", which FindModuleFile
// turns into a message asking for --module.
std::string ExecutableFolder()
{
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : self.parent_path().string();
}

// The error_code overload makes a missing or unreadable path give false instead of throwing.
bool IsRegularFile(const std::string& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

}  // namespace

// A requested path is judged by its status type alone, so the message tells a missing path, a
// folder and anything else (a socket, a device) apart. Without a request, the program's folder is
// tried first and then its parent, and the first regular file wins.
int32_t FindModuleFile(const std::string& requested, std::string* path, std::string* message)
{
    if (!requested.empty()) {
        std::error_code error;
        const std::filesystem::file_status status = std::filesystem::status(requested, error);
        if (status.type() != std::filesystem::file_type::regular) {
            const char* why = status.type() == std::filesystem::file_type::not_found ? "does not exist"
                              : status.type() == std::filesystem::file_type::directory
                                  ? "is a folder, not a module file"
                                  : "is not a regular file";
            *message = "module file " + requested + " " + why;
            return EXITCODE_MODULE;
        }
        // dlopen searches the library path for a bare file name; an absolute path loads this very file.
        *path = std::filesystem::absolute(requested, error).string();
        // When no absolute form can be made, the path is kept as the user gave it.
        if (error) *path = requested;
        return EXITCODE_OK;
    }
    const std::string folder = ExecutableFolder();
    if (folder.empty()) {
        *message =
            std::string("cannot tell where the program lies to find ") + MODULE_FILE_NAME + "; use --module";
        return EXITCODE_MODULE;
    }
    // With the program in build/cli, for example, this tries build/cli/<module> and then
    // build/<module>.
    const std::filesystem::path candidates[] = {std::filesystem::path(folder) / MODULE_FILE_NAME,
                                                std::filesystem::path(folder).parent_path() /
                                                    MODULE_FILE_NAME};
    for (const std::filesystem::path& candidate : candidates) {
        if (IsRegularFile(candidate.string())) {
            *path = candidate.string();
            return EXITCODE_OK;
        }
    }
    *message = std::string(MODULE_FILE_NAME) + " is neither in " + candidates[0].parent_path().string() +
               " nor in " + candidates[1].parent_path().string() + "; build it or use --module";
    return EXITCODE_MODULE;
}

// The resource section is read first, and the operation list is looked up only when that
// succeeded. The first step that fails gives the code that picks the reason. Both buffers are
// freed at once, because only the status codes are used.
int32_t CheckModuleFile(const std::string& path, std::string* message)
{
    uint8_t* section = nullptr;
    uint32_t size = 0;
    const int32_t sectionCode =
        PlatformReadElfSection(path.c_str(), PLATFORM_RESOURCE_SECTION, &section, &size);
    PlatformFreeElfSection(section);
    uint8_t* operations = nullptr;
    const int32_t listCode = sectionCode != 0
                                 ? sectionCode
                                 : PlatformLoadResource(path.c_str(), "ZEKC", 0, MODULE_RESOURCE_ID,
                                                        PLATFORM_LANGUAGE_ANY, &operations, &size);
    PlatformFreeResource(operations);
    if (listCode == 0) return EXITCODE_OK;
    std::string why;
    // The three not-found codes of the resource lookup all mean the list is absent, so they share
    // one reason.
    switch (listCode) {
        case PLATFORM_ERROR_BAD_EXE_FORMAT:
            why = "it is not a 64-bit little-endian ELF file, or it is cut short or damaged";
            break;
        case PLATFORM_ERROR_SECTION_NOT_FOUND: why = "it carries no resources (no .rsrc section)"; break;
        case PLATFORM_ERROR_INVALID_DATA: why = "its resources are damaged"; break;
        case PLATFORM_ERROR_RESOURCE_TYPE_NOT_FOUND:
        case PLATFORM_ERROR_RESOURCE_NAME_NOT_FOUND:
        case PLATFORM_ERROR_RESOURCE_LANG_NOT_FOUND:
            why = "it has no operation list (resource 'ZEKC' " + std::to_string(MODULE_RESOURCE_ID) + ")";
            break;
        default: why = "it cannot be read (error " + std::to_string(listCode) + ")"; break;
    }
    *message = path + ": not a valid module file: " + why;
    return EXITCODE_MODULE;
}

// The order matters: check the file, restart the host, load and run the module's start, forward
// its notices, and only then judge the result and the registered operations.
int32_t LoadDrevlinModule(const std::string& path, std::string* message)
{
    if (const int32_t status = CheckModuleFile(path, message)) return status;
    // Nobody reads the call log here, and a long run would fill memory with it.
    HostConfig config;
    config.callLogLimit = 0;
    HostReset(config);
    // The counter restarts with the host because HostReset starts a fresh notice list. A stale
    // count would skip the new module's first notices.
    forwardedNotices = 0;
    int32_t zekMainReturn = 0;
    int64_t zekResult = 0;
    std::string error;
    if (HostLoadModule(path.c_str(), &zekMainReturn, &zekResult, &error) != 0) {
        *message = path + ": " + error;
        return EXITCODE_MODULE;
    }
    // Notices go out before the result is judged, so a module that refuses to start still gets its
    // own explanation onto standard error.
    ForwardModuleNotices();
    if (zekResult != 0) {
        // A result outside int32 range is looked up as -1, while the message still prints the full
        // value. For example, 5000000000 looks up -1 but the message shows "(error 5000000000)".
        const int32_t code =
            zekResult >= INT32_MIN && zekResult <= INT32_MAX ? static_cast<int32_t>(zekResult) : -1;
        *message = path + " refused to start: " + HostErrorMessage(code) + " (error " +
                   std::to_string(zekResult) + ")";
        return EXITCODE_MODULE;
    }
    if (HostRegisteredOperations().empty()) {
        *message = path + " registered no operations";
        return EXITCODE_MODULE;
    }
    return EXITCODE_OK;
}

// Each call copies the host's whole list and prints only the entries from forwardedNotices on. The
// counter advances past each one as it is printed.
void ForwardModuleNotices()
{
    const std::vector<std::string> notices = HostNotices();
    // A progress bar may stand on the current line of a terminal: the notices start on a clean one.
    if (forwardedNotices < notices.size() && isatty(STDERR_FILENO) == 1) std::fputs("\r\033[K", stderr);
    for (; forwardedNotices < notices.size(); ++forwardedNotices) {
        std::string text = notices[forwardedNotices];
        while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
        // Tavra's notices end their lines with '\r': each becomes a line of its own, escaped.
        size_t start = 0;
        // Each piece between '\r' characters is printed as one line. "a\rb" prints "a" and then
        // "b", and an empty notice prints one empty line. Setting start one past the end on the
        // last piece ends the loop.
        for (size_t end = text.find('\r'); start <= text.size(); end = text.find('\r', start)) {
            if (end == std::string::npos) end = text.size();
            std::fprintf(stderr, "%s\n", TerminalText(text.substr(start, end - start)).c_str());
            start = end + 1;
        }
    }
}

int32_t ApplyOpenCvSettings(int32_t requested, bool quiet)
{
    // The core count is held to at least 1. A request of 0 or less means every core, and larger
    // requests are capped: 16 asked for on 8 cores gives 8.
    const int32_t cores = std::max(1, cv::getNumberOfCPUs());
    const int32_t threads = requested > 0 ? std::min(requested, cores) : cores;
    cv::setNumThreads(threads);
    // The log level is only ever raised here. Without quiet it is left as it was.
    if (quiet) cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_ERROR);
    return threads;
}
