// The open and save file dialogs, owned by the host's client window and opening in the host's
// remembered folder, and the host's own dialogs (messages 288 and 289).
#pragma once
#include <cstdint>

// Result of a dialog the user cancelled.
enum : int32_t { FILE_DIALOG_CANCELLED = -1 };

// Asks for an existing file. filter is the system's filter text (empty: all files); filterIndex
// (may be null) selects its pair from 1 and receives the chosen one; initialFolder (empty: the
// host's remembered one) is where the dialog opens; filePath, a 2001-byte buffer, proposes its file
// name and receives the chosen full path. Returns 0, -1 when cancelled (filePath and *filterIndex
// untouched), 978 off the main thread, 248 for an initial folder over 2000 bytes, or the host code
// of the dialog's error, which is also shown to the user.
int32_t ZEKOpenFileDialog(const char* prompt, const char* filter, int32_t* filterIndex,
                          const char* initialFolder, char* filePath);

// Asks for a file to write, as ZEKOpenFileDialog but with the text-file filter as the built-in one,
// a question before overwriting, and defaultExtension appended to a name typed without extension.
int32_t ZEKSaveFileDialog(const char* prompt, const char* filter, int32_t* filterIndex,
                          const char* initialFolder, const char* defaultExtension, char* filePath);

// Pass their arguments unchanged to the host's own open (288) and save (289) dialog services and
// return the host's result.
int64_t ZEKOpenFileDialogViaHost(int32_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4, uintptr_t a5,
                                 uintptr_t a6, uintptr_t a7, uintptr_t a8);
int64_t ZEKSaveFileDialogViaHost(int32_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4, uintptr_t a5,
                                 uintptr_t a6, uintptr_t a7, uintptr_t a8);
