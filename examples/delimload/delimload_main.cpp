// DelimLoad's ZEKMain and message routine: start the bridge, refuse hosts before 8.00, register
// LoadDelimited.
#include <cstdint>

#include "bridge/bridge_state.h"
#include "bridge/entry_guard.h"
#include "bridge/link_record_access.h"
#include "bridge/zek_init.h"
#include "examples/delimload/delimload_errors.h"
#include "examples/delimload/load_delimited.h"

const char* const extensionNoticeName = "DelimLoad";

extern "C" {
__attribute__((visibility("default"))) int32_t ZEKMain(HostLinkHandle linkRecord);
void DelimLoadMessageEntry(void);
}

namespace {

// Sets the bridge up and installs the message routine before the version check, so a host older
// than 8.00 (800) still gets DELIM_ERR_HOST_TOO_OLD as its result. Returns 0 only when
// registration returns 0.
int32_t StartModule(HostLinkHandle linkRecord)
{
    ZEKInit(linkRecord);
    SetZEKEntry(&DelimLoadMessageEntry);
    if (hostVersion < 800) {
        SetZEKResult(DELIM_ERR_HOST_TOO_OLD);
        return 1;
    }
    const int32_t err = RegisterLoadDelimited();
    SetZEKResult(err);
    return err == 0 ? 0 : 1;
}

}  // namespace

// StartModule's failures reach the guard as -1 and have already set their result. Any other
// nonzero code comes from the guard itself, such as DELIM_ERR_STARTUP after an exception, and is
// set here.
extern "C" int32_t ZEKMain(HostLinkHandle linkRecord)
{
    const int32_t code =
        GuardHostEntry(DELIM_ERR_STARTUP, [&] { return StartModule(linkRecord) == 0 ? 0 : -1; });
    if (code == 0) return 0;
    if (code != -1) SetZEKResult(code);  // an exception escaped start-up
    return 1;
}

// Every message the host sends is answered with result 0.
extern "C" void DelimLoadMessageEntry(void) { SetZEKResult(0); }
