// The system's user interface besides the message box: the open and save file dialogs, window
// rectangles and placement, and the debugger break. The records have the system's byte layouts.
// Calls go to the installed implementation: the terminal one unless a test installs its own.
#pragma once
#include <cstddef>
#include <cstdint>

// A window's rectangle in screen pixels.
struct PlatformRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};
static_assert(offsetof(PlatformRect, left) == 0 && offsetof(PlatformRect, top) == 4);
static_assert(offsetof(PlatformRect, right) == 8 && offsetof(PlatformRect, bottom) == 12);
static_assert(sizeof(PlatformRect) == 16);

struct PlatformPoint {
    int32_t x;
    int32_t y;
};
static_assert(offsetof(PlatformPoint, y) == 4 && sizeof(PlatformPoint) == 8);

// A window's show state and its minimised, maximised and normal positions.
struct PlatformWindowPlacement {
    uint32_t length;  // PLATFORM_WINDOW_PLACEMENT_SIZE
    uint32_t flags;
    uint32_t showCmd;
    PlatformPoint ptMinPosition;
    PlatformPoint ptMaxPosition;
    PlatformRect rcNormalPosition;
};
static_assert(offsetof(PlatformWindowPlacement, length) == 0);
static_assert(offsetof(PlatformWindowPlacement, flags) == 4);
static_assert(offsetof(PlatformWindowPlacement, showCmd) == 8);
static_assert(offsetof(PlatformWindowPlacement, ptMinPosition) == 12);
static_assert(offsetof(PlatformWindowPlacement, ptMaxPosition) == 20);
static_assert(offsetof(PlatformWindowPlacement, rcNormalPosition) == 28);
static_assert(sizeof(PlatformWindowPlacement) == 44);

enum : uint32_t { PLATFORM_WINDOW_PLACEMENT_SIZE = 44 };

// The hook procedure of the file dialogs: dialog window, message, two parameters.
extern "C" {
using PlatformDialogHook = uintptr_t (*)(void* hookDialog, uint32_t message, uint64_t wParam, int64_t lParam);
}

// The record both file dialogs take (the system's OPENFILENAMEA).
struct PlatformOpenFileName {
    uint32_t lStructSize;  // PLATFORM_OPEN_FILE_NAME_SIZE
    uint32_t padding0;
    void* hwndOwner;
    void* hInstance;
    const char* lpstrFilter;  // pairs of texts (description, pattern), closed by an empty text
    char* lpstrCustomFilter;
    uint32_t nMaxCustFilter;
    uint32_t nFilterIndex;  // the chosen pair, counted from 1
    char* lpstrFile;        // in: the proposed file name; out: the chosen full path
    uint32_t nMaxFile;      // bytes of lpstrFile, terminating zero included
    uint32_t padding1;
    char* lpstrFileTitle;
    uint32_t nMaxFileTitle;
    uint32_t padding2;
    const char* lpstrInitialDir;
    const char* lpstrTitle;
    uint32_t Flags;
    uint16_t nFileOffset;     // out: where the file name begins in lpstrFile
    uint16_t nFileExtension;  // out: where the extension begins in lpstrFile (0 when none)
    const char* lpstrDefExt;  // appended, after a dot, to a chosen name without extension
    int64_t lCustData;
    PlatformDialogHook lpfnHook;
    const char* lpTemplateName;
    void* pvReserved;
    uint32_t dwReserved;
    uint32_t FlagsEx;
};
static_assert(offsetof(PlatformOpenFileName, lStructSize) == 0);
static_assert(offsetof(PlatformOpenFileName, hwndOwner) == 8);
static_assert(offsetof(PlatformOpenFileName, hInstance) == 16);
static_assert(offsetof(PlatformOpenFileName, lpstrFilter) == 24);
static_assert(offsetof(PlatformOpenFileName, lpstrCustomFilter) == 32);
static_assert(offsetof(PlatformOpenFileName, nMaxCustFilter) == 40);
static_assert(offsetof(PlatformOpenFileName, nFilterIndex) == 44);
static_assert(offsetof(PlatformOpenFileName, lpstrFile) == 48);
static_assert(offsetof(PlatformOpenFileName, nMaxFile) == 56);
static_assert(offsetof(PlatformOpenFileName, lpstrFileTitle) == 64);
static_assert(offsetof(PlatformOpenFileName, nMaxFileTitle) == 72);
static_assert(offsetof(PlatformOpenFileName, lpstrInitialDir) == 80);
static_assert(offsetof(PlatformOpenFileName, lpstrTitle) == 88);
static_assert(offsetof(PlatformOpenFileName, Flags) == 96);
static_assert(offsetof(PlatformOpenFileName, nFileOffset) == 100);
static_assert(offsetof(PlatformOpenFileName, nFileExtension) == 102);
static_assert(offsetof(PlatformOpenFileName, lpstrDefExt) == 104);
static_assert(offsetof(PlatformOpenFileName, lCustData) == 112);
static_assert(offsetof(PlatformOpenFileName, lpfnHook) == 120);
static_assert(offsetof(PlatformOpenFileName, lpTemplateName) == 128);
static_assert(offsetof(PlatformOpenFileName, pvReserved) == 136);
static_assert(offsetof(PlatformOpenFileName, dwReserved) == 144);
static_assert(offsetof(PlatformOpenFileName, FlagsEx) == 148);
static_assert(sizeof(PlatformOpenFileName) == 152);

