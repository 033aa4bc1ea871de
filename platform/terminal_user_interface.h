// The user interface on a text terminal: message boxes and file dialogs become prompts, asked when
// both the answer and the prompt descriptors are terminals. Without a terminal a message box writes
// its text and answers as if closed, and a dialog answers "cancel". There are no windows here.
#pragma once
#include <cstdint>
#include <string>

#include "platform/user_interface.h"

// The terminal implementation of the user interface.
const PlatformUserInterface& PlatformTerminalUserInterface();

// Asks the message box's buttons on the terminal; returns the chosen button, or the button that
// closes the box (OK, Cancel, or No for Yes/No) at the end of input or without a terminal.
int32_t PlatformTerminalMessageBox(void* owner, const char* text, const char* title, uint32_t type);

// Sets the descriptors answers are read from and prompts written to (standard input and standard
// error unless set); negative values restore those.
void PlatformSetTerminalDescriptors(int input, int output);

// The text as it is safe to show on a terminal: valid UTF-8 unchanged, a carriage return (alone or
// before a line feed) as a line feed, a tab as it is, every other control character and every byte
// that is not part of valid UTF-8 as \xHH, so that no text can drive the terminal.
std::string PlatformTerminalText(const char* text);
