// The catalogue's: forwarders kept here only until the host service catalogue replaces them.
#include "bridge/pending_catalogue.h"

#include "bridge/bridge_state.h"
#include "bridge/error_codes.h"
#include "bridge/host_dispatch.h"
#include "bridge/main_thread.h"
#include "bridge/message_codes.h"

int64_t GetPathInfo2(const char* symbolicPathName, char* fullPathOut)
{
    // Hosts of 800 and later skip the thread check. Below 800, a call off the main thread returns
    // ERR_NOT_MAIN_THREAD and never reaches the host.
    if (hostVersion < 800 && !VerifyOnMainThread("GetPathInfo2")) return ERR_NOT_MAIN_THREAD;
    return InvokeHost2(MSG_GET_PATH_INFO2, WordFromAddress(symbolicPathName), WordFromAddress(fullPathOut));
}

int64_t FindLastCharInText(const char* text, int32_t character)
{
    // This has no thread check. The character travels as an integer word next to the text's
    // address.
    return InvokeHost2(MSG_FIND_LAST_CHAR_IN_TEXT, WordFromAddress(text), WordFromInt(character));
}
