// The host's own file dialogs (messages 288 and 289): they take eight argument words, which the
// call log keeps, and answer 0 unless a test set an answer (HostSetServiceAnswer).
#include "bridge/message_codes.h"
#include "host/host_state.h"

static int64_t ServeFileDialog(const HostRequest&) { return 0; }

static const HostServiceEntry fileDialogServices[] = {
    {MSG_OPEN_FILE_DIALOG, 8, ServeFileDialog},
    {MSG_SAVE_FILE_DIALOG, 8, ServeFileDialog},
};

std::span<const HostServiceEntry> HostFileDialogServices() { return fileDialogServices; }