enum : uint32_t { PLATFORM_OPEN_FILE_NAME_SIZE = 152 };

// Dialog flags.
enum : uint32_t {
    PLATFORM_OFN_OVERWRITEPROMPT = 0x00000002,
    PLATFORM_OFN_HIDEREADONLY = 0x00000004,
    PLATFORM_OFN_NOCHANGEDIR = 0x00000008,
    PLATFORM_OFN_ENABLEHOOK = 0x00000020,
    PLATFORM_OFN_PATHMUSTEXIST = 0x00000800,
    PLATFORM_OFN_FILEMUSTEXIST = 0x00001000,
    PLATFORM_OFN_EXPLORER = 0x00080000,
    PLATFORM_OFN_ENABLESIZING = 0x00800000,
};

// Extended error numbers of the file dialogs (0 after a cancel).
enum : uint32_t {
    PLATFORM_CDERR_STRUCTSIZE = 0x0001,
    PLATFORM_CDERR_INITIALIZATION = 0x0002,
    PLATFORM_FNERR_BUFFERTOOSMALL = 0x3003,
};

// The dialog-initialisation window message.
enum : uint32_t { PLATFORM_WM_INITDIALOG = 0x0110 };

// One implementation of the user interface. Dialogs return nonzero when a file was chosen, 0 for a
// cancel or a failure, which extendedError then tells apart; window calls return nonzero on success.
struct PlatformUserInterface {
    int32_t (*getOpenFileName)(PlatformOpenFileName* record);
    int32_t (*getSaveFileName)(PlatformOpenFileName* record);
    uint32_t (*extendedError)();
    void* (*getParent)(void* window);
    int32_t (*getWindowRect)(void* window, PlatformRect* rect);
    int32_t (*getWindowPlacement)(void* window, PlatformWindowPlacement* placement);
    int32_t (*setWindowPlacement)(void* window, const PlatformWindowPlacement* placement);
    void (*debugBreak)();
};

// Installs an implementation; null restores the terminal one.
void PlatformSetUserInterface(const PlatformUserInterface* implementation);

// The system's calls, through the installed implementation.
int32_t PlatformGetOpenFileName(PlatformOpenFileName* record);
int32_t PlatformGetSaveFileName(PlatformOpenFileName* record);
uint32_t PlatformCommDlgExtendedError();
void* PlatformGetParent(void* window);
int32_t PlatformGetWindowRect(void* window, PlatformRect* rect);
int32_t PlatformGetWindowPlacement(void* window, PlatformWindowPlacement* placement);
int32_t PlatformSetWindowPlacement(void* window, const PlatformWindowPlacement* placement);
void PlatformDebugBreak();
