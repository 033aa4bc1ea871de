// The terminal user interface: safe display of texts, answers without a terminal, and the real
// prompts of the alerts and dialogs answered through a pseudo-terminal.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/message_box.h"
#include "platform/terminal_user_interface.h"
#include "support/alerts.h"
#include "support/file_dialogs.h"
#include "tests/bridge_fixture.h"

namespace {

// One row: a label printed on failure, the bytes given, and the exact text expected on screen.
struct TextCase {
    const char* what;
    std::string text;
    std::string shown;
};

// Well-formed UTF-8, tab and newline pass unchanged, and \r or \r\n becomes \n. Every other byte
// of a control, malformed or cut-off sequence is shown as a backslash, x and two uppercase hex
// digits, one byte at a time.
TEST(TerminalText, ValidUtf8PassesAndEveryOtherByteThatCouldDriveTheTerminalIsEscaped)
{
    const TextCase cases[] = {
        {"plain", "Load stack.tif\tnow", "Load stack.tif\tnow"},
        {"two- and four-byte UTF-8", "0.5 \xC2\xB5m \xF0\x9F\x99\x82", "0.5 \xC2\xB5m \xF0\x9F\x99\x82"},
        {"host line ends", "one\rtwo\r\nthree\n", "one\ntwo\nthree\n"},
        {"escape sequence", "\x1B[2J\x1B]0;title\x07", "\\x1B[2J\\x1B]0;title\\x07"},
        {"delete and backspace", "a\x7F\x08", "a\\x7F\\x08"},
        {"lone Latin-1 byte", "\xB5m", "\\xB5m"},
        {"C1 control in UTF-8",
         "\xC2\x9B"
         "31m",
         "\\xC2\\x9B"
         "31m"},
        {"overlong slash", "\xC0\xAF", "\\xC0\\xAF"},
        {"surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
        {"cut short at the end", "x\xE2\x82", "x\\xE2\\x82"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(PlatformTerminalText(c.text.c_str()), c.shown) << c.what;
    // A null text gives an empty string instead of failing.
    EXPECT_EQ(PlatformTerminalText(nullptr), "");
}

// Reads what is waiting on a descriptor, waiting at most `milliseconds` for the first byte.
std::string Drain(int fd, int milliseconds = 0)
{
    std::string out;
    pollfd waiting{fd, POLLIN, 0};
    // Only the first poll waits `milliseconds`. Once anything has been read, later polls use 0, so
    // the loop ends as soon as nothing more is pending. The default of 0 takes only what is
    // already there.
    while (poll(&waiting, 1, out.empty() ? milliseconds : 0) > 0 && (waiting.revents & POLLIN)) {
        char chunk[512];
        ssize_t got = read(fd, chunk, sizeof chunk);
        // End of file (0) or an error ends the drain with what was read so far.
        if (got <= 0) break;
        out.append(chunk, static_cast<size_t>(got));
    }
    return out;
}

// Connects the terminal interface to two pipes, which are not terminals, so it takes the path used
// when no one can be asked.
class TerminalWithoutTerminal : public ::testing::Test {
protected:
    int input[2] = {-1, -1};
    int output[2] = {-1, -1};

    void SetUp() override
    {
        ASSERT_EQ(pipe(input), 0);
        ASSERT_EQ(pipe(output), 0);
        // The interface reads input[0] and writes output[1]; the test writes input[1] and reads
        // output[0].
        PlatformSetTerminalDescriptors(input[0], output[1]);
    }

    void TearDown() override
    {
        // Descriptors are detached before they are closed, so the interface never holds numbers of
        // closed descriptors.
        PlatformSetTerminalDescriptors(-1, -1);
        for (int fd : {input[0], input[1], output[0], output[1]}) close(fd);
    }
};

TEST_F(TerminalWithoutTerminal, MessageBoxWritesItsTextAndAnswersAsIfClosed)
{
    // Each type's answer is the one a closed box gives: OK for OK alone, Cancel where Cancel is
    // offered, and No for Yes/No.
    const std::pair<uint32_t, int32_t> cases[] = {{PLATFORM_MB_OK, PLATFORM_IDOK},
                                                  {PLATFORM_MB_OKCANCEL, PLATFORM_IDCANCEL},
                                                  {PLATFORM_MB_YESNO, PLATFORM_IDNO},
                                                  {PLATFORM_MB_YESNOCANCEL, PLATFORM_IDCANCEL}};
    ASSERT_EQ(write(input[1], "y\n", 2), 2);  // not read: there is no one to ask
    for (auto [type, answer] : cases) {
        // The text holds escape sequences and a trailing \r, to check that both are rendered inert
        // on output.
        EXPECT_EQ(PlatformTerminalMessageBox(nullptr, "Overwrite \x1B[1mall\x1B[0m?\r", "Title", type),
                  answer);
        // One line per call: "[Title] ", the escaped text, and the \r turned into a newline.
        EXPECT_EQ(Drain(output[0]), "[Title] Overwrite \\x1B[1mall\\x1B[0m?\n");
    }
}

TEST_F(TerminalWithoutTerminal, DialogsCancelAndRefuseABadRecord)
{
    const PlatformUserInterface& ui = PlatformTerminalUserInterface();
    // nMaxFile below is the buffer's full 2001 bytes.
    char file[2001] = "proposed";
    PlatformOpenFileName record{};
    record.lStructSize = PLATFORM_OPEN_FILE_NAME_SIZE;
    record.lpstrFile = file;
    record.nMaxFile = sizeof file;
    // Without a terminal, the open dialog returns 0, keeps the proposed name and writes no prompt.
    EXPECT_EQ(ui.getOpenFileName(&record), 0);
    EXPECT_EQ(ui.extendedError(), 0u);  // a cancel
    EXPECT_STREQ(file, "proposed");
    EXPECT_EQ(Drain(output[0]), "");

    // lStructSize 76 makes the save dialog fail with PLATFORM_CDERR_STRUCTSIZE. Callers can
    // therefore tell a refused record from a cancel, whose extendedError is 0.
    record.lStructSize = 76;
    EXPECT_EQ(ui.getSaveFileName(&record), 0);
    EXPECT_EQ(ui.extendedError(), PLATFORM_CDERR_STRUCTSIZE);
}

TEST(TerminalDebugBreak, RaisesTheTrapSignal)
{
    // The threadsafe style runs the death statement in a freshly started child process instead of
    // a plain fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The empty pattern accepts any output; only death by SIGTRAP is checked.
    EXPECT_EXIT(PlatformTerminalUserInterface().debugBreak(), testing::KilledBySignal(SIGTRAP), "");
}

// A pseudo-terminal whose far side the test types into and reads the screen from.
class TerminalPrompts : public BridgeTest {
protected:
    // The test types into and reads from master; slave is what the interface reads answers from
    // and writes prompts to.
    int master = -1;
    int slave = -1;
    std::filesystem::path folder;

    void SetUp() override
    {
        BridgeTest::SetUp();
        PlatformSetMessageBoxSink(nullptr);  // the real message box
        // The dialog and alert calls below go through this host; the save test reads its standard
        // file folder afterwards.
        StartHost(HostConfig());
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        // No echo: the terminal would echo the typed answers whenever the kernel takes them,
        // in the middle of the prompts the tests read back.
        termios mode{};
        ASSERT_EQ(tcgetattr(slave, &mode), 0);
        mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ASSERT_EQ(tcsetattr(slave, TCSANOW, &mode), 0);
        // The same slave descriptor serves for input and output, as a real terminal would.
        PlatformSetTerminalDescriptors(slave, slave);
        // A fresh folder for each test; TearDown removes it with every file touched inside.
        char pattern[] = "/tmp/drevlin-dialog-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }

    void TearDown() override
    {
        // Teardown runs in the reverse order of SetUp: detach the interface, close both ends,
        // remove the folder, then the base fixture.
        PlatformSetTerminalDescriptors(-1, -1);
        close(slave);
        close(master);
        std::filesystem::remove_all(folder);
        BridgeTest::TearDown();
    }

    // All answers are typed before the call under test runs. They wait in the pseudo-terminal's
    // input until each prompt reads its line.
    void Type(const std::string& keys)
    {
        ASSERT_EQ(write(master, keys.data(), keys.size()), ssize_t(keys.size()));
    }

    // The temporary stream is flushed and closed at the end of the statement, so the file exists
    // before the dialog runs.
    void Touch(const char* name) { std::ofstream(folder / name) << "x"; }
};

TEST_F(TerminalPrompts, SaveDialogAsksBeforeOverwritingAndAddsTheDefaultExtension)
{
    Touch("existing.txt");
    // Answers in order: "existing" hits the existing file, "n" declines replacing it, and "result"
    // is accepted with ".txt" added.
    Type("existing\nn\nresult\n");
    // Only the part after the last colon is shown as the proposed name, as checked below.
    char filePath[2001] = "hd:old:name.txt";
    int32_t filterIndex = 1;
    // 0 means a file was chosen; filePath receives the full path inside folder.
    EXPECT_EQ(ZEKSaveFileDialog("Save the flow", "", &filterIndex, folder.c_str(), "txt", filePath), 0);
    EXPECT_EQ(std::string(filePath), (folder / "result.txt").string());
    EXPECT_EQ(filterIndex, 1);
    // The host remembers the full chosen path as its standard file folder.
    EXPECT_EQ(HostStandardFileFolder(), (folder / "result.txt").string());
    // Read after the dialog returns, waiting up to one second for the first byte.
    std::string screen = Drain(master, 1000);
    EXPECT_NE(screen.find("Save the flow"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Type: * Text Files (*.txt)"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Proposed name: name.txt"), std::string::npos) << screen;
    EXPECT_NE(screen.find("existing.txt already exists. Replace it?"), std::string::npos) << screen;
}

TEST_F(TerminalPrompts, OpenDialogWantsAnExistingFileAndTakesAnEmptyAnswerAsCancel)
{
    Touch("present.dat");
    // The missing name is refused and "present.dat" is accepted. The final empty line stays queued
    // for the second call.
    Type("missing.dat\npresent.dat\n\n");
    char filePath[2001] = "";
    // A null filter index is accepted by the open dialog.
    EXPECT_EQ(ZEKOpenFileDialog("Open a stack", "", nullptr, folder.c_str(), filePath), 0);
    EXPECT_EQ(std::string(filePath), (folder / "present.dat").string());
    EXPECT_NE(Drain(master, 1000).find("The file does not exist."), std::string::npos);

    // The empty answer cancels with -1, and the buffer keeps the previous choice.
    EXPECT_EQ(ZEKOpenFileDialog("Open a stack", "", nullptr, folder.c_str(), filePath), -1);
    EXPECT_EQ(std::string(filePath), (folder / "present.dat").string());
}

TEST_F(TerminalPrompts, AlertAsksItsButtonsUntilOneIsChosen)
{
    // "maybe" matches no button, so the question repeats; an uppercase "N" picks No.
    Type("maybe\nN\n");
    // No is reported as 2; the escape in the title must not reach the screen raw.
    EXPECT_EQ(ZEKYesNoCancelAlert("Title\x1B[2J", "Replace the results?"), 2);
    std::string screen = Drain(master, 1000);
    EXPECT_NE(screen.find("[Title\\x1B[2J] Replace the results?"), std::string::npos) << screen;
    EXPECT_NE(screen.find("(Y)es, (N)o, (C)ancel? "), std::string::npos) << screen;
    // Not a single raw escape byte appears anywhere on screen, whether from the title, the text or
    // the prompts.
    EXPECT_EQ(screen.find('\x1B'), std::string::npos);
}

}  // namespace
