// Thin wrappers over the host's client window, its window-message handler and the debugger break.
#pragma once
#include <cstdint>

// The host's main client window (host export GetTavraClientHWND).
void* HostClientWindow();

// Hands a window message to the host (host export HandleZEKWinMessage) with this module's handle
// first; returns the host's result.
int64_t PassMessageToHost(void* window, uint32_t message, uint64_t wParam, int64_t lParam, int32_t extra);

// Stops in the debugger (the system's DebugBreak).
void BreakIntoDebugger();
