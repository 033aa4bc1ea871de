// File access on real files in a scratch folder: opening, creating and deleting, reads and writes
// with their end-of-file rules, positions and lengths on both sides of 2 GiB and 4 GiB, and the
// existence tests, with the host messages each one sends.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bridge/error_codes.h"
#include "bridge/host_exports.h"
#include "bridge/message_codes.h"
#include "bridge/path_limits.h"
#include "host/host_paths.h"
#include "host/host_system_errors.h"
#include "support/file_access.h"
#include "tests/file_fixture.h"

namespace {

constexpr int64_t TWO_GIB = int64_t(1) << 31;
constexpr int64_t FOUR_GIB = int64_t(1) << 32;

class FileAccessTest : public FileTest {
protected:
    void TearDown() override
    {
        if (file) ZEKFileClose(file);
        FileTest::TearDown();
    }

    // A path of exactly `length` bytes inside the scratch folder; its folders exist, the file does not.
    std::string PathOfLength(size_t length) const
    {
        std::string path = folder + "/";
        while (length - path.size() > 200) path += std::string(199, 'd') + "/";
        std::filesystem::create_directories(path);
        return path + std::string(length - path.size(), 'f');
    }

    // Opens for reading; the test fails when the file does not open.
    void OpenForReading(const std::string& path)
    {
        ASSERT_EQ(ZEKFileOpen(path.c_str(), 0, &file), 0) << path;
    }

    // A sparse file of the given length.
    std::string SparseFile(const std::string& name, int64_t length) const
    {
        std::string path = WriteFile(name, "");
        std::filesystem::resize_file(path, static_cast<uintmax_t>(length));
        return path;
    }

    int64_t Position() const
    {
        int64_t position = -1;
        EXPECT_EQ(ZEKFileTell64(file, &position), 0);
        return position;
    }

