// Placing the file dialogs over the host's client window, the hook that triggers it, and the thin
// wrappers over the host's window exports.
#include <climits>

#include "bridge/link_record.h"
#include "bridge/module_handles.h"
#include "support/host_window.h"
#include "support/window_placement.h"
#include "tests/dialog_fixture.h"

namespace {

class WindowPlacement : public DialogTest {
protected:
    // Only the addresses of these tags matter; they serve as distinct window identities in the
    // scripted system.
    int dialogTag = 0;
    int hookTag = 0;
    void* dialog = &dialogTag;
    void* hookDialog = &hookTag;

    // A dialog whose normal position is `normal`, with a show state and positions to keep.
    void AddDialog(PlatformRect normal)
    {
        // The fields are length 44, flags 2, show state 1, then the minimised and maximised points
        // and the normal rectangle. The distinctive values reveal which fields are written back
        // unchanged; flags is expected to come back as 0.
        PlatformWindowPlacement placement{44, 2, 1, {-1, -2}, {-3, -4}, normal};
        // A window entry holds whether it has a rectangle, the rectangle, its placement and its
        // parent.
        Scripted().windows[dialog] = {true, normal, placement, nullptr};
    }
};

struct PlacementCase {
    const char* what;
    PlatformRect reference;
    PlatformRect window;
    PlatformRect placed;
};

// Left is the reference's centre, (left + right) / 2 truncated toward zero, less half the window's
// width. Top is the reference's top + 20, and the size is kept. For the first case, the centre is
// 500 and the width 400, giving 300..700; 50 + 20 = 70, and a height of 300 gives 370. In the
// extreme case, results that would pass INT_MAX are expected as INT_MAX.
const PlacementCase placementCases[] = {
    {"owner 800 wide at 100, 50", {100, 50, 900, 650}, {0, 0, 400, 300}, {300, 70, 700, 370}},
    {"keeps its size", {0, 0, 1000, 800}, {40, 60, 240, 160}, {400, 20, 600, 120}},
    {"odd width halves toward zero", {0, 0, 101, 10}, {0, 0, 51, 5}, {25, 20, 76, 25}},
    {"negative centre halves toward zero", {-901, -50, -100, 0}, {0, 0, 401, 30}, {-700, -30, -299, 0}},
    {"negative odd sum", {-3, -100, 0, 0}, {0, 0, 3, 1}, {-2, -80, 1, -79}},
    {"window wider than reference", {10, 10, 20, 20}, {0, 0, 100, 10}, {-35, 30, 65, 40}},
    {"extreme coordinates stay defined",
     {INT_MIN, INT_MAX - 10, INT_MAX, INT_MAX},
     {INT_MIN, 0, INT_MAX, INT_MAX},
     {INT_MIN + 1, INT_MAX, INT_MAX, INT_MAX}},
};

TEST_F(WindowPlacement, TopSits20BelowAndTheWindowIsCentredOnTheReference)
{
    int referenceTag = 0;
    void* reference = &referenceTag;
    for (const PlacementCase& c : placementCases) {
        SCOPED_TRACE(c.what);
        // The log is cleared per case so each placement call must set exactly one placement.
        Scripted().placementsSet.clear();
        Scripted().windows[reference] = {true, c.reference, {}, nullptr};
        AddDialog(c.window);
        PlaceWindowNearReference(dialog, reference);
        ASSERT_EQ(Scripted().placementsSet.size(), 1u);
        EXPECT_EQ(Scripted().placementsSet[0].first, dialog);
        const PlatformWindowPlacement& set = Scripted().placementsSet[0].second;
        const PlatformRect& r = set.rcNormalPosition;
        EXPECT_EQ(r.left, c.placed.left);
        EXPECT_EQ(r.top, c.placed.top);
        EXPECT_EQ(r.right, c.placed.right);
        EXPECT_EQ(r.bottom, c.placed.bottom);
        // Flags are cleared, whereas they were 2 when read.
        EXPECT_EQ(set.flags, 0u);
        EXPECT_EQ(set.showCmd, 1u);  // show state and other positions as read
        EXPECT_EQ(set.ptMinPosition.x, -1);
        EXPECT_EQ(set.ptMaxPosition.y, -4);
    }
}

TEST_F(WindowPlacement, NullReferenceMeansTheHostsClientWindow)
{
    Scripted().windows[clientWindow] = {true, {100, 50, 900, 650}, {}, nullptr};
    AddDialog({0, 0, 400, 300});
    PlaceWindowNearReference(dialog, nullptr);
    ASSERT_EQ(Scripted().placementsSet.size(), 1u);
    EXPECT_EQ(Scripted().placementsSet[0].second.rcNormalPosition.left, 300);
    // A null reference costs one call to the host's client-window export.
    EXPECT_EQ(HostCallsOfFunction("GetTavraClientHWND").size(), 1u);
}

// A window without placement data still gets the computed rectangle (from a zero one); a
// reference without a rectangle gives nothing to centre on, so nothing moves.
TEST_F(WindowPlacement, MissingPlacementIsPlacedMissingReferenceRectIsNot)
{
    Scripted().windows[clientWindow] = {true, {100, 50, 900, 650}, {}, nullptr};
    // The dialog has no entry, so its placement is all zeros. A zero-size window centred on
    // 100..900 lands at left 500, top 70, and length is still set to 44.
    PlaceWindowNearReference(dialog, nullptr);
    ASSERT_EQ(Scripted().placementsSet.size(), 1u);
    const PlatformWindowPlacement& set = Scripted().placementsSet[0].second;
    EXPECT_EQ(set.length, 44u);
    EXPECT_EQ(set.rcNormalPosition.left, 500);
    EXPECT_EQ(set.rcNormalPosition.top, 70);

    // Once the reference loses its rectangle, the second call must add no placement.
    Scripted().windows[clientWindow].hasRect = false;
    AddDialog({0, 0, 400, 300});
    PlaceWindowNearReference(dialog, nullptr);
    EXPECT_EQ(Scripted().placementsSet.size(), 1u);
}

TEST_F(WindowPlacement, HookPlacesTheDialogBoxOnInitialisationOnlyAndAlwaysAnswers0)
{
    Scripted().windows[clientWindow] = {true, {100, 50, 900, 650}, {}, nullptr};
    AddDialog({0, 0, 400, 300});
    Scripted().windows[hookDialog] = {false, {}, {}, dialog};
    // 0x0111 is not the dialog-initialisation message, so it moves nothing. 0x0110 is, and it
    // moves the hook window's parent.
    EXPECT_EQ(FileDialogPlacementHook(hookDialog, 0x0111, 0, 0), 0u);
    EXPECT_TRUE(Scripted().placementsSet.empty());
    EXPECT_EQ(FileDialogPlacementHook(hookDialog, 0x0110, 0, 0), 0u);
    ASSERT_EQ(Scripted().placementsSet.size(), 1u);
    EXPECT_EQ(Scripted().placementsSet[0].first, dialog);  // the parent, not the hook's own window
    EXPECT_EQ(Scripted().placementsSet[0].second.rcNormalPosition.left, 300);

    // Without a parent there is nothing to place, though the hook still answers 0.
    Scripted().windows[hookDialog].parent = nullptr;
    EXPECT_EQ(FileDialogPlacementHook(hookDialog, 0x0110, 0, 0), 0u);
    EXPECT_EQ(Scripted().placementsSet.size(), 1u);
}

TEST_F(WindowPlacement, ThinWrappersReachTheHostAndTheSystem)
{
    EXPECT_EQ(HostClientWindow(), clientWindow);

    int windowTag = 0;
    // The first word passed is this module's handle; the window, message and parameters follow.
    // Negative parameters are sign-extended into 64-bit words, so -2 and -7 become 0xFF…FE and
    // 0xFF…F9.
    EXPECT_EQ(PassMessageToHost(&windowTag, 0x0201, UINT64_MAX, -2, -7), 0x0201);
    std::vector<HostCall> calls = HostCallsOfFunction("HandleZEKWinMessage");
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].argCount, 6);
    const uint64_t words[] = {WordFromAddress(OwnModuleHandle()),
                              WordFromAddress(&windowTag),
                              0x0201,
                              UINT64_MAX,
                              0xFFFFFFFFFFFFFFFEu,
                              0xFFFFFFFFFFFFFFF9u};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(calls[0].args[i], words[i]) << "word " << i;

    BreakIntoDebugger();
    EXPECT_EQ(Scripted().debugBreaks, 1);
}

}  // namespace
