// Message-box alerts with fixed button sets, owned by the host's client window. Each runs on the
// main thread only: elsewhere it shows nothing and returns its fixed answer.
#pragma once
#include <cstdint>

// Shows the message with an OK button.
void ZEKOKAlert(const char* title, const char* message);

// OK and Cancel: returns 1 for OK, -1 otherwise (also off the main thread).
int32_t ZEKOKCancelAlert(const char* title, const char* message);

// Yes and No: returns 1 for Yes, 2 otherwise (also off the main thread).
int32_t ZEKYesNoAlert(const char* title, const char* message);

// Yes, No and Cancel: returns 1 for Yes, 2 for No, -1 otherwise (also off the main thread).
int32_t ZEKYesNoCancelAlert(const char* title, const char* message);
