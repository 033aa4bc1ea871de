// Fixture for DelimLoad's end-to-end tests: the stand-in host with DelimLoad-64.zek loaded as
// Tavra loads it, a scratch folder of data files, and readers of the waves and output variables.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/host_data_folders.h"
#include "host/host_operations.h"
#include "host/host_variables.h"
#include "host/host_waves.h"
#include "host/module_loader.h"
#include "host/stand_in_host.h"
#include "numconv/numeric_types.h"

class DelimLoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = ::testing::TempDir() + "delimload_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        HostReset();
        int32_t zekMainReturn = -1;
        int64_t zekResult = -1;
        std::string error;
        ASSERT_EQ(HostLoadModule(DELIMLOAD_ZEK_PATH, &zekMainReturn, &zekResult, &error), 0) << error;
        ASSERT_EQ(zekMainReturn, 0);
        ASSERT_EQ(zekResult, 0);
    }

    void TearDown() override
    {
        HostReset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // Writes the bytes as the whole content of the named file and returns its path.
    std::string WriteFile(const std::string& name, const std::string& bytes) const
    {
        const std::string path = folder + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    int32_t Run(const std::string& command)
    {
        lastError.clear();
        return HostRunCommand(command, &lastError);
    }

    // The values of a 1-D wave as doubles; empty when there is no such wave.
    static std::vector<double> Values(const char* name)
    {
        WaveHandle wave = HostFindWave(name);
        if (!wave) return {};
        int64_t sizes[4] = {};
        if (HostWaveDimensions(wave, sizes) != 1) return {};
        std::vector<double> values(static_cast<size_t>(sizes[0]));
        const void* data = HostWaveData(wave);
        for (size_t i = 0; i < values.size(); ++i) {
            if (HostWaveType(wave) == TYPE_FLOAT64) {
                std::memcpy(&values[i], static_cast<const char*>(data) + 8 * i, 8);
            } else {
                float f = 0;
                std::memcpy(&f, static_cast<const char*>(data) + 4 * i, 4);
                values[i] = f;
            }
        }
        return values;
    }

    static std::string StringOutput(const char* name)
    {
        std::string text = "(not set)";
        HostReadStringVariable(HostCurrentFolder(), name, &text);
        return text;
    }

    static double NumberOutput(const char* name)
    {
        double real = -1;
        double imaginary = 0;
        HostReadNumericVariable(HostCurrentFolder(), name, &real, &imaginary);
        return real;
    }

    std::string folder;
    std::string lastError;
};
