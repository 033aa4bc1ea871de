// Placement of the file dialogs over the host's client window.
#pragma once
#include <cstdint>

// The file dialogs' hook: when the dialog initialises, places its box near the host's client
// window. Returns 0 for every message, so the dialog handles each one itself.
extern "C" uintptr_t FileDialogPlacementHook(void* hookDialog, uint32_t message, uint64_t wParam,
                                             int64_t lParam);

// Keeps the window's size, centres it horizontally on the reference window (null: the host's
// client window) and puts its top edge 20 pixels below the reference's. A reference without a
// rectangle leaves the window where it is.
void PlaceWindowNearReference(void* window, void* reference);