    FileRef file = nullptr;
};

TEST_F(FileAccessTest, PathsOfTwoThousandBytesAreAcceptedAndLongerOnesRefused)
{
    std::string longest = PathOfLength(PATH_MAX_BYTES);
    ASSERT_EQ(longest.size(), 2000u);
    EXPECT_EQ(ZEKFileCreate(longest.c_str(), 0), 0);
    EXPECT_EQ(ZEKIsExistingFile(longest.c_str()), 1);
    EXPECT_EQ(ZEKIsExistingFolder(longest.c_str()), 0);
    ASSERT_EQ(ZEKFileOpen(longest.c_str(), 1, &file), 0);
    EXPECT_EQ(ZEKFileClose(file), 0);
    file = nullptr;
    EXPECT_EQ(ZEKFileDelete(longest.c_str()), 0);

    std::string tooLong = PathOfLength(2001);
    FileRef untouched = reinterpret_cast<FileRef>(&file);
    EXPECT_EQ(ZEKFileOpen(tooLong.c_str(), 0, &untouched), ERR_PATH_TOO_LONG);
    EXPECT_EQ(untouched, reinterpret_cast<FileRef>(&file));
    EXPECT_EQ(ZEKIsExistingFile(tooLong.c_str()), ERR_PATH_TOO_LONG);
    EXPECT_EQ(ZEKIsExistingFolder(tooLong.c_str()), ERR_PATH_TOO_LONG);
    // Creating reports the length, not an existing file; deleting fails in the UTF-16 conversion.
    EXPECT_EQ(ZEKFileCreate(tooLong.c_str(), 0), ERR_PATH_TOO_LONG);
    EXPECT_EQ(ZEKFileCreate(tooLong.c_str(), 1), ERR_PATH_TOO_LONG);
    EXPECT_EQ(ZEKFileDelete(tooLong.c_str()), ERR_PATH_NOT_UTF16);
    EXPECT_FALSE(std::filesystem::exists(tooLong));
}

TEST_F(FileAccessTest, OpeningAMissingFileGives606AndANullFile)
{
    file = reinterpret_cast<FileRef>(&file);
    EXPECT_EQ(ZEKFileOpen(Path("missing").c_str(), 0, &file), ERR_FILE_OPEN);
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(ZEKFileOpen(folder.c_str(), 0, &file), ERR_FILE_OPEN) << "a folder is not a file";
    EXPECT_EQ(file, nullptr);
    EXPECT_TRUE(HostCallLog().empty()) << "opening needs no host service";
}

TEST_F(FileAccessTest, OpeningForWritingEmptiesTheFile)
{
    std::string path = WriteFile("old", "old content");
    ASSERT_EQ(ZEKFileOpen(path.c_str(), 1, &file), 0);
    uint32_t written = 0;
    EXPECT_EQ(ZEKFileWrite(file, 3, "new", &written), 0);
    EXPECT_EQ(written, 3u);
    EXPECT_EQ(ZEKFileClose(file), 0);
    file = nullptr;
    EXPECT_EQ(ReadFile(path), "new");
}

TEST_F(FileAccessTest, CreateRefusesOrReplacesAnExistingFile)
{
    std::string path = WriteFile("existing", "keep me");
    EXPECT_EQ(ZEKFileCreate(path.c_str(), 0), ERR_FILE_EXISTS);
    EXPECT_EQ(ReadFile(path), "keep me");
    EXPECT_EQ(ZEKFileCreate(path.c_str(), 1), 0);
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    EXPECT_TRUE(HostCallsOfFunction("QVGetLastError").empty());
    // The existence test converts to the native form through the host; nothing else is asked.
    for (const HostCall& call : HostCallLog()) EXPECT_EQ(call.message, MSG_PATH_TO_NATIVE);
}

// The system's failures come back as the host's codes for them, through QVGetLastError.
TEST_F(FileAccessTest, SystemFailuresGiveTheHostCodeOfTheLastError)
{
    std::filesystem::create_directory(Path("folder"));
    struct Case {
        const char* what;
        int32_t (*call)(const std::string&);
        std::string path;
        int32_t expected;
    } cases[] = {
        {"create in a missing folder", [](const std::string& p) { return ZEKFileCreate(p.c_str(), 0); },
         Path("nowhere/new"), HOST_ERR_FILE_NOT_FOUND},
        {"create over a folder", [](const std::string& p) { return ZEKFileCreate(p.c_str(), 1); },
         Path("folder"), HOST_ERR_FILE_EXISTS},
        {"delete a missing file", [](const std::string& p) { return ZEKFileDelete(p.c_str()); },
         Path("missing"), HOST_ERR_FILE_NOT_FOUND},
        {"delete a folder", [](const std::string& p) { return ZEKFileDelete(p.c_str()); }, Path("folder"),
         HOST_ERR_IS_A_FOLDER},
    };
    for (const Case& c : cases) {
        HostClearCallLog();
        EXPECT_EQ(c.call(c.path), c.expected) << c.what;
        EXPECT_EQ(HostCallsOfFunction("QVGetLastError").size(), 1u) << c.what;
    }
    EXPECT_EQ(WindowsErrorToTavraError(ENOSPC), HOST_ERR_DISK_FULL);
    EXPECT_EQ(WindowsErrorToTavraError(0), 0);
    EXPECT_EQ(WindowsErrorToTavraError(EXDEV), HOST_ERR_SYSTEM);
}

// A path the host cannot take to its native form makes the existence test fail; creating used to
// take that failure for an existing file and answer 609.
TEST_F(FileAccessTest, CreatePassesOnTheExistenceTestsError)
{
    std::string path = Path("a:b");
    EXPECT_EQ(ZEKIsExistingFile(path.c_str()), HOST_ERR_BAD_PATH);
    EXPECT_EQ(ZEKFileCreate(path.c_str(), 0), HOST_ERR_BAD_PATH);
    EXPECT_EQ(ZEKFileCreate(path.c_str(), 1), HOST_ERR_BAD_PATH);
    EXPECT_FALSE(std::filesystem::exists(path));
}

// Names that are not UTF-8 are legal here: the system gets the path's own bytes.
TEST_F(FileAccessTest, ANameThatIsNotUtf8WorksLikeAnyOther)
{
    std::string path = Path("bad\xFF\xC0name");
    EXPECT_EQ(ZEKFileCreate(path.c_str(), 0), 0);
    EXPECT_EQ(ZEKIsExistingFile(path.c_str()), 1);
    ASSERT_EQ(ZEKFileOpen(path.c_str(), 1, &file), 0);
    EXPECT_EQ(ZEKFileWrite(file, 2, "ok", nullptr), 0);
    EXPECT_EQ(ZEKFileClose(file), 0);
    file = nullptr;
    EXPECT_EQ(ReadFile(path), "ok");
    EXPECT_EQ(ZEKFileDelete(path.c_str()), 0);
    EXPECT_EQ(ZEKIsExistingFile(path.c_str()), 0);
}

TEST_F(FileAccessTest, ExistenceTestsTellFilesFromFolders)
{
    std::string file1 = WriteFile("file", "x");
    std::filesystem::create_directory(Path("folder"));
    struct Case {
        std::string path;
        int32_t isFile;
        int32_t isFolder;
    } cases[] = {{file1, 1, 0}, {Path("folder"), 0, 1}, {Path("folder/"), 0, 1}, {Path("missing"), 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(ZEKIsExistingFile(c.path.c_str()), c.isFile) << c.path;
        EXPECT_EQ(ZEKIsExistingFolder(c.path.c_str()), c.isFolder) << c.path;
    }
}

// A link whose target is gone is a file that exists: creating over it is refused without
// replace and replaces the link with it (it was "nothing there", and replacing failed).
TEST_F(FileAccessTest, ADanglingLinkIsAnExistingFile)
{
    const std::string link = Path("dangling");
    std::filesystem::create_symlink(Path("gone"), link);
    EXPECT_EQ(ZEKIsExistingFile(link.c_str()), 1);
    EXPECT_EQ(ZEKIsExistingFolder(link.c_str()), 0);
    EXPECT_EQ(ZEKFileCreate(link.c_str(), 0), ERR_FILE_EXISTS);
    EXPECT_EQ(ZEKFileCreate(link.c_str(), 1), 0);
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(link)));
    EXPECT_FALSE(std::filesystem::exists(Path("gone")));
}

