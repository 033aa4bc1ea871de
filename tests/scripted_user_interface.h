// A user interface for tests: records every message box, dialog and window call with what it
// received, and plays back the answers a test queued. Dialogs without a queued answer cancel.
#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/user_interface.h"

struct ScriptedMessageBox {
    void* owner;
    std::string text;
    std::string title;
    uint32_t type;
};

// A dialog call: the record as received and copies of the texts it pointed to.
struct ScriptedDialog {
    bool save;
    PlatformOpenFileName record;
    std::vector<std::string> filter;  // the filter's texts in order, without the closing empty one
    std::string file;
    std::string initialFolder;
    std::string title;
    std::string defaultExtension;
};

struct ScriptedDialogAnswer {
    bool chosen;
    uint32_t extendedError;  // read after a dialog that was not chosen
    std::string path;        // stored into the file buffer when chosen
    uint32_t filterIndex;    // stored when chosen; 0 keeps the record's
};

struct ScriptedWindow {
    bool hasRect;
    PlatformRect rect;
    PlatformWindowPlacement placement;
    void* parent;
};

struct ScriptedUserInterface {
    std::deque<int32_t> messageBoxAnswers;  // empty: IDOK
    std::deque<ScriptedDialogAnswer> dialogAnswers;
    std::map<void*, ScriptedWindow> windows;
    std::vector<ScriptedMessageBox> messageBoxes;
    std::vector<ScriptedDialog> dialogs;
    std::vector<std::pair<void*, PlatformWindowPlacement>> placementsSet;
    int32_t debugBreaks = 0;
    uint32_t extendedError = 0;
};

ScriptedUserInterface& Scripted();

// Installs the scripted interface (message boxes included) with fresh state; Remove restores the
// terminal one and the default message box.
void InstallScriptedUserInterface();
void RemoveScriptedUserInterface();
