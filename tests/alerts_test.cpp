// The four alerts: button sets, owner, results for each button, and off the main thread.
#include "platform/message_box.h"
#include "support/alerts.h"
#include "tests/dialog_fixture.h"

namespace {

// Fixture for the tests below. Scripted() records each message box shown and answers it from
// messageBoxAnswers.
class Alerts : public DialogTest {};

using AlertRoutine = int32_t (*)(const char* title, const char* message);

// Gives ZEKOKAlert the AlertRoutine shape so the tables can hold it. The 0 is fixed here, so its
// rows check only the box shown, not a result.
int32_t OkAlertAsResult(const char* title, const char* message)
{
    ZEKOKAlert(title, message);
    return 0;
}

// One row per routine and scripted answer. buttons is the box type the routine must request, and
// result is what it must return for that answer.
struct AlertCase {
    const char* name;
    AlertRoutine routine;
    uint32_t buttons;
    int32_t button;  // what the message box answers
    int32_t result;
};

// Answers map many-to-one: ZEKYesNoAlert gives 2 for both No and Cancel, and ZEKYesNoCancelAlert
// gives -1 for Cancel and for a 0 answer.
const AlertCase alertCases[] = {
    {"ZEKOKAlert", OkAlertAsResult, PLATFORM_MB_OK, PLATFORM_IDOK, 0},
    {"ZEKOKCancelAlert", ZEKOKCancelAlert, PLATFORM_MB_OKCANCEL, PLATFORM_IDOK, 1},
    {"ZEKOKCancelAlert", ZEKOKCancelAlert, PLATFORM_MB_OKCANCEL, PLATFORM_IDCANCEL, -1},
    {"ZEKYesNoAlert", ZEKYesNoAlert, PLATFORM_MB_YESNO, PLATFORM_IDYES, 1},
    {"ZEKYesNoAlert", ZEKYesNoAlert, PLATFORM_MB_YESNO, PLATFORM_IDNO, 2},
    {"ZEKYesNoAlert", ZEKYesNoAlert, PLATFORM_MB_YESNO, PLATFORM_IDCANCEL, 2},
    {"ZEKYesNoCancelAlert", ZEKYesNoCancelAlert, PLATFORM_MB_YESNOCANCEL, PLATFORM_IDYES, 1},
    {"ZEKYesNoCancelAlert", ZEKYesNoCancelAlert, PLATFORM_MB_YESNOCANCEL, PLATFORM_IDNO, 2},
    {"ZEKYesNoCancelAlert", ZEKYesNoCancelAlert, PLATFORM_MB_YESNOCANCEL, PLATFORM_IDCANCEL,
     -1},                                                                          // close box
    {"ZEKYesNoCancelAlert", ZEKYesNoCancelAlert, PLATFORM_MB_YESNOCANCEL, 0, -1},  // the box failed
};

TEST_F(Alerts, EachButtonGivesItsResult)
{
    for (const AlertCase& c : alertCases) {
        SCOPED_TRACE(std::string(c.name) + " answered " + std::to_string(c.button));
        // Clearing the record and scripting a single answer per row makes exactly one box expected
        // per call.
        Scripted().messageBoxes.clear();
        Scripted().messageBoxAnswers = {c.button};
        EXPECT_EQ(c.routine("Title", "Message"), c.result);
        ASSERT_EQ(Scripted().messageBoxes.size(), 1u);
        const ScriptedMessageBox& box = Scripted().messageBoxes[0];
        EXPECT_EQ(box.owner, clientWindow);
        EXPECT_EQ(box.title, "Title");
        EXPECT_EQ(box.text, "Message");
        EXPECT_EQ(box.type, c.buttons);  // no icon flag
    }
}

struct OffThreadCase {
    AlertRoutine routine;
    int32_t result;
};

TEST_F(Alerts, OffTheMainThreadNothingIsShownAndTheFixedValueReturned)
{
    HostSetTick(5000);  // late enough for the not-threadsafe warning
    // Each result is what the routine returns when it shows nothing.
    const OffThreadCase cases[] = {
        {OkAlertAsResult, 0}, {ZEKOKCancelAlert, -1}, {ZEKYesNoAlert, 2}, {ZEKYesNoCancelAlert, -1}};
    // Four off-thread calls leave one box in all, so the warning appears once rather than once per
    // call.
    for (const OffThreadCase& c : cases)
        EXPECT_EQ(OnOtherThread([&] { return c.routine("Title", "Message"); }), c.result);
    // The only box is the one warning of the main-thread check, owner-less.
    ASSERT_EQ(Scripted().messageBoxes.size(), 1u);
    EXPECT_EQ(Scripted().messageBoxes[0].owner, nullptr);
    EXPECT_EQ(Scripted().messageBoxes[0].title, "Emergency");
    EXPECT_EQ(Scripted().messageBoxes[0].text, "BUG: ZEKOKAlert is not threadsafe.\r");
}

}  // namespace
