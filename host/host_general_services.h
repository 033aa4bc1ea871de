// What the stand-in host keeps for its general services: the command line, reported errors,
// the clipboard, each module's preferences, and the answers of services it only logs.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum : int32_t {
    HOST_ERR_UNKNOWN_ERROR_CODE = 9070,  // message 180 for a code the host has no text for
    HOST_ERR_NO_CLIPBOARD_DATA = 9071,   // the clipboard holds nothing of that type
};

// The text and mode last put on the command line (message 49).
struct HostCommandLineEntry {
    std::string text;
    int32_t mode = 0;
};
HostCommandLineEntry HostCommandLine();

// Errors reported with message 46: routine text and code.
struct HostReportedError {
    std::string text;
    int32_t code;
};
std::vector<HostReportedError> HostReportedErrors();

// The bytes the clipboard holds for a four-character type; false when none.
bool HostClipboardData(uint32_t type, std::string* bytes);
void HostSetClipboardData(uint32_t type, const std::string& bytes);

// The preferences saved for the loaded module (message 161); false when none were saved.
bool HostSavedPreferences(std::string* bytes);

// Services the host only logs answer 0 unless a test sets another answer for the code; an
// answer set for a served message replaces its service until the next HostReset.
void HostSetServiceAnswer(int32_t message, int64_t answer);

// Forgets all of the above (called by HostReset).
void HostResetGeneralServices();
