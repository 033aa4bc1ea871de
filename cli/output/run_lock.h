// Who owns what in an output folder. Each run has a random id and holds an exclusive flock on its own
// lock file ".drevlin-run-<id>.lock" for as long as it lives; the kernel drops that lock when the
// process ends however it ends, so a run is alive exactly while its lock is held, whatever PID
// namespace or machine it runs on. Its temporary files are ".drevlin-part-<id>-<tail>". Commits and
// clean-ups of a folder take turns through the folder lock ".drevlin.lock".
#pragma once
#include <cstdint>
#include <string>

constexpr const char* PART_FILE_MARKER = ".drevlin-part-";
constexpr const char* RUN_LOCK_MARKER = ".drevlin-run-";
constexpr const char* RUN_LOCK_EXTENSION = ".lock";
constexpr const char* FOLDER_LOCK_NAME = ".drevlin.lock";
constexpr size_t RUN_ID_LENGTH = 12;

// A new random run id of RUN_ID_LENGTH letters and digits.
std::string NewRunId();

// True when `text` has the form of a run id.
bool IsValidRunId(const std::string& text);

// ".drevlin-part-<runId>-<tail>".
std::string PartFileName(const std::string& runId, const std::string& tail);

// True when `name` is a part file's name; *runId is then its run's id.
bool ParsePartFileName(const std::string& name, std::string* runId);

// ".drevlin-run-<runId>.lock".
std::string RunLockName(const std::string& runId);

// True when `name` is a run's lock file name; *runId is then its run's id.
bool ParseRunLockName(const std::string& name, std::string* runId);

// An exclusive flock on a file, held through `descriptor`.
struct FileLock {
    int descriptor = -1;
    std::string path;
};

// Open `path` (made when missing) and lock it exclusively, waiting for the holder when `wait`.
// Return 0 with the lock held; CLI_ERR_WRITE with a message when the file cannot be opened or locked,
// or, without waiting, when another holds it (then *busy is true).
int32_t LockFile(const std::string& path, bool wait, FileLock* lock, bool* busy, std::string* message);

// Let the lock go; with `remove`, unlink the file first, while it is still held, so no one who locks
// it later is left holding a lock on a file that is no longer there. Safe on a lock never taken.
void UnlockFile(FileLock* lock, bool remove);

// True while the run `runId` holds its lock file in `folder`.
bool IsRunAlive(const std::string& folder, const std::string& runId);
