// Message boxes are asked on the terminal; the beep is the terminal bell when there is a terminal.
#include "platform/message_box.h"

#include <unistd.h>

#include <cstdio>

#include "platform/terminal_user_interface.h"

static PlatformMessageBoxSink messageBoxSink = nullptr;
static PlatformBeepSink beepSink = nullptr;

int32_t PlatformMessageBox(void* owner, const char* text, const char* title, uint32_t type)
{
    if (messageBoxSink) return messageBoxSink(owner, text, title, type);
    return PlatformTerminalMessageBox(owner, text, title, type);
}

void PlatformMessageBeep(uint32_t type)
{
    if (beepSink) {
        beepSink(type);
        return;
    }
    // The terminal bell, only where standard error is a terminal.
    if (isatty(STDERR_FILENO)) std::fputc('\a', stderr);
}

void PlatformSetMessageBoxSink(PlatformMessageBoxSink sink) { messageBoxSink = sink; }

void PlatformSetBeepSink(PlatformBeepSink sink) { beepSink = sink; }
