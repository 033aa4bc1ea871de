// The open and save dialogs through the scripted user interface: the record each one receives,
// the answers stored back, the host's remembered folder, cancel, the retry and its error.
#include <bit>
#include <cstring>

#include "bridge/host_dispatch.h"
#include "bridge/host_exports.h"
#include "bridge/link_record.h"
#include "host/host_general_services.h"
#include "support/file_dialogs.h"
#include "support/window_placement.h"
#include "tests/dialog_fixture.h"

namespace {

// Fixture around one shared path buffer that both dialogs read their proposed name from and write
// the chosen path into; `Run` and `TextAt` let each test drive a dialog and read back what was
// sent to the host.
class FileDialogs : public DialogTest {
protected:
    // 2000 characters plus the terminating zero, the same count the dialog record is expected to
    // report as nMaxFile.
    char filePath[2001] = {};

    // Copies the terminating zero as well, so a path must be at most 2000 bytes to fit the buffer.
    void SetFilePath(const std::string& path) { std::memcpy(filePath, path.c_str(), path.size() + 1); }

    // Runs the open or the save dialog with a default extension of "txt".
    int32_t Run(bool save, const char* filter, int32_t* filterIndex, const char* initialFolder)
    {
        // Only the save dialog takes a default extension; the open dialog's call has no such
        // argument, so its record carries none.
        return save ? ZEKSaveFileDialog("Prompt", filter, filterIndex, initialFolder, "txt", filePath)
                    : ZEKOpenFileDialog("Prompt", filter, filterIndex, initialFolder, filePath);
    }

    // Turns a logged argument word back into an address and reads a zero-terminated string there;
    // the string the call pointed at must still exist, as a literal does.
    static std::string TextAt(uint64_t word)
    {
        return reinterpret_cast<const char*>(static_cast<uintptr_t>(word));
    }
};

// One entry per dialog kind: the filter pair shown when the caller passes an empty filter, and the
// record flags that kind must carry.
struct DialogKindCase {
    bool save;
    const char* description;
    const char* pattern;
    uint32_t flags;
};

// The two flag words differ only in the 0x1000 bit, set for open, and the 0x2 bit, set for save.
const DialogKindCase dialogKinds[] = {
    {false, "All Files (*.*)", "*.*", 0x0088182C},
    {true, "Text Files (*.txt)", "*.txt", 0x0088082E},
};

// With no scripted answer the dialog comes back as cancelled, so each run returns -1 whatever the
// record held.
TEST_F(FileDialogs, RecordHoldsTheBuiltInFilterIndexOneAndTheDialogsFlags)
{
    for (const DialogKindCase& kind : dialogKinds) {
        SCOPED_TRACE(kind.save ? "save" : "open");
        Scripted().dialogs.clear();
        // An empty initial folder makes the dialog start in the host's remembered folder.
        HostSetStandardFileFolder("C:\\remembered");
        SetFilePath("hd:data:run7.txt");
        EXPECT_EQ(Run(kind.save, "", nullptr, ""), -1);
        ASSERT_EQ(Scripted().dialogs.size(), 1u);
        const ScriptedDialog& shown = Scripted().dialogs[0];
        EXPECT_EQ(shown.save, kind.save);
        EXPECT_EQ(shown.filter, std::vector<std::string>({kind.description, kind.pattern}));
        EXPECT_EQ(shown.file, "run7.txt");  // the file-name part of the incoming path
        EXPECT_EQ(shown.initialFolder, "C:\\remembered");
        EXPECT_EQ(shown.title, "Prompt");
        EXPECT_EQ(shown.defaultExtension, kind.save ? "txt" : "");

        // Every field the routine does not fill stays zero.
        PlatformOpenFileName expected{};
        const PlatformOpenFileName& record = shown.record;
        expected.lStructSize = 152;
        expected.hwndOwner = clientWindow;
        // Pointer fields are copied from the shown record, since only their contents, checked
        // above, can be predicted; the memcmp then checks every other field byte for byte.
        expected.lpstrFilter = record.lpstrFilter;
        expected.nFilterIndex = 1;
        expected.lpstrFile = record.lpstrFile;
        expected.nMaxFile = 2001;
        expected.lpstrInitialDir = record.lpstrInitialDir;
        expected.lpstrTitle = record.lpstrTitle;
        expected.lpfnHook = FileDialogPlacementHook;
        // The open dialog leaves lpstrDefExt null.
        expected.lpstrDefExt = kind.save ? record.lpstrDefExt : nullptr;
        expected.Flags = kind.flags;
        EXPECT_EQ(std::memcmp(&record, &expected, sizeof record), 0);
        EXPECT_NE(record.lpstrFile, filePath);  // the dialog writes into its own buffer
    }
}

TEST_F(FileDialogs, ChoiceStoresPathAndFilterIndexAndIsRemembered)
{
    // Three description and pattern pairs; the literal's own terminator supplies the final double
    // zero, so the dialog sees six strings.
    const char filter[] = "Images (*.tif)\0*.tif\0Text (*.txt)\0*.txt\0Any (*.*)\0*.*\0";
    for (const DialogKindCase& kind : dialogKinds) {
        SCOPED_TRACE(kind.save ? "save" : "open");
        Scripted().dialogs.clear();
        int32_t filterIndex = 2;
        SetFilePath("");
        // The answer chooses a path with no error and picks the third filter pair.
        Scripted().dialogAnswers = {{true, 0, "C:\\data\\chosen.txt", 3}};
        EXPECT_EQ(Run(kind.save, filter, &filterIndex, ""), 0);
        ASSERT_EQ(Scripted().dialogs.size(), 1u);
        EXPECT_EQ(Scripted().dialogs[0].record.nFilterIndex, 2u);  // the second pair preselected
        EXPECT_EQ(Scripted().dialogs[0].filter.size(), 6u);
        EXPECT_EQ(Scripted().dialogs[0].file, "");  // an empty path proposes no name
        // The index the user picked is written back through the caller's pointer.
        EXPECT_EQ(filterIndex, 3);
        EXPECT_STREQ(filePath, "C:\\data\\chosen.txt");
        // The whole chosen path becomes the host's remembered folder.
        EXPECT_EQ(HostStandardFileFolder(), "C:\\data\\chosen.txt");
    }
}

// The incoming path's file name is proposed while it has at most 255 characters; a longer one
// proposes nothing, and the dialog is shown all the same with nothing reported.
TEST_F(FileDialogs, AnIncomingNameOver255CharactersProposesNoName)
{
    const std::string longest(255, 'n');
    const std::string tooLong(256, 'n');
    const struct {
        std::string path;
        std::string proposed;
    } cases[] = {{"hd:data:" + longest, longest}, {"hd:data:" + tooLong, ""}, {"/data/" + tooLong, ""}};
    for (const DialogKindCase& kind : dialogKinds) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(kind.save ? "save " : "open ") + std::to_string(c.path.size()));
            Scripted().dialogs.clear();
            HostClearCallLog();
            SetFilePath(c.path);
            EXPECT_EQ(Run(kind.save, "", nullptr, ""), -1);
            ASSERT_EQ(Scripted().dialogs.size(), 1u);
            EXPECT_EQ(Scripted().dialogs[0].file, c.proposed);
            // Message 46 carries error reports, as the retry test shows; a name too long to
            // propose reports nothing.
            EXPECT_TRUE(HostCallsWithMessage(46).empty());
            EXPECT_EQ(std::string(filePath), c.path);  // a cancel leaves it as it was
        }
    }
}

