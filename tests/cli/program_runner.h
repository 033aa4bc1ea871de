// Running drevlin-flow as a user does, in a scratch folder: started, waited for, or interrupted.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <map>
#include <sstream>

#include <opencv2/imgproc.hpp>

#include "cli_test_support.h"

extern char** environ;

inline std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Cut the little-endian classic TIFF at `path` in the middle of the next-page pointer of page `page`
// (1-based): the page's entries stay whole, and the chain of pages ends there.
inline void CutInsideNextPagePointer(const std::string& path, int page)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tiff, nullptr);
    ASSERT_TRUE(TIFFSetDirectory(tiff, static_cast<tdir_t>(page - 1)));
    const uint64_t offset = TIFFCurrentDirOffset(tiff);
    TIFFClose(tiff);
    std::string bytes = ReadAll(path);
    const auto entries = static_cast<uint8_t>(bytes[offset]) | static_cast<uint8_t>(bytes[offset + 1]) << 8;
    bytes.resize(offset + 2 + 12u * static_cast<size_t>(entries) + 2);  // half of the next-page pointer
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class ProgramTest : public ScratchFolder {
protected:
    // Start the program in the scratch folder, its output in .stdout<tag> and .stderr<tag> there (standard
    // output goes to `stdoutTarget` instead when set, and is closed when that is "-"), with
    // `extraEnvironment` added to this process's environment.
    pid_t Start(const std::vector<std::string>& arguments, const std::string& tag = "")
    {
        std::vector<std::string> words = {DREVLIN_FLOW_PATH};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        std::vector<std::string> variables = extraEnvironment;
        std::vector<char*> environment;
        for (char** at = environ; *at != nullptr; ++at) environment.push_back(*at);
        for (std::string& variable : variables) environment.push_back(variable.data());
        environment.push_back(nullptr);
        const std::string stdoutName = ".stdout" + tag;
        const std::string stderrName = ".stderr" + tag;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        if (stdoutTarget == "-") {
            posix_spawn_file_actions_addclose(&actions, 1);
        } else {
            posix_spawn_file_actions_addopen(&actions, 1,
                                             stdoutTarget.empty() ? stdoutName.c_str() : stdoutTarget.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0644);
        }
        posix_spawn_file_actions_addopen(&actions, 2, stderrName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = -1;
        const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environment.data());
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(error, 0);
        return pid;
    }

    // Run to the end; return the exit status, or -1 if the program did not exit normally.
    int Run(const std::vector<std::string>& arguments)
    {
        const pid_t pid = Start(arguments);
        int raw = 0;
        waitpid(pid, &raw, 0);
        out = ReadAll(Path(".stdout"));
        err = ReadAll(Path(".stderr"));
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }

    // Every name below `sub`, hidden ones included, with the bytes of each file.
    std::map<std::string, std::string> Contents(const std::string& sub) const
    {
        std::map<std::string, std::string> contents;
        std::error_code error;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(Path(sub), error)) {
            const std::string name = std::filesystem::relative(entry.path(), Path(sub)).string();
            contents[name] =
                entry.is_regular_file() ? ReadAll(entry.path().string()) : std::string("<folder>");
        }
        return contents;
    }

    // A textured 8-bit stack moving right, as one TIFF.
    void WriteMovingStack(const std::string& name, int width, int height, int frames)
    {
        cv::RNG random(5);
        cv::Mat noise(height + 2 * frames, width + 2 * frames, CV_8U);
        random.fill(noise, cv::RNG::UNIFORM, 0, 255);
        cv::GaussianBlur(noise, noise, cv::Size(0, 0), 2.0);
        std::vector<std::vector<uint8_t>> pages;
        for (int k = 0; k < frames; ++k) {
            const cv::Mat frame = noise(cv::Rect(frames - k, frames, width, height)).clone();
            pages.emplace_back(frame.datastart, frame.dataend);
        }
        TestTiffLayout layout;
        layout.rowsPerStrip = static_cast<uint32_t>(height);
        const std::vector<std::pair<uint32_t, uint32_t>> sizes(static_cast<size_t>(frames),
                                                               {uint32_t(width), uint32_t(height)});
        WriteTestTiff(Path(name), pages, sizes, layout);
    }

    std::string out;
    std::string err;
    std::vector<std::string> extraEnvironment;  // "NAME=value" entries for the runs started from now on
    std::string stdoutTarget;                   // "": .stdout<tag>; "-": closed; else this file
};
