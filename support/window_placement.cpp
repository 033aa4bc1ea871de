// Window placement through the system's placement record, in 64-bit arithmetic so that no
// coordinate overflows; results beyond the 32-bit range are held at its ends.
#include "support/window_placement.h"

#include <algorithm>
#include <limits>

#include "bridge/host_exports.h"
#include "platform/user_interface.h"

enum : int32_t { PLACEMENT_TOP_OFFSET = 20 };

static int32_t ToCoordinate(int64_t value)
{
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

void PlaceWindowNearReference(void* window, void* reference)
{
    if (!reference) reference = GetTavraClientHWND();
    PlatformRect around{};
    if (!PlatformGetWindowRect(reference, &around)) return;
    PlatformWindowPlacement placement{};
    placement.length = PLATFORM_WINDOW_PLACEMENT_SIZE;
    PlatformGetWindowPlacement(window, &placement);
    placement.flags = 0;
    PlatformRect& normal = placement.rcNormalPosition;
    int64_t width = int64_t{normal.right} - normal.left;
    int64_t height = int64_t{normal.bottom} - normal.top;
    // Both halvings round toward zero, as integer division does.
    int64_t left = (int64_t{around.left} + around.right) / 2 - width / 2;
    int64_t top = int64_t{around.top} + PLACEMENT_TOP_OFFSET;
    normal = {ToCoordinate(left), ToCoordinate(top), ToCoordinate(left + width), ToCoordinate(top + height)};
    PlatformSetWindowPlacement(window, &placement);
}

extern "C" uintptr_t FileDialogPlacementHook(void* hookDialog, uint32_t message, uint64_t, int64_t)
{
    void* dialogBox = PlatformGetParent(hookDialog);
    if (dialogBox && message == PLATFORM_WM_INITDIALOG) PlaceWindowNearReference(dialogBox, nullptr);
    return 0;
}
