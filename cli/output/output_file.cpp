// Output files that appear under their name only when complete, and the commit of a run's result set.
#include "cli/output/output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>

#include "cli/cli_errors.h"
#include "cli/output/commit_journal.h"
#include "cli/output/result_manifest.h"
#include "cli/output/run_lock.h"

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
FileLock runLock;          // held while the run has an output folder open
int64_t backupsNamed = 0;  // backups named so far, for unique names

// Journals and manifests are small; anything larger is not one of ours.
constexpr size_t RECORD_FILE_LIMIT = size_t{64} << 20;

const std::string& RunId()
{
    static const std::string id = NewRunId();
    return id;
}

std::string ErrnoText() { return std::strerror(errno); }

std::string FolderOf(const std::string& path)
{
    const std::string folder = std::filesystem::path(path).parent_path().string();
    return folder.empty() ? std::string(".") : folder;
}

std::string NameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

std::string In(const std::string& folder, const std::string& name) { return folder + "/" + name; }

bool Exists(const std::string& path)
{
    struct stat status {};
    return lstat(path.c_str(), &status) == 0;
}

// Make an empty private file named as a temporary of this run in the folder of `path`, and set *made
// to its name. Return its descriptor, or -1 with errno set. The caller holds outputFilesLock.
int MakeTemporaryBeside(const std::string& path, std::string* made)
{
    const std::string pattern = In(FolderOf(path), PartFileName(RunId(), "XXXXXX"));
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int descriptor = mkstemp(name.data());
    if (descriptor >= 0) *made = name.data();
    return descriptor;
}

// Make the folder's list of names durable after renames in it. Failure only weakens durability.
void SyncFolder(const std::string& folder)
{
    const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return;
    fsync(descriptor);
    close(descriptor);
}

// Read a whole small file. Return false if it cannot be read or is larger than RECORD_FILE_LIMIT.
bool ReadRecordFile(const std::string& path, std::string* text)
{
    text->clear();
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    char buffer[65536];
    size_t got = 0;
    bool fits = true;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0 && fits) {
        text->append(buffer, got);
        fits = text->size() <= RECORD_FILE_LIMIT;
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    return fits && !failed;
}

// A test-only fault: the commit step number named by the environment variable `name`, or 0 for none.
// DREVLIN_TEST_KILL_AT_COMMIT_STEP=k kills the process with SIGKILL just before step k of a commit;
// DREVLIN_TEST_FAIL_AT_COMMIT_STEP=k makes step k fail as an I/O error would. Steps count from 1:
// writing the journal, each backup link, each rename, each removal, removing the journal.
int64_t TestCommitStep(const char* name)
{
    const char* text = std::getenv(name);
    return text == nullptr ? 0 : std::strtoll(text, nullptr, 10);
}

// The commit under way: its folder, its journal and the count of steps taken, for the test faults.
struct Commit {
    std::string folder;
    CommitJournal journal;
    int64_t step = 0;
    int64_t killAt = 0;
    int64_t failAt = 0;
};

// Count one step of the commit. Return true when the test fault makes this step fail (errno set).
bool InjectedFailure(Commit* commit)
{
    ++commit->step;
    if (commit->step == commit->killAt) raise(SIGKILL);
    if (commit->step != commit->failAt) return false;
    errno = EIO;
    return true;
}

