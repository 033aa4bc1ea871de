// Run ids, part file names and the locks that tell live runs from dead ones.
#include "cli/output/run_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "cli/cli_errors.h"

namespace {

// There are 62 usable letters. sizeof also counts the terminating NUL, hence the -1 where the size
// is used.
constexpr char RUN_ID_LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

bool IsIdCharacter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool StartsWith(const std::string& text, const char* start)
{
    return text.compare(0, std::strlen(start), start) == 0;
}

}  // namespace

std::string NewRunId()
{
    unsigned char bytes[RUN_ID_LENGTH] = {};
    size_t filled = 0;
    // getrandom may fill fewer bytes than asked or be interrupted, so the loop runs until the
    // buffer is full and gives up only on an error other than EINTR.
    while (filled < sizeof bytes) {
        const ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (got > 0) filled += static_cast<size_t>(got);
        if (got < 0 && errno != EINTR) break;
    }
    if (filled < sizeof bytes) {
        // No random source: the process id and the clock still tell runs of one machine apart.
        const auto seed =
            static_cast<uint64_t>(getpid()) * 0x9E3779B97F4A7C15u ^ static_cast<uint64_t>(std::time(nullptr));
        // Each byte takes one of the seed's eight bytes in turn, so bytes 8 to 11 repeat bytes 0
        // to 3.
        for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(seed >> (i % 8 * 8));
    }
    std::string id;
    // Each byte picks a letter by its value mod 62. For example, 200 % 62 = 14 picks 'O'.
    for (const unsigned char byte : bytes) id += RUN_ID_LETTERS[byte % (sizeof RUN_ID_LETTERS - 1)];
    return id;
}

bool IsValidRunId(const std::string& text)
{
    if (text.size() != RUN_ID_LENGTH) return false;
    for (const char c : text) {
        if (!IsIdCharacter(c)) return false;
    }
    return true;
}

std::string PartFileName(const std::string& runId, const std::string& tail)
{
    return PART_FILE_MARKER + runId + "-" + tail;
}

bool ParsePartFileName(const std::string& name, std::string* runId)
{
    const size_t start = std::strlen(PART_FILE_MARKER);
    // At least one tail byte must follow the id and its '-', hence the +2.
    if (!StartsWith(name, PART_FILE_MARKER) || name.size() < start + RUN_ID_LENGTH + 2 ||
        name[start + RUN_ID_LENGTH] != '-') {
        return false;
    }
    const std::string id = name.substr(start, RUN_ID_LENGTH);
    if (!IsValidRunId(id)) return false;
    // Only letters and digits are accepted in the tail, so a part name made with any other tail
    // byte is not recognised here.
    for (size_t i = start + RUN_ID_LENGTH + 1; i < name.size(); ++i) {
        if (!IsIdCharacter(name[i])) return false;
    }
    *runId = id;
    return true;
}

std::string RunLockName(const std::string& runId) { return RUN_LOCK_MARKER + runId + RUN_LOCK_EXTENSION; }

bool ParseRunLockName(const std::string& name, std::string* runId)
{
    const size_t start = std::strlen(RUN_LOCK_MARKER);
    // The length must match exactly, so anything placed between the id and the extension fails.
    if (!StartsWith(name, RUN_LOCK_MARKER) ||
        name.size() != start + RUN_ID_LENGTH + std::strlen(RUN_LOCK_EXTENSION) ||
        name.compare(start + RUN_ID_LENGTH, std::string::npos, RUN_LOCK_EXTENSION) != 0) {
        return false;
    }
    const std::string id = name.substr(start, RUN_ID_LENGTH);
    if (!IsValidRunId(id)) return false;
    *runId = id;
    return true;
}

int32_t LockFile(const std::string& path, bool wait, FileLock* lock, bool* busy, std::string* message)
{
    *busy = false;
    for (;;) {
        // O_CREAT makes the lock file for the first run that needs it; the same call opens a file
        // that already exists.
        const int descriptor = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (descriptor < 0) {
            *message = path + ": cannot be opened for locking (" + std::strerror(errno) + ")";
            return CLI_ERR_WRITE;
        }
        int locked = 0;
        do {
            // Only EINTR is retried. With wait false, a lock held elsewhere returns EWOULDBLOCK at
            // once.
            locked = flock(descriptor, wait ? LOCK_EX : LOCK_EX | LOCK_NB);
        } while (locked != 0 && errno == EINTR);
        if (locked != 0) {
            const int error = errno;
            close(descriptor);
            *busy = error == EWOULDBLOCK;
            *message = path + (*busy ? std::string(": locked by another run")
                                     : ": cannot be locked (" + std::string(std::strerror(error)) + ")");
            return CLI_ERR_WRITE;
        }
        // The holder before us may have removed the file while we waited: then lock the new one.
        struct stat held {};
        struct stat named {};
        // If the path now names another inode, or nothing, the lock just taken guards a removed
        // file. The loop then closes it and reopens, which creates or opens the file now under
        // that name.
        if (fstat(descriptor, &held) == 0 && stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
            lock->descriptor = descriptor;
            lock->path = path;
            return CLI_OK;
        }
        close(descriptor);
    }
}

void UnlockFile(FileLock* lock, bool remove)
{
    if (lock->descriptor < 0) return;
    if (remove) unlink(lock->path.c_str());
    close(lock->descriptor);
    *lock = FileLock();
}

bool IsRunAlive(const std::string& folder, const std::string& runId)
{
    const std::string path = folder + "/" + RunLockName(runId);
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // A missing lock file means the run is gone.
    if (descriptor < 0) return errno != ENOENT;  // unreadable: take it for alive, the safe side
    int locked = 0;
    do {
        // Taking the lock succeeds only when nobody holds it. The close below drops it at once, so
        // the probe never keeps it.
        locked = flock(descriptor, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    // Any failure to lock, not only EWOULDBLOCK, counts as alive.
    const bool alive = locked != 0;
    close(descriptor);
    return alive;
}
