// Alerts: one table row per routine, giving its button set and what each button answers.
#include "support/alerts.h"

#include "bridge/host_exports.h"
#include "bridge/main_thread.h"
#include "platform/message_box.h"

struct AlertAnswer {
    int32_t button;
    int32_t result;
};

struct AlertKind {
    const char* routineName;
    uint32_t buttons;
    AlertAnswer answers[2];  // the buttons with results of their own
    int32_t otherResult;     // for any other answer, and off the main thread
};

static const AlertKind okAlert = {"ZEKOKAlert", PLATFORM_MB_OK, {}, 0};
static const AlertKind okCancelAlert = {"ZEKOKCancelAlert", PLATFORM_MB_OKCANCEL, {{PLATFORM_IDOK, 1}}, -1};
static const AlertKind yesNoAlert = {"ZEKYesNoAlert", PLATFORM_MB_YESNO, {{PLATFORM_IDYES, 1}}, 2};
static const AlertKind yesNoCancelAlert = {
    "ZEKYesNoCancelAlert", PLATFORM_MB_YESNOCANCEL, {{PLATFORM_IDYES, 1}, {PLATFORM_IDNO, 2}}, -1};

// Shows the alert on the main thread and maps the button that closed it to the routine's result.
static int32_t ShowAlert(const AlertKind& kind, const char* title, const char* message)
{
    if (!VerifyOnMainThread(kind.routineName)) return kind.otherResult;
    int32_t button = PlatformMessageBox(GetTavraClientHWND(), message, title, kind.buttons);
    for (const AlertAnswer& answer : kind.answers)
        if (answer.button != 0 && answer.button == button) return answer.result;
    return kind.otherResult;
}

void ZEKOKAlert(const char* title, const char* message) { ShowAlert(okAlert, title, message); }

int32_t ZEKOKCancelAlert(const char* title, const char* message)
{
    return ShowAlert(okCancelAlert, title, message);
}

int32_t ZEKYesNoAlert(const char* title, const char* message)
{
    return ShowAlert(yesNoAlert, title, message);
}

int32_t ZEKYesNoCancelAlert(const char* title, const char* message)
{
    return ShowAlert(yesNoCancelAlert, title, message);
}