// Write the journal under a part name, make it durable, then give it its name in one rename, so the
// name only ever holds a whole journal. Return 0, or CLI_ERR_WRITE with a message.
int32_t WriteJournal(const Commit& commit, std::string* message)
{
    const std::string text = FormatCommitJournal(commit.journal);
    const std::string part = In(commit.folder, PartFileName(commit.journal.runId, "journal"));
    const int descriptor = open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool written = descriptor >= 0;
    for (size_t done = 0; written && done < text.size();) {
        const ssize_t wrote = write(descriptor, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        written = wrote > 0;
        if (written) done += static_cast<size_t>(wrote);
    }
    written = written && fsync(descriptor) == 0;
    if (descriptor >= 0 && close(descriptor) != 0) written = false;
    written = written && std::rename(part.c_str(), In(commit.folder, COMMIT_JOURNAL_NAME).c_str()) == 0;
    if (!written) {
        *message = In(commit.folder, COMMIT_JOURNAL_NAME) + ": the commit journal cannot be written (" +
                   ErrnoText() + ")";
        unlink(part.c_str());
        return CLI_ERR_WRITE;
    }
    SyncFolder(commit.folder);
    return CLI_OK;
}

// Finish a journal's commit: every new file under its name, the stale files and the backups gone.
void ReplayForward(const std::string& folder, const CommitJournal& journal)
{
    for (const JournalEntry& entry : journal.entries) {
        const std::string target = In(folder, entry.finalName);
        if (!entry.temporary.empty()) {
            const std::string temporary = In(folder, entry.temporary);
            if (Exists(temporary)) std::rename(temporary.c_str(), target.c_str());
        } else {
            unlink(target.c_str());
        }
    }
    SyncFolder(folder);
    for (const JournalEntry& entry : journal.entries) {
        if (!entry.backup.empty()) unlink(In(folder, entry.backup).c_str());
    }
}

// Undo a journal's commit: every name back to its older file, or to nothing when it held none.
void ReplayBack(const std::string& folder, const CommitJournal& journal)
{
    for (auto entry = journal.entries.rbegin(); entry != journal.entries.rend(); ++entry) {
        const std::string target = In(folder, entry->finalName);
        const std::string backup = entry->backup.empty() ? std::string() : In(folder, entry->backup);
        if (!backup.empty() && Exists(backup)) {
            // A backup and its name may still be one file; then rename does nothing and unlink tidies.
            std::rename(backup.c_str(), target.c_str());
            unlink(backup.c_str());
        } else if (entry->backup.empty() && !entry->temporary.empty() &&
                   !Exists(In(folder, entry->temporary))) {
            unlink(target.c_str());  // the new file was placed where nothing stood
        }
    }
    SyncFolder(folder);
}

// Finish or undo the commit a killed run left in `folder`, as its journal says. The caller holds the
// folder lock. Return 0, or CLI_ERR_WRITE when a journal is there but cannot be read.
int32_t RecoverFolder(const std::string& folder, std::string* message)
{
    const std::string path = In(folder, COMMIT_JOURNAL_NAME);
    if (!Exists(path)) return CLI_OK;
    std::string text;
    CommitJournal journal;
    if (!ReadRecordFile(path, &text) || !ParseCommitJournal(text, &journal)) {
        *message = path + ": a commit journal that cannot be read is in the output folder; check the results "
                          "beside it, then remove it";
        return CLI_ERR_WRITE;
    }
    if (journal.direction == JOURNAL_BACK) {
        ReplayBack(folder, journal);
    } else {
        ReplayForward(folder, journal);
    }
    if (unlink(path.c_str()) != 0) {
        *message = path + ": cannot be removed after its commit was finished (" + ErrnoText() + ")";
        return CLI_ERR_WRITE;
    }
    SyncFolder(folder);
    return CLI_OK;
}

// Remove the part files and lock files of runs that are no longer alive, and add the part files'
// names to *removed. The caller holds the folder lock and has recovered the folder first, so no
// journal still needs these files. Return 0, or CLI_ERR_WRITE.
int32_t SweepDeadRuns(const std::string& folder, std::vector<std::string>* removed, std::string* message)
{
    std::error_code error;
    std::vector<std::string> deadLocks;
    std::filesystem::directory_iterator entries(folder, error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const std::string name = entries->path().filename().string();
        std::string owner;
        if (ParseRunLockName(name, &owner) && owner != RunId()) deadLocks.push_back(entries->path().string());
        if (!ParsePartFileName(name, &owner) || owner == RunId() || IsRunAlive(folder, owner)) continue;
        std::error_code kindError;
        if (!entries->is_regular_file(kindError)) continue;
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
    // A lock file that can be taken belongs to a run that ended without removing it.
    for (const std::string& path : deadLocks) {
        FileLock lock;
        bool busy = false;
        std::string ignored;
        if (LockFile(path, false, &lock, &busy, &ignored) == CLI_OK) UnlockFile(&lock, true);
    }
    return CLI_OK;
}

// The names of the older set that a new manifest of the batch does not name again and that are
// still there: for each manifest of the batch, the files its older version lists.
std::vector<std::string> StaleNames(const std::string& folder, const std::set<std::string>& newNames)
{
    std::vector<std::string> stale;
    for (const std::string& name : newNames) {
        const std::string prefix = ManifestPrefix(name);
        std::string text;
        ResultManifest older;
        if (prefix.empty() || !ReadRecordFile(In(folder, name), &text) ||
            !ParseResultManifest(text, prefix, &older)) {
            continue;
        }
        for (const std::string& file : older.files) {
            struct stat status {};
            if (newNames.count(file) == 0 && lstat(In(folder, file).c_str(), &status) == 0 &&
                S_ISREG(status.st_mode) && std::find(stale.begin(), stale.end(), file) == stale.end()) {
                stale.push_back(file);
            }
        }
    }
    return stale;
}

// Built by appending: GCC 12 warns falsely (-Wrestrict) on a literal added to a std::string temporary.
std::string NewBackupName()
{
    std::string suffix(1, 'b');
    suffix += std::to_string(++backupsNamed);
    return PartFileName(RunId(), suffix);
}

// Plan the batch's commit in `folder`: one entry per new file, backing up the older file of its name,
// and one per stale file of the older sets. Return 0, or CLI_ERR_WRITE when a name cannot be taken.
int32_t PlanCommit(const std::string& folder, Commit* commit, std::string* message)
{
    commit->folder = folder;
    commit->journal.runId = RunId();
    std::set<std::string> newNames;
    for (const PendingOutput& output : batchOutputs) {
        if (FolderOf(output.finalPath) != folder || FolderOf(output.temporaryPath) != folder) {
            *message = output.finalPath + ": not in the output folder " + folder;
            return CLI_ERR_WRITE;
        }
        JournalEntry entry{NameOf(output.finalPath), NameOf(output.temporaryPath), std::string()};
        struct stat status {};
        if (lstat(output.finalPath.c_str(), &status) == 0) {
            if (S_ISDIR(status.st_mode)) {
                *message = output.finalPath + ": cannot be given its name (a folder is in the way)";
                return CLI_ERR_WRITE;
            }
            entry.backup = NewBackupName();
        }
        newNames.insert(entry.finalName);
        commit->journal.entries.push_back(std::move(entry));
    }
    for (const std::string& name : StaleNames(folder, newNames)) {
        commit->journal.entries.push_back(JournalEntry{name, std::string(), NewBackupName()});
    }
    return CLI_OK;
}

// Keep the older file of an entry under its backup name, the name itself untouched: a hard link, or a
// copy where the file system has none. Return 0, or -1 with errno set.
int KeepOlderFile(const std::string& folder, const JournalEntry& entry)
{
    const std::string target = In(folder, entry.finalName);
    const std::string backup = In(folder, entry.backup);
    if (link(target.c_str(), backup.c_str()) == 0) return 0;
    if (errno != EPERM && errno != EXDEV && errno != EOPNOTSUPP && errno != EMLINK) return -1;
    std::error_code error;
    if (std::filesystem::copy_file(target, backup, error)) return 0;
    errno = error.value();
    return -1;
}

// The steps after the journal: back up older files, rename the new ones into place, remove the stale
// ones, remove the journal. Return 0, or CLI_ERR_WRITE with a message naming the file.
int32_t TakeCommitSteps(Commit* commit, std::string* message)
{
    const std::string& folder = commit->folder;
    for (const JournalEntry& entry : commit->journal.entries) {
        if (entry.backup.empty()) continue;
        if (InjectedFailure(commit) || KeepOlderFile(folder, entry) != 0) {
            *message =
                In(folder, entry.finalName) + ": the older file cannot be kept aside (" + ErrnoText() + ")";
            return CLI_ERR_WRITE;
        }
    }
    for (const JournalEntry& entry : commit->journal.entries) {
        const std::string target = In(folder, entry.finalName);
        const bool placing = !entry.temporary.empty();
        if (InjectedFailure(commit) ||
            (placing ? std::rename(In(folder, entry.temporary).c_str(), target.c_str())
                     : unlink(target.c_str())) != 0) {
            *message = target + (placing ? ": cannot be given its name (" : ": cannot be removed (") +
                       ErrnoText() + ")";
            return CLI_ERR_WRITE;
        }
    }
    if (InjectedFailure(commit) || unlink(In(folder, COMMIT_JOURNAL_NAME).c_str()) != 0) {
        *message = In(folder, COMMIT_JOURNAL_NAME) + ": cannot be removed (" + ErrnoText() + ")";
        return CLI_ERR_WRITE;
    }
    SyncFolder(folder);
    for (const JournalEntry& entry : commit->journal.entries) {
        if (!entry.backup.empty()) unlink(In(folder, entry.backup).c_str());
    }
    return CLI_OK;
}

// Put every name back as it was after a failed step: the journal turns to "back" first, so a kill
// during the undoing is undone the same way by the next run.
void UndoCommit(Commit* commit)
{
    commit->journal.direction = JOURNAL_BACK;
    std::string ignored;
    const bool marked = WriteJournal(*commit, &ignored) == CLI_OK;
    ReplayBack(commit->folder, commit->journal);
    if (marked || Exists(In(commit->folder, COMMIT_JOURNAL_NAME)))
        unlink(In(commit->folder, COMMIT_JOURNAL_NAME).c_str());
    SyncFolder(commit->folder);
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

// Take the folder lock of `folder`, waiting for the run that holds it. Return 0, or CLI_ERR_WRITE.
int32_t TakeFolderLock(const std::string& folder, FileLock* lock, std::string* message)
{
    bool busy = false;
    return LockFile(In(folder, FOLDER_LOCK_NAME), true, lock, &busy, message);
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
    // The data reach the disk before any rename can make them the result of that name.
    const bool synced = fdatasync(file->descriptor) == 0 || errno == EINVAL;
    const int closed = close(file->descriptor) == 0 && synced ? 0 : -1;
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
    std::string folder;
    {
        std::lock_guard<std::mutex> lock(outputFilesLock);
        if (batchOutputs.empty()) {
            batchOpen = false;
            return CLI_OK;
        }
        folder = FolderOf(batchOutputs.front().finalPath);
    }
    // Wait for any other run's commit in this folder without holding the list's lock, so an interruption
    // can still remove this run's files meanwhile.
    FileLock folderLock;
    int32_t result = TakeFolderLock(folder, &folderLock, message);
    std::lock_guard<std::mutex> lock(outputFilesLock);
    if (result == CLI_OK && outputsAbandoned) {
        *message = folder + ": the run is being interrupted";
        result = CLI_ERR_WRITE;
    }
    if (result == CLI_OK) result = RecoverFolder(folder, message);
    Commit commit;
    commit.killAt = TestCommitStep("DREVLIN_TEST_KILL_AT_COMMIT_STEP");
    commit.failAt = TestCommitStep("DREVLIN_TEST_FAIL_AT_COMMIT_STEP");
    if (result == CLI_OK) result = PlanCommit(folder, &commit, message);
    if (result == CLI_OK && InjectedFailure(&commit)) {
        *message =
            In(folder, COMMIT_JOURNAL_NAME) + ": the commit journal cannot be written (" + ErrnoText() + ")";
        result = CLI_ERR_WRITE;
    } else if (result == CLI_OK) {
        result = WriteJournal(commit, message);
        if (result == CLI_OK) {
            result = TakeCommitSteps(&commit, message);
            if (result != CLI_OK) UndoCommit(&commit);
        }
    }
    UnlockFile(&folderLock, false);
    if (result != CLI_OK) {
        DropBatch();
        return result;
    }
    for (const PendingOutput& output : batchOutputs) liveTemporaries.erase(output.temporaryPath);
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
    UnlockFile(&runLock, true);
}

int32_t OpenOutputFolder(const std::string& folder, std::vector<std::string>* removed, std::string* message)
{
    removed->clear();
    {
        std::lock_guard<std::mutex> lock(outputFilesLock);
        if (runLock.descriptor < 0) {
            // Waiting, since another run's sweep may hold the new lock file for a moment; the id is ours
            // alone.
            bool busy = false;
            if (LockFile(In(folder, RunLockName(RunId())), true, &runLock, &busy, message) != CLI_OK)
                return CLI_ERR_WRITE;
        }
    }
    FileLock folderLock;
    int32_t result = TakeFolderLock(folder, &folderLock, message);
    if (result == CLI_OK) result = RecoverFolder(folder, message);
    if (result == CLI_OK) result = SweepDeadRuns(folder, removed, message);
    UnlockFile(&folderLock, false);
    if (result != CLI_OK) CloseOutputFolder();
    return result;
}

void CloseOutputFolder()
{
    std::lock_guard<std::mutex> lock(outputFilesLock);
    UnlockFile(&runLock, true);
}

void RemoveIdleFolderLock(const std::string& folder)
{
    FileLock lock;
    bool busy = false;
    std::string ignored;
    if (LockFile(In(folder, FOLDER_LOCK_NAME), false, &lock, &busy, &ignored) != CLI_OK) return;
    std::error_code error;
    bool alone = true;
    std::filesystem::directory_iterator entries(folder, error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        alone = alone && entries->path().filename() == FOLDER_LOCK_NAME;
    }
    UnlockFile(&lock, alone && !error);
}