// A non-empty initial folder replaces the remembered one without asking the host for it first.
TEST_F(FileDialogs, AGivenInitialFolderIsShownAndHandedToTheHost)
{
    HostSetStandardFileFolder("C:\\before");
    EXPECT_EQ(ZEKOpenFileDialog("Prompt", "", nullptr, "D:\\given", filePath), -1);
    ASSERT_EQ(Scripted().dialogs.size(), 1u);
    EXPECT_EQ(Scripted().dialogs[0].initialFolder, "D:\\given");
    EXPECT_EQ(HostStandardFileFolder(), "D:\\given");
    EXPECT_EQ(HostCallsOfFunction("GetStandardFileWinPath").size(), 0u);
}

TEST_F(FileDialogs, CancelLeavesPathAndFilterIndexUntouched)
{
    SetFilePath("hd:keep:me");
    int32_t filterIndex = 2;
    Scripted().dialogAnswers = {{false, 0, "", 0}};
    EXPECT_EQ(ZEKSaveFileDialog("Prompt", "", &filterIndex, "", "txt", filePath), -1);
    EXPECT_STREQ(filePath, "hd:keep:me");
    EXPECT_EQ(filterIndex, 2);
    EXPECT_EQ(Scripted().dialogs.size(), 1u);  // a cancel is not retried
    // Neither an error report nor a change to the remembered folder follows a cancel.
    EXPECT_TRUE(HostCallsWithMessage(46).empty());
    EXPECT_TRUE(HostCallsOfFunction("SetStandardFileWinPath").empty());
}

// How the second showing of the dialog answers, and what the call must then return.
struct RetryCase {
    const char* what;
    ScriptedDialogAnswer second;
    int32_t result;  // when not reported; a reported error returns the first error's host code
    bool reported;
};

