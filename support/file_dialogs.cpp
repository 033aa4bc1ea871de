// The file dialogs: one routine fills the system's record, shows it, retries once without the
// initial name and folder when the system reports an error, and hands the choice back.
#include "support/file_dialogs.h"

#include <cstring>

#include "bridge/bridge_utilities.h"
#include "bridge/error_codes.h"
#include "bridge/host_catalogue.h"
#include "bridge/host_dispatch.h"
#include "bridge/host_exports.h"
#include "bridge/main_thread.h"
#include "bridge/message_codes.h"
#include "bridge/path_limits.h"
#include "platform/user_interface.h"
#include "support/path_utilities.h"
#include "support/window_placement.h"

// Each public dialog routine pairs a fixed FileDialogKind (routine name, built-in filter, flags,
// the system call that shows it) with a FileDialogRequest of the caller's texts and passes both to
// RunFileDialog. RunFileDialog fills local folder and file buffers, then points the system record
// at them, so clearing those buffers changes what a second showing sees. The host's remembered
// folder is read when the caller gives no folder and written both with the caller's folder and
// with the chosen path. The ViaHost routines bypass all of this and forward their arguments to the
// host.
enum : uint32_t {
    OPEN_DIALOG_FLAGS = PLATFORM_OFN_HIDEREADONLY | PLATFORM_OFN_NOCHANGEDIR | PLATFORM_OFN_ENABLEHOOK |
                        PLATFORM_OFN_PATHMUSTEXIST | PLATFORM_OFN_FILEMUSTEXIST | PLATFORM_OFN_EXPLORER |
                        PLATFORM_OFN_ENABLESIZING,
    SAVE_DIALOG_FLAGS = PLATFORM_OFN_OVERWRITEPROMPT | PLATFORM_OFN_HIDEREADONLY | PLATFORM_OFN_NOCHANGEDIR |
                        PLATFORM_OFN_ENABLEHOOK | PLATFORM_OFN_PATHMUSTEXIST | PLATFORM_OFN_EXPLORER |
                        PLATFORM_OFN_ENABLESIZING,
};
// Pins both flag sets to fixed values, so a change in any platform flag constant stops the build
// instead of silently changing the dialogs.
static_assert(OPEN_DIALOG_FLAGS == 0x0088182C && SAVE_DIALOG_FLAGS == 0x0088082E);

// Built-in filters: each string literal's own terminating zero closes the list.
static const char openDialogFilter[] = "All Files (*.*)\0*.*\0";
// Used only when the caller's filter is null or empty.
static const char saveDialogFilter[] = "Text Files (*.txt)\0*.txt\0";

struct FileDialogKind {
    const char* routineName;
    const char* builtInFilter;
    uint32_t flags;
    // Returns non-zero when the user chose a file, zero on cancel or error.
    int32_t (*show)(PlatformOpenFileName* record);
};

static const FileDialogKind openDialog = {"ZEKOpenFileDialog", openDialogFilter, OPEN_DIALOG_FLAGS,
                                          PlatformGetOpenFileName};
static const FileDialogKind saveDialog = {"ZEKSaveFileDialog", saveDialogFilter, SAVE_DIALOG_FLAGS,
                                          PlatformGetSaveFileName};

// The caller's texts as they reach the dialog.
struct FileDialogRequest {
    const char* prompt;
    const char* filter;
    // May be null; then the dialog starts on pair 1 and no choice is reported back.
    int32_t* filterIndex;
    const char* initialFolder;
    const char* defaultExtension;  // null for the open dialog
    // Both proposes the initial file name and receives the chosen full path, so it must hold
    // PATH_BUFFER_BYTES bytes.
    char* filePath;
};

// Treating null and "" alike lets callers pass either for filter and initialFolder.
static bool IsEmpty(const char* text) { return !text || !text[0]; }

// Fills the dialog's folder buffer: the host's remembered folder, or the caller's, which the host
// then remembers. Returns 0, or 248 when the caller's folder does not fit the buffer.
static int32_t TakeInitialFolder(const char* initialFolder, char* folder)
{
    folder[0] = 0;
    if (IsEmpty(initialFolder)) {
        GetStandardFileWinPath(folder);
        // Forces a terminator at the buffer's last byte, whatever the host wrote.
        folder[PATH_BUFFER_BYTES - 1] = 0;
        return 0;
    }
    size_t length = std::strlen(initialFolder);
    // The copy needs length + 1 bytes, so a folder of PATH_BUFFER_BYTES - 1 bytes fits and one of
    // PATH_BUFFER_BYTES bytes is refused.
    if (length >= PATH_BUFFER_BYTES) return ERR_PATH_TOO_LONG;
    std::memcpy(folder, initialFolder, length + 1);
    // This happens before the dialog is shown, so even a cancelled dialog leaves the caller's
    // folder remembered.
    SetStandardFileWinPath(initialFolder);
    return 0;
}

