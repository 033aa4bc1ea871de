// Output files that appear under their name only when complete.
#include "cli/output/output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>

#include "cli/cli_errors.h"

namespace {

// A file committed inside a batch: closed under its temporary name, waiting for its final one.
struct PendingOutput {
    std::string temporaryPath;
    std::string finalPath;
};

// Every temporary file of this process, so an interrupted run can remove them from another thread.
// One lock guards creation, renaming and removal, so the list always matches the disk.
std::mutex outputFilesLock;
std::set<std::string> liveTemporaries;
std::vector<PendingOutput> batchOutputs;
bool batchOpen = false;
bool outputsAbandoned = false;

// Make an empty private file named like a temporary of `path` and set *made to its name.
// Return its descriptor, or -1 with errno set. The caller holds outputFilesLock.
int MakeTemporaryBeside(const std::string& path, std::string* made)
{
    const std::filesystem::path target(path);
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    const std::string pattern = (folder / ("." + target.filename().string() + OUTPUT_PART_MARKER +
                                           std::to_string(getpid()) + "-XXXXXX"))
                                    .string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int descriptor = mkstemp(name.data());
    if (descriptor >= 0) *made = name.data();
    return descriptor;
}

std::string ErrnoText() { return std::strerror(errno); }

// True when `name` is a temporary file name of this program; *pid is then the process that made it.
bool ParsePartName(const std::string& name, long* pid)
{
    const size_t marker = name.rfind(OUTPUT_PART_MARKER);
    if (name.size() < 2 || name[0] != '.' || marker == std::string::npos || marker < 2) return false;
    const std::string tail = name.substr(marker + std::strlen(OUTPUT_PART_MARKER));
    const size_t dash = tail.find('-');
    if (dash == std::string::npos || dash == 0 || dash > 10 || tail.size() != dash + 7) return false;
    long value = 0;
    for (size_t i = 0; i < dash; ++i) {
        if (tail[i] < '0' || tail[i] > '9') return false;
        value = value * 10 + (tail[i] - '0');
    }
    for (size_t i = dash + 1; i < tail.size(); ++i) {
        const char c = tail[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
    }
    *pid = value;
    return true;
}

// True while a process of that id exists (it may be another program that reuses a dead run's id).
bool ProcessExists(long pid)
{
    if (pid <= 0 || pid > INT32_MAX) return false;
    return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// One final name of a batch being committed: the older file moved aside, and whether the new one is in.
struct CommitStep {
    const PendingOutput* output = nullptr;
    std::string backupPath;  // empty: no older file of that name
    bool placed = false;
};

// Put every final name of `steps` back as it was. The caller holds outputFilesLock.
void RollBackSteps(std::vector<CommitStep>* steps)
{
    for (auto it = steps->rbegin(); it != steps->rend(); ++it) {
        if (it->placed) unlink(it->output->finalPath.c_str());
        if (!it->backupPath.empty()) std::rename(it->backupPath.c_str(), it->output->finalPath.c_str());
    }
}

// Move the older file of the step's name aside and put the new one in its place.
// Return 0, or CLI_ERR_WRITE; a step that fails leaves its name as it was.
int32_t TakeCommitStep(CommitStep* step, std::string* message)
{
    const std::string& finalPath = step->output->finalPath;
    struct stat status {};
    if (lstat(finalPath.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode)) {
            *message = finalPath + ": cannot be given its name (a folder is in the way)";
            return CLI_ERR_WRITE;
        }
        std::string backup;
        const int descriptor = MakeTemporaryBeside(finalPath, &backup);
        if (descriptor < 0 || close(descriptor) != 0 || std::rename(finalPath.c_str(), backup.c_str()) != 0) {
            *message = finalPath + ": the older file cannot be replaced (" + ErrnoText() + ")";
            if (!backup.empty()) unlink(backup.c_str());
            return CLI_ERR_WRITE;
        }
        step->backupPath = backup;
    }
    if (std::rename(step->output->temporaryPath.c_str(), finalPath.c_str()) != 0) {
        *message = finalPath + ": cannot be given its name (" + ErrnoText() + ")";
        return CLI_ERR_WRITE;
    }
    step->placed = true;
    return CLI_OK;
}

// Forget the batch, removing the files still under their temporary names. The caller holds the lock.
void DropBatch()
{
    for (const PendingOutput& output : batchOutputs) {
        unlink(output.temporaryPath.c_str());
        liveTemporaries.erase(output.temporaryPath);
    }
    batchOutputs.clear();
    batchOpen = false;
}

}  // namespace

int32_t CreateOutputFile(const std::string& path, OutputFile* file, std::string* message)
{
    *file = OutputFile();
    const std::string name = std::filesystem::path(path).filename().string();
    if (name.empty()) {
        *message = path + ": not a file name";
        return CLI_ERR_WRITE;
    }
    std::lock_guard<std::mutex> lock(outputFilesLock);
    if (outputsAbandoned) {
        *message = path + ": the run is being interrupted";
        return CLI_ERR_WRITE;
    }
    std::string temporary;
    const int descriptor = MakeTemporaryBeside(path, &temporary);
    if (descriptor < 0) {
        *message = path + ": cannot be created (" + ErrnoText() + ")";
        return CLI_ERR_WRITE;
    }
    // mkstemp makes the file private; give it the permissions an ordinary new file gets.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(descriptor, 0666 & ~mask);
    liveTemporaries.insert(temporary);
    file->descriptor = descriptor;
    file->finalPath = path;
    file->temporaryPath = temporary;
    return CLI_OK;
}

int32_t WriteOutputAt(OutputFile* file, uint64_t offset, const void* data, size_t size, std::string* message)
{
    if (file->descriptor < 0) {
        *message = file->finalPath + ": not open for writing";
        return CLI_ERR_WRITE;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t done = 0;
    while (done < size) {
        // Some systems refuse single writes beyond 2 GB, so large blocks go in pieces.
        const size_t piece = std::min<size_t>(size - done, size_t{1} << 30);
        const ssize_t written =
            pwrite(file->descriptor, bytes + done, piece, static_cast<off_t>(offset + done));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            *message = file->finalPath + ": cannot be written (" +
                       (written < 0 ? std::string(std::strerror(errno)) : std::string("no progress")) + ")";
            return CLI_ERR_WRITE;
        }
        done += static_cast<size_t>(written);
    }
    return CLI_OK;
}

int32_t WriteLittleEndianFloats(OutputFile* file, uint64_t offset, const float* values, size_t count,
                                std::string* message)
{
    if constexpr (std::endian::native == std::endian::little) {
        return WriteOutputAt(file, offset, values, count * sizeof(float), message);
    }
    // Other byte orders go through a bounded buffer of swapped words.
    std::vector<uint32_t> swapped;
    const size_t block = size_t{1} << 18;
    for (size_t start = 0; start < count; start += block) {
        const size_t length = std::min(block, count - start);
        swapped.resize(length);
        std::memcpy(swapped.data(), values + start, length * sizeof(float));
        for (uint32_t& word : swapped) {
            word = (word >> 24) | ((word >> 8) & 0xFF00u) | ((word << 8) & 0xFF0000u) | (word << 24);
        }
        const int32_t result = WriteOutputAt(file, offset + start * sizeof(float), swapped.data(),
                                             length * sizeof(float), message);
        if (result != CLI_OK) {
            return result;
        }
    }
    return CLI_OK;
}

int32_t CommitOutputFile(OutputFile* file, std::string* message)
{
    if (file->descriptor < 0) {
        *message = file->finalPath + ": not open for writing";
        return CLI_ERR_WRITE;
    }
    const int closed = close(file->descriptor);
    file->descriptor = -1;
    if (closed != 0) {
        *message = file->finalPath + ": cannot be written (" + std::strerror(errno) + ")";
        DiscardOutputFile(file);
        return CLI_ERR_WRITE;
    }
    std::unique_lock<std::mutex> lock(outputFilesLock);
    if (batchOpen) {
        // The batch owns the file from here on; it is renamed or removed with the others.
        batchOutputs.push_back(PendingOutput{file->temporaryPath, file->finalPath});
        file->temporaryPath.clear();
        return CLI_OK;
    }
    if (std::rename(file->temporaryPath.c_str(), file->finalPath.c_str()) != 0) {
        *message = file->finalPath + ": cannot be given its name (" + ErrnoText() + ")";
        lock.unlock();
        DiscardOutputFile(file);
        return CLI_ERR_WRITE;
    }
    liveTemporaries.erase(file->temporaryPath);
    file->temporaryPath.clear();
    return CLI_OK;
}

void DiscardOutputFile(OutputFile* file)
{
    if (file->descriptor >= 0) {
        close(file->descriptor);
        file->descriptor = -1;
    }
    if (!file->temporaryPath.empty()) {
        std::lock_guard<std::mutex> lock(outputFilesLock);
        unlink(file->temporaryPath.c_str());
        liveTemporaries.erase(file->temporaryPath);
        file->temporaryPath.clear();
    }
}

int32_t WriteWholeOutputFile(const std::string& path, const void* data, size_t size, std::string* message)
{
    OutputFile file;
    int32_t result = CreateOutputFile(path, &file, message);
    if (result == CLI_OK) {
        result = WriteOutputAt(&file, 0, data, size, message);
    }
    if (result == CLI_OK) {
        return CommitOutputFile(&file, message);
    }
    DiscardOutputFile(&file);
    return result;
}

void BeginOutputBatch()
{
    std::lock_guard<std::mutex> lock(outputFilesLock);
    DropBatch();
    batchOpen = true;
}

int32_t CommitOutputBatch(std::string* message)
{
    std::lock_guard<std::mutex> lock(outputFilesLock);
    std::vector<CommitStep> steps;
    steps.reserve(batchOutputs.size());
    int32_t result = CLI_OK;
    for (const PendingOutput& output : batchOutputs) {
        steps.push_back(CommitStep{&output, std::string(), false});
        result = TakeCommitStep(&steps.back(), message);
        if (result != CLI_OK) break;
    }
    if (result != CLI_OK) {
        RollBackSteps(&steps);
        DropBatch();
        return result;
    }
    for (const CommitStep& step : steps) {
        if (!step.backupPath.empty()) unlink(step.backupPath.c_str());
        liveTemporaries.erase(step.output->temporaryPath);
    }
    batchOutputs.clear();
    batchOpen = false;
    return CLI_OK;
}

void DiscardOutputBatch()
{
    std::lock_guard<std::mutex> lock(outputFilesLock);
    DropBatch();
}

void AbandonOutputFiles()
{
    std::lock_guard<std::mutex> lock(outputFilesLock);
    outputsAbandoned = true;
    for (const std::string& path : liveTemporaries) unlink(path.c_str());
    liveTemporaries.clear();
    batchOutputs.clear();
}

int32_t SweepStaleOutputFiles(const std::string& folder, std::vector<std::string>* removed,
                              std::string* message)
{
    removed->clear();
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const std::string name = entries->path().filename().string();
        long pid = 0;
        std::error_code kindError;
        if (!ParsePartName(name, &pid) || pid == static_cast<long>(getpid()) || ProcessExists(pid) ||
            !entries->is_regular_file(kindError)) {
            continue;
        }
        if (unlink(entries->path().c_str()) != 0 && errno != ENOENT) {
            *message = entries->path().string() +
                       ": a partial file of an interrupted run cannot be removed (" + ErrnoText() + ")";
            return CLI_ERR_WRITE;
        }
        removed->push_back(name);
    }
    if (error) {
        *message = folder + ": cannot be listed (" + error.message() + ")";
        return CLI_ERR_WRITE;
    }
    return CLI_OK;
}