TEST_F(FileAccessTest, PrepareNativePathConvertsHostFormInPlace)
{
    char path[PATH_BUFFER_BYTES] = "vol:data:file";
    EXPECT_EQ(PrepareNativePath(path, path), 0);
    EXPECT_STREQ(path, "/vol/data/file");
    char native[PATH_BUFFER_BYTES];
    EXPECT_EQ(PrepareNativePath("/already/native", native), 0);
    EXPECT_STREQ(native, "/already/native");
    auto calls = HostCallsWithMessage(MSG_PATH_TO_NATIVE);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].args[0], WordFromAddress(native));
}

// Ten bytes asked with four left: exact reads fail with 610, plain reads take what there is.
TEST_F(FileAccessTest, ReadsNearTheEndFollowTheEndOfFileRules)
{
    std::string path = WriteFile("ten", "0123456789");
    char bytes[16] = {};
    uint32_t count = 99;
    OpenForReading(path);
    ASSERT_EQ(ZEKFileSeek(file, 6, FILE_SEEK_FROM_START), 0);
    EXPECT_EQ(ZEKFileReadExact(file, 10, bytes, &count), ERR_FILE_END);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(std::string(bytes, 4), "6789");

    ASSERT_EQ(ZEKFileSeek(file, 6, FILE_SEEK_FROM_START), 0);
    EXPECT_EQ(ZEKFileReadSome(file, 10, bytes, &count), 0);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(ZEKFileReadSome(file, 10, bytes, &count), ERR_FILE_END);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(ZEKFileAtEnd(file), 1);

    // A count of 0 leaves the stream alone: the end-of-file indicator stays set, and a write to
    // this read stream, which would fail, is not tried.
    EXPECT_EQ(ZEKFileReadSome(file, 0, bytes, &count), 0);
    EXPECT_EQ(count, 0u);
    count = 99;
    EXPECT_EQ(ZEKFileReadExact(file, 0, bytes, &count), 0);
    EXPECT_EQ(count, 0u);
    uint64_t count64 = 99;
    EXPECT_EQ(ZEKFileReadExact64(file, 0, bytes, &count64), 0);
    EXPECT_EQ(count64, 0u);
    count = 99;
    EXPECT_EQ(ZEKFileWrite(file, 0, "x", &count), 0);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(ZEKFileAtEnd(file), 1);

    ASSERT_EQ(ZEKFileSeek(file, -3, FILE_SEEK_FROM_END), 0);
    count64 = 0;
    EXPECT_EQ(ZEKFileReadExact64(file, 3, bytes, &count64), 0);
    EXPECT_EQ(count64, 3u);
    EXPECT_EQ(ZEKFileReadExact64(file, 1, bytes, nullptr), ERR_FILE_END);
}