// Fills the file buffer with the file-name part of the caller's path; empty when there is none.
static void TakeInitialName(const char* filePath, char* file)
{
    char name[FILE_NAME_BUFFER_BYTES];
    file[0] = 0;
    // When no name can be taken from the path, the dialog opens with an empty name.
    if (ZEKFileNameOfPath(filePath, name) == 0) std::memcpy(file, name, std::strlen(name) + 1);
}

static void FillRecord(PlatformOpenFileName& record, const FileDialogKind& kind,
                       const FileDialogRequest& request, char* file, const char* folder)
{
    // Zeroing leaves every field not set below null or 0.
    ZeroFill(&record, sizeof record);
    record.lStructSize = PLATFORM_OPEN_FILE_NAME_SIZE;
    record.hwndOwner = GetTavraClientHWND();
    record.lpstrFilter = IsEmpty(request.filter) ? kind.builtInFilter : request.filter;
    record.nFilterIndex = request.filterIndex ? static_cast<uint32_t>(*request.filterIndex) : 1u;
    record.lpstrFile = file;
    record.nMaxFile = PATH_BUFFER_BYTES;
    record.lpstrInitialDir = folder;
    record.lpstrTitle = request.prompt;
    record.lpfnHook = FileDialogPlacementHook;
    record.lpstrDefExt = request.defaultExtension;
    record.Flags = kind.flags;
}

static int32_t RunFileDialog(const FileDialogKind& kind, const FileDialogRequest& request)
{
    if (!VerifyOnMainThread(kind.routineName)) return ERR_NOT_MAIN_THREAD;
    char folder[PATH_BUFFER_BYTES];
    char file[PATH_BUFFER_BYTES];
    if (int32_t error = TakeInitialFolder(request.initialFolder, folder)) return error;
    TakeInitialName(request.filePath, file);
    PlatformOpenFileName record;
    FillRecord(record, kind, request, file, folder);
    if (!kind.show(&record)) {
        uint32_t firstError = PlatformCommDlgExtendedError();
        if (firstError == 0) return FILE_DIALOG_CANCELLED;
        // The system refused something: ask again without the initial name and folder.
        file[0] = 0;
        folder[0] = 0;
        if (!kind.show(&record)) {
            if (PlatformCommDlgExtendedError() == 0) return FILE_DIALOG_CANCELLED;
            // The error reported is the first showing's, not the retry's.
            int32_t code = WindowsErrorToTavraError(static_cast<int32_t>(firstError));
            TavraError(kind.routineName, code);
            return code;
        }
    }
    if (request.filterIndex) *request.filterIndex = static_cast<int32_t>(record.nFilterIndex);
    // Bounds the copy to PATH_BUFFER_BYTES - 1 bytes so the terminator written next stays within
    // the caller's buffer.
    size_t length = strnlen(file, PATH_BUFFER_BYTES - 1);
    std::memcpy(request.filePath, file, length);
    request.filePath[length] = 0;
    SetStandardFileWinPath(request.filePath);
    return 0;
}

int32_t ZEKOpenFileDialog(const char* prompt, const char* filter, int32_t* filterIndex,
                          const char* initialFolder, char* filePath)
{
    // The open dialog has no default extension.
    return RunFileDialog(openDialog, {prompt, filter, filterIndex, initialFolder, nullptr, filePath});
}

int32_t ZEKSaveFileDialog(const char* prompt, const char* filter, int32_t* filterIndex,
                          const char* initialFolder, const char* defaultExtension, char* filePath)
{
    return RunFileDialog(saveDialog,
                         {prompt, filter, filterIndex, initialFolder, defaultExtension, filePath});
}

int64_t ZEKOpenFileDialogViaHost(int32_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4, uintptr_t a5,
                                 uintptr_t a6, uintptr_t a7, uintptr_t a8)
{
    // Only a1 is converted, by WordFromInt; the other seven words go to the host as they came.
    return InvokeHost8(MSG_OPEN_FILE_DIALOG, WordFromInt(a1), a2, a3, a4, a5, a6, a7, a8);
}

int64_t ZEKSaveFileDialogViaHost(int32_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4, uintptr_t a5,
                                 uintptr_t a6, uintptr_t a7, uintptr_t a8)
{
    return InvokeHost8(MSG_SAVE_FILE_DIALOG, WordFromInt(a1), a2, a3, a4, a5, a6, a7, a8);
}
