// Fixture for alerts, dialogs and placement: an initialised bridge in a stand-in host with a
// client window, and the scripted user interface installed.
#pragma once
#include <thread>

#include "tests/bridge_fixture.h"
#include "tests/scripted_user_interface.h"

class DialogTest : public BridgeTest {
protected:
    // The host's client window: any distinct address serves as a handle.
    void* clientWindow = &clientWindowTag;

    void SetUp() override
    {
        BridgeTest::SetUp();
        HostConfig config;
        config.clientWindow = clientWindow;
        StartHost(config);
        InstallScriptedUserInterface();
        HostClearCallLog();
    }

    void TearDown() override
    {
        RemoveScriptedUserInterface();
        BridgeTest::TearDown();
    }

    template <typename Fn>
    static auto OnOtherThread(Fn fn)
    {
        decltype(fn()) result{};
        std::thread([&] { result = fn(); }).join();
        return result;
    }

private:
    int clientWindowTag = 0;
};