TEST_F(FileAccessTest, ReadingAWriteStreamGives603AndWritingAReadStream604)
{
    std::string path = WriteFile("data", "abc");
    char bytes[4] = {};
    uint32_t count = 99;
    ASSERT_EQ(ZEKFileOpen(Path("out").c_str(), 1, &file), 0);
    EXPECT_EQ(ZEKFileReadSome(file, 4, bytes, &count), ERR_FILE_READ);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(ZEKFileReadExact(file, 4, bytes, nullptr), ERR_FILE_READ);
    EXPECT_EQ(ZEKFileClose(file), 0);
    file = nullptr;

    OpenForReading(path);
    EXPECT_EQ(ZEKFileWrite(file, 3, "xyz", &count), ERR_FILE_WRITE);
    EXPECT_EQ(count, 0u);
    uint64_t count64 = 99;
    EXPECT_EQ(ZEKFileWrite64(file, 0, "xyz", &count64), 0) << "a count of 0 writes nothing";
    EXPECT_EQ(count64, 0u);
    EXPECT_EQ(ZEKFileClose(nullptr), ERR_FILE_CLOSE);
}

// Bytes that cannot be flushed when the file is closed make the close fail.
TEST_F(FileAccessTest, AFailedFlushOnClosingGives607)
{
    ASSERT_EQ(ZEKFileOpen("/dev/full", 1, &file), 0);
    EXPECT_EQ(ZEKFileWrite(file, 3, "abc", nullptr), 0);  // still in the stream's buffer
    EXPECT_EQ(ZEKFileClose(file), ERR_FILE_CLOSE);
    file = nullptr;
}

TEST_F(FileAccessTest, SeekModesAndRefusals)
{
    OpenForReading(WriteFile("ten", "0123456789"));
    struct Case {
        int32_t offset;
        int32_t mode;
        int32_t result;
        int64_t position;  // afterwards
    } cases[] = {
        {4, FILE_SEEK_FROM_START, 0, 4}, {2, FILE_SEEK_FROM_CURRENT, 0, 6},
        {-1, FILE_SEEK_FROM_END, 0, 9},  {1, 2, ERR_FILE_POSITION, 9},
        {1, -2, ERR_FILE_POSITION, 9},   {-20, FILE_SEEK_FROM_CURRENT, ERR_FILE_POSITION, 9},
        {0, FILE_SEEK_FROM_START, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZEKFileSeek(file, c.offset, c.mode), c.result) << c.offset << " mode " << c.mode;
        EXPECT_EQ(Position(), c.position) << c.offset << " mode " << c.mode;
    }
    EXPECT_EQ(ZEKFileSeekTo64(file, -1), ERR_FILE_POSITION);
}

