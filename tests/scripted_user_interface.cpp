// The scripted user interface's plumbing.
#include "tests/scripted_user_interface.h"

#include <cstring>

#include "platform/message_box.h"

// Function-local static, so one state object serves every callback and is created on first use.
// Install resets it by assigning a fresh value.
ScriptedUserInterface& Scripted()
{
    static ScriptedUserInterface scripted;
    return scripted;
}

// Records each call, storing a null text or title as an empty string. It then answers from the
// front of messageBoxAnswers.
static int32_t ScriptedMessageBoxCall(void* owner, const char* text, const char* title, uint32_t type)
{
    ScriptedUserInterface& ui = Scripted();
    ui.messageBoxes.push_back({owner, text ? text : "", title ? title : "", type});
    // With nothing queued, every box reads as OK, so tests that ignore message boxes need not
    // queue answers.
    if (ui.messageBoxAnswers.empty()) return PLATFORM_IDOK;
    int32_t answer = ui.messageBoxAnswers.front();
    ui.messageBoxAnswers.pop_front();
    return answer;
}

// Splits a filter list in which each text ends at its own null and an empty text ends the list; a
// null pointer gives no texts. Example: "Text\0*.txt\0\0" gives {"Text", "*.txt"}.
static std::vector<std::string> FilterTexts(const char* filter)
{
    std::vector<std::string> texts;
    for (const char* at = filter; at && *at; at += std::strlen(at) + 1) texts.emplace_back(at);
    return texts;
}

static int32_t RunScriptedDialog(PlatformOpenFileName* record, bool save)
{
    ScriptedUserInterface& ui = Scripted();
    auto text = [](const char* t) { return std::string(t ? t : ""); };
    // The record and its texts are copied before an answer writes into lpstrFile, so tests see the
    // name that was proposed, not the one chosen.
    ui.dialogs.push_back({save, *record, FilterTexts(record->lpstrFilter), text(record->lpstrFile),
                          text(record->lpstrInitialDir), text(record->lpstrTitle),
                          text(record->lpstrDefExt)});
    // The default answer for an empty queue is not chosen with extended error 0, which reads as a
    // plain cancel.
    ScriptedDialogAnswer answer{false, 0, "", 0};
    if (!ui.dialogAnswers.empty()) {
        answer = ui.dialogAnswers.front();
        ui.dialogAnswers.pop_front();
    }
    // A chosen answer sets the error to 0, so a code left by an earlier cancel does not linger.
    ui.extendedError = answer.chosen ? 0 : answer.extendedError;
    if (!answer.chosen) return 0;
    // Copies the path and its terminating null into the caller's file buffer.
    std::memcpy(record->lpstrFile, answer.path.c_str(), answer.path.size() + 1);
    // A filterIndex of 0 leaves the caller's nFilterIndex as it was.
    if (answer.filterIndex != 0) record->nFilterIndex = answer.filterIndex;
    return 1;
}

static int32_t ScriptedOpen(PlatformOpenFileName* record) { return RunScriptedDialog(record, false); }

static int32_t ScriptedSave(PlatformOpenFileName* record) { return RunScriptedDialog(record, true); }

static uint32_t ScriptedExtendedError() { return Scripted().extendedError; }

// Unknown handles give null, which each caller turns into a 0 result or a null parent.
static ScriptedWindow* FindWindow(void* window)
{
    auto found = Scripted().windows.find(window);
    return found == Scripted().windows.end() ? nullptr : &found->second;
}

static void* ScriptedParent(void* window)
{
    ScriptedWindow* known = FindWindow(window);
    return known ? known->parent : nullptr;
}

static int32_t ScriptedWindowRect(void* window, PlatformRect* rect)
{
    ScriptedWindow* known = FindWindow(window);
    // A known window without hasRect fails like an unknown one and leaves *rect unwritten.
    if (!known || !known->hasRect) return 0;
    *rect = known->rect;
    return 1;
}

static int32_t ScriptedWindowPlacement(void* window, PlatformWindowPlacement* placement)
{
    ScriptedWindow* known = FindWindow(window);
    if (!known) return 0;
    *placement = known->placement;
    return 1;
}

static int32_t ScriptedSetWindowPlacement(void* window, const PlatformWindowPlacement* placement)
{
    // Records the call without changing the window's stored placement, so a later placement query
    // still returns the scripted value.
    Scripted().placementsSet.emplace_back(window, *placement);
    return 1;
}

static void ScriptedDebugBreak() { ++Scripted().debugBreaks; }

// Positional aggregate initialization: the functions must stay in the order of
// PlatformUserInterface's fields.
static const PlatformUserInterface scriptedInterface = {
    ScriptedOpen,
    ScriptedSave,
    ScriptedExtendedError,
    ScriptedParent,
    ScriptedWindowRect,
    ScriptedWindowPlacement,
    ScriptedSetWindowPlacement,
    ScriptedDebugBreak,
};

void InstallScriptedUserInterface()
{
    // Clears every queue, record and counter so nothing from an earlier test carries over.
    Scripted() = ScriptedUserInterface();
    PlatformSetMessageBoxSink(ScriptedMessageBoxCall);
    PlatformSetUserInterface(&scriptedInterface);
}

void RemoveScriptedUserInterface()
{
    // Scripted() is left as it is, so a test can still inspect the records after removing the
    // interface.
    PlatformSetMessageBoxSink(nullptr);
    PlatformSetUserInterface(nullptr);
}