// The first showing fails with error 0x3002; the retry drops the proposed name and the initial
// folder. Only when the retry also fails, here with 0x0002, is an error reported, and it is the
// first failure's code.
TEST_F(FileDialogs, AnErrorIsRetriedOnceWithoutInitialNameAndFolder)
{
    const RetryCase cases[] = {
        {"retry chosen", {true, 0, "C:\\second.txt", 0}, 0, false},
        {"retry cancelled", {false, 0, "", 0}, -1, false},
        {"retry failed", {false, 0x0002, "", 0}, 0, true},
    };
    // The host's code for each error number, asked before the log is cleared.
    const int32_t firstCode = WindowsErrorToTavraError(0x3002);
    // The two codes must differ, or the test could not tell which error was reported.
    ASSERT_NE(firstCode, WindowsErrorToTavraError(0x0002));
    for (const RetryCase& c : cases) {
        SCOPED_TRACE(c.what);
        Scripted().dialogs.clear();
        HostClearCallLog();
        SetFilePath("hd:data:bad?name");
        Scripted().dialogAnswers = {{false, 0x3002, "", 0}, c.second};
        EXPECT_EQ(ZEKOpenFileDialog("Prompt", "", nullptr, "Q:\\missing", filePath),
                  c.reported ? firstCode : c.result);
        ASSERT_EQ(Scripted().dialogs.size(), 2u);
        EXPECT_EQ(Scripted().dialogs[0].file, "bad?name");
        EXPECT_EQ(Scripted().dialogs[0].initialFolder, "Q:\\missing");
        EXPECT_EQ(Scripted().dialogs[1].file, "");
        EXPECT_EQ(Scripted().dialogs[1].initialFolder, "");
        // The retry keeps the open dialog's flags.
        EXPECT_EQ(Scripted().dialogs[1].record.Flags, 0x0088182Cu);
        EXPECT_STREQ(filePath, c.second.chosen ? "C:\\second.txt" : "hd:data:bad?name");
        std::vector<HostCall> reports = HostCallsWithMessage(46);
        // The log is cleared at the start of each case, so only the routine's own translation of
        // the error is counted.
        EXPECT_EQ(HostCallsOfFunction("WindowsErrorToTavraError").size(), c.reported ? 1u : 0u);
        ASSERT_EQ(reports.size(), c.reported ? 1u : 0u);
        if (c.reported) {
            ASSERT_EQ(reports[0].argCount, 2);
            EXPECT_EQ(TextAt(reports[0].args[0]), "ZEKOpenFileDialog");
            // The host code goes out as the report's second word.
            EXPECT_EQ(reports[0].args[1], WordFromInt(firstCode));
            ASSERT_FALSE(HostReportedErrors().empty());
            EXPECT_EQ(HostReportedErrors().back().text, "ZEKOpenFileDialog");
            EXPECT_EQ(HostReportedErrors().back().code, firstCode);
        }
    }
}

TEST_F(FileDialogs, OffTheMainThreadTheAnswerIs978AndNothingIsShown)
{
    // Each call runs on a new thread that is joined at once; the dialog routines refuse with 978
    // before they show a dialog or call the host.
    EXPECT_EQ(OnOtherThread([&] { return ZEKOpenFileDialog("Prompt", "", nullptr, "", filePath); }), 978);
    EXPECT_EQ(OnOtherThread([&] { return ZEKSaveFileDialog("Prompt", "", nullptr, "", "txt", filePath); }),
              978);
    EXPECT_TRUE(Scripted().dialogs.empty());
    EXPECT_TRUE(HostCallLog().empty());
}

// The folder buffer holds 2000 characters: a longer initial folder is refused before anything is
// copied, rather than overrunning it.
TEST_F(FileDialogs, AnInitialFolderOver2000BytesIsRefusedWith248)
{
    // Exactly 2000 bytes is accepted and shown; 2001 returns 248 without a second dialog, so the
    // count stays at one.
    std::string longest(2000, 'f');
    EXPECT_EQ(ZEKOpenFileDialog("Prompt", "", nullptr, longest.c_str(), filePath), -1);
    EXPECT_EQ(Scripted().dialogs.back().initialFolder, longest);
    std::string tooLong(2001, 'f');
    EXPECT_EQ(ZEKOpenFileDialog("Prompt", "", nullptr, tooLong.c_str(), filePath), 248);
    EXPECT_EQ(Scripted().dialogs.size(), 1u);
}

TEST_F(FileDialogs, ViaHostForwardersPassTheirEightWordsUnchanged)
{
    // Both forwarded messages get the same host answer, so the check on the return value only
    // shows that the answer is passed back.
    HostSetServiceAnswer(288, 4321);
    HostSetServiceAnswer(289, 4321);
    struct Case {
        int32_t message;
        int64_t (*forwarder)(int32_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t,
                             uintptr_t);
    };
    for (const Case& c : {Case{288, ZEKOpenFileDialogViaHost}, Case{289, ZEKSaveFileDialogViaHost}}) {
        HostClearCallLog();
        EXPECT_EQ(c.forwarder(-3, 2, 3, 4, 5, 6, 7, UINTPTR_MAX), 4321);
        std::vector<HostCall> calls = HostCallsWithMessage(c.message);
        ASSERT_EQ(calls.size(), 1u);
        ASSERT_EQ(calls[0].argCount, 8);
        // The first argument, -3, arrives sign-extended to 64 bits, and UINTPTR_MAX arrives as all
        // ones.
        const uint64_t words[] = {0xFFFFFFFFFFFFFFFDu, 2, 3, 4, 5, 6, 7, UINT64_MAX};
        for (int i = 0; i < 8; ++i) EXPECT_EQ(calls[0].args[i], words[i]) << "word " << i;
        // Each forwarder sends only its own message, never the other's.
        EXPECT_TRUE(HostCallsWithMessage(c.message == 288 ? 289 : 288).empty());
    }
}

}  // namespace
