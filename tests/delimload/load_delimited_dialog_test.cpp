// LoadDelimited without a file name asks with the open dialog. The scripted user interface answers
// it; it is installed in this process's platform layer, which a module file loaded with dlopen
// does not share, so these tests start DelimLoad from its library linked into this program.
#include "bridge/bridge_state.h"
#include "host/host_paths.h"
#include "tests/delimload/delimload_fixture.h"
#include "tests/scripted_user_interface.h"

extern "C" int32_t ZEKMain(HostLinkHandle linkRecord);

namespace {

class LoadDelimitedDialog : public DelimLoadTest {
protected:
    void SetUp() override
    {
        DelimLoadTest::SetUp();
        // DelimLoad from this program instead of the module file, its bridge started afresh.
        ResetBridgeState();
        HostReset();
        ASSERT_EQ(ZEKMain(HostLinkRecordHandle()), 0);
        InstallScriptedUserInterface();
    }

    void TearDown() override
    {
        RemoveScriptedUserInterface();
        ResetBridgeState();
        DelimLoadTest::TearDown();
    }
};

TEST_F(LoadDelimitedDialog, TheChosenFileIsLoaded)
{
    const std::string path = WriteFile("chosen.csv", "t,u\n1,2\n3,4\n");
    Scripted().dialogAnswers.push_back({true, 0, path, 0});
    ASSERT_EQ(Run("LoadDelimited/D"), 0) << lastError;
    ASSERT_EQ(Scripted().dialogs.size(), 1u);
    EXPECT_FALSE(Scripted().dialogs[0].save);
    EXPECT_EQ(Scripted().dialogs[0].title, "Load Delimited Text");
    EXPECT_EQ(Values("t"), (std::vector<double>{1, 3}));
    EXPECT_EQ(Values("u"), (std::vector<double>{2, 4}));
    EXPECT_EQ(StringOutput("S_fileName"), "chosen.csv");
    EXPECT_EQ(StringOutput("S_waveNames"), "t;u;");
    EXPECT_EQ(NumberOutput("V_flag"), 2);
    // An empty name asks as well; with a symbolic path the dialog opens in its folder.
    HostSetSymbolicPath("runs", folder);
    Scripted().dialogAnswers.push_back({true, 0, path, 0});
    ASSERT_EQ(Run("LoadDelimited/O/P=\"runs\" \"\""), 0) << lastError;
    ASSERT_EQ(Scripted().dialogs.size(), 2u);
    EXPECT_EQ(Scripted().dialogs[1].initialFolder.rfind(folder, 0), 0u)
        << Scripted().dialogs[1].initialFolder;
}

TEST_F(LoadDelimitedDialog, CancellingLoadsNothingAndIsNoError)
{
    ASSERT_EQ(Run("LoadDelimited"), 0) << lastError;  // no answer queued: the user cancels
    EXPECT_EQ(Scripted().dialogs.size(), 1u);
    EXPECT_EQ(HostWaveCount(), 0);
    EXPECT_EQ(NumberOutput("V_flag"), 0);
    EXPECT_EQ(StringOutput("S_fileName"), "");
    EXPECT_EQ(StringOutput("S_waveNames"), "");
}

}  // namespace
