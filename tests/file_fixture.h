// Test fixture for the file and path routines: a started stand-in host and a scratch folder that
// is removed with everything in it afterwards.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/bridge_fixture.h"

class FileTest : public BridgeTest {
protected:
    void SetUp() override
    {
        BridgeTest::SetUp();
        StartHost(HostConfig());
        std::string pattern = ::testing::TempDir() + "drevlin_files_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        HostClearCallLog();
    }

    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        BridgeTest::TearDown();
    }

    std::string Path(const std::string& name) const { return folder + "/" + name; }

    // Writes the bytes as the whole content of the named file and returns its path.
    std::string WriteFile(const std::string& name, const std::string& bytes) const
    {
        std::string path = Path(name);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    static std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::string folder;
};
