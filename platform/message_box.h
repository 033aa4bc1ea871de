// Message boxes and the system beep. Unless a test replaces it, a message box is asked on the
// terminal (platform/terminal_user_interface.h); without one its text goes to standard error.
#pragma once
#include <cstdint>

// Button sets (the low four bits of the type) and the exclamation sound.
enum : uint32_t {
    PLATFORM_MB_OK = 0x0,
    PLATFORM_MB_OKCANCEL = 0x1,
    PLATFORM_MB_YESNOCANCEL = 0x3,
    PLATFORM_MB_YESNO = 0x4,
    PLATFORM_MB_TYPEMASK = 0xF,
    PLATFORM_MB_ICONEXCLAMATION = 0x30,
};
// The buttons a message box answers with.
enum : int32_t { PLATFORM_IDOK = 1, PLATFORM_IDCANCEL = 2, PLATFORM_IDYES = 6, PLATFORM_IDNO = 7 };

using PlatformMessageBoxSink = int32_t (*)(void* owner, const char* text, const char* title, uint32_t type);
using PlatformBeepSink = void (*)(uint32_t type);

// Shows a message box owned by `owner` with the type's button set; returns the button that closed it.
int32_t PlatformMessageBox(void* owner, const char* text, const char* title, uint32_t type);

// Sounds the system beep of the given type: the terminal bell on standard error when that is a
// terminal, nothing otherwise; a sink set for tests receives the type instead.
void PlatformMessageBeep(uint32_t type);

// Replace the message box or the beep, for tests; null restores the default.
void PlatformSetMessageBoxSink(PlatformMessageBoxSink sink);
void PlatformSetBeepSink(PlatformBeepSink sink);