// The 32-bit routines refuse what does not fit in 31 bits; the 64-bit ones go past 4 GiB.
TEST_F(FileAccessTest, LengthsAroundTwoGibibytes)
{
    struct Case {
        int64_t length;
        int32_t result;
        int32_t length32;
    } cases[] = {
        {TWO_GIB - 1, 0, INT32_MAX}, {TWO_GIB, ERR_FILE_POSITION, -1}, {FOUR_GIB + 5, ERR_FILE_POSITION, -1}};
    for (const Case& c : cases) {
        OpenForReading(SparseFile("sparse", c.length));
        ASSERT_EQ(ZEKFileSeek(file, 7, FILE_SEEK_FROM_START), 0);
        int32_t length32 = 0;
        EXPECT_EQ(ZEKFileLength(file, &length32), c.result) << c.length;
        EXPECT_EQ(length32, c.length32) << c.length;
        EXPECT_EQ(Position(), 7) << "the length query returns to where it was";
        int64_t length64 = 0;
        EXPECT_EQ(ZEKFileLength64(file, &length64), 0);
        EXPECT_EQ(length64, c.length);
        EXPECT_EQ(ZEKFileClose(file), 0);
        file = nullptr;
    }
}

TEST_F(FileAccessTest, PositionsPastFourGibibytes)
{
    std::string path = SparseFile("sparse", FOUR_GIB + 100);
    ASSERT_EQ(ZEKFileOpen(path.c_str(), 0, &file), 0);
    ASSERT_EQ(ZEKFileSeekTo64(file, FOUR_GIB + 10), 0);
    EXPECT_EQ(Position(), FOUR_GIB + 10);
    int32_t position32 = 12345;
    EXPECT_EQ(ZEKFileTell(file, &position32), ERR_FILE_POSITION);
    EXPECT_EQ(position32, 12345) << "a refused position is not written";
    int32_t length32 = 12345;
    EXPECT_EQ(ZEKFileLength(file, &length32), ERR_FILE_POSITION);
    EXPECT_EQ(length32, 12345);
    ASSERT_EQ(ZEKFileSeekTo64(file, TWO_GIB - 1), 0);
    EXPECT_EQ(ZEKFileTell(file, &position32), 0);
    EXPECT_EQ(position32, INT32_MAX);
    ASSERT_EQ(ZEKFileSeek(file, 1, FILE_SEEK_FROM_CURRENT), 0);
    EXPECT_EQ(ZEKFileTell(file, &position32), ERR_FILE_POSITION);
    EXPECT_EQ(ZEKFileClose(file), 0);
    file = nullptr;

    // Bytes written past 4 GiB come back from there.
    ASSERT_EQ(ZEKFileOpen(path.c_str(), 1, &file), 0);
    ASSERT_EQ(ZEKFileSeekTo64(file, FOUR_GIB + 3), 0);
    uint64_t written = 0;
    EXPECT_EQ(ZEKFileWrite64(file, 4, "tail", &written), 0);
    EXPECT_EQ(written, 4u);
    int64_t length = 0;
    EXPECT_EQ(ZEKFileLength64(file, &length), 0);
    EXPECT_EQ(length, 0) << "bytes still in the write buffer are not counted";
    EXPECT_EQ(ZEKFileClose(file), 0);
    file = nullptr;
    OpenForReading(path);
    EXPECT_EQ(ZEKFileLength64(file, &length), 0);
    EXPECT_EQ(length, FOUR_GIB + 7);
    ASSERT_EQ(ZEKFileSeekTo64(file, FOUR_GIB + 3), 0);
    char bytes[4] = {};
    EXPECT_EQ(ZEKFileReadExact(file, 4, bytes, nullptr), 0);
    EXPECT_EQ(std::string(bytes, 4), "tail");
}

}  // namespace
