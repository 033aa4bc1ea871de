// Path routines against the stand-in host's path services: the host's mapping between native and
// ':' paths, the forwarders' messages and argument words, and the routines built on them.
#include <cstring>
#include <string>

#include "bridge/error_codes.h"
#include "bridge/host_catalogue.h"
#include "bridge/message_codes.h"
#include "bridge/path_limits.h"
#include "host/host_general_services.h"
#include "host/host_paths.h"
#include "host/host_system_errors.h"
#include "support/path_utilities.h"
#include "tests/file_fixture.h"

namespace {

// Adds nothing to FileTest; all setup comes from there.
class PathTest : public FileTest {};

// Every pair goes both ways.
TEST_F(PathTest, HostMappingRoundTrips)
{
    struct Case {
        const char* native;
        const char* hostForm;
    } cases[] = {
        {"/vol/a/file", "vol:a:file"},
        {"/vol/a/", "vol:a:"},
        {"/vol", "vol:"},
        {"a/file", ":a:file"},
        {"a/../b", ":a::b"},
        {"../x", "::x"},
        {"a/../", ":a::"},
        {"/vol/a/../", "vol:a::"},
        {".", ":"},
        {"../", "::"},
        {"file", "file"},
        {"", ""},
        {"/vol/a b/é", "vol:a b:é"},
    };
    for (const Case& c : cases) {
        std::string converted;
        EXPECT_EQ(HostNativeToHostForm(c.native, &converted), 0) << c.native;
        EXPECT_EQ(converted, c.hostForm) << c.native;
        EXPECT_EQ(HostHostFormToNative(c.hostForm, &converted), 0) << c.hostForm;
        EXPECT_EQ(converted, c.native) << c.hostForm;
        // A text already in the target form is left as it is.
        EXPECT_EQ(HostNativeToHostForm(c.hostForm, &converted), 0);
        EXPECT_EQ(converted, c.hostForm);
    }
}

TEST_F(PathTest, HostMappingRefusals)
{
    // Starts non-empty to show refusals leave the output alone.
    std::string out = "unchanged";
    EXPECT_EQ(HostNativeToHostForm("/", &out), HOST_ERR_BAD_PATH);
    EXPECT_EQ(HostNativeToHostForm("/../x", &out), HOST_ERR_BAD_PATH);
    EXPECT_EQ(HostNativeToHostForm("/vol/a:b", &out), HOST_ERR_BAD_PATH);
    EXPECT_EQ(HostHostFormToNative("vol:a/b", &out), HOST_ERR_BAD_PATH);
    // 2001 native bytes become 2002 once the relative path gains its leading ':', so this length
    // is refused although the native text was not.
    EXPECT_EQ(HostNativeToHostForm(std::string(1999, 'a') + "/b", &out), HOST_ERR_PATH_TOO_LONG)
        << "grows by ':'";
    EXPECT_EQ(out, "unchanged");
}

TEST_F(PathTest, ConversionsChangeTheBufferInPlace)
{
    char path[PATH_BUFFER_BYTES] = "/vol/data/file";
    EXPECT_EQ(ZEKPathToHostForm(path), 0);
    EXPECT_STREQ(path, "vol:data:file");
    EXPECT_EQ(ZEKPathToNative(path), 0);
    EXPECT_STREQ(path, "/vol/data/file");
    std::strcpy(path, "/vol/a:b");
    // A refused conversion leaves the caller's buffer exactly as it was.
    EXPECT_EQ(ZEKPathToHostForm(path), HOST_ERR_BAD_PATH);
    EXPECT_STREQ(path, "/vol/a:b");
}

// Each forwarder sends its own message with its arguments as words: addresses unchanged,
// 32-bit integers sign-extended; 226 and 227 answer what the host was told to.
TEST_F(PathTest, ForwardersSendTheirMessageAndWords)
{
    char folderOut[PATH_BUFFER_BYTES];
    char nameOut[FILE_NAME_BUFFER_BYTES];
    char joined[PATH_BUFFER_BYTES];
    const char* full = "vol:data:file";
    EXPECT_EQ(ZEKSplitFullPath(full, folderOut, nameOut), 0);
    EXPECT_STREQ(folderOut, "vol:data:");
    EXPECT_STREQ(nameOut, "file");
    EXPECT_EQ(ZEKJoinPaths(folderOut, nameOut, joined), 0);
    EXPECT_STREQ(joined, full);
    // The two numbered services return whatever answer is set here, including a value over 32 bits
    // for 227.
    HostSetServiceAnswer(MSG_PATH_SERVICE_226, -7);
    HostSetServiceAnswer(MSG_PATH_SERVICE_227, int64_t(1) << 40);
    // Negative 32-bit arguments must reach the host sign-extended: -1 becomes all ones and -3
    // becomes ~2.
    EXPECT_EQ(ZEKPathService226(0x1122334455667788u, -1, 2, -3, 9), -7);
    EXPECT_EQ(ZEKPathService227(-4, 5, 0xFFFFFFFF00000000u, 6, -7, 8), int64_t(1) << 40);

    struct Expected {
        int32_t message;
        std::vector<uint64_t> words;
    } expected[] = {
        {MSG_SPLIT_FULL_PATH, {WordFromAddress(full), WordFromAddress(folderOut), WordFromAddress(nameOut)}},
        {MSG_JOIN_PATHS, {WordFromAddress(folderOut), WordFromAddress(nameOut), WordFromAddress(joined)}},
        {MSG_PATH_SERVICE_226, {0x1122334455667788u, ~uint64_t(0), 2, ~uint64_t(2), 9}},
        {MSG_PATH_SERVICE_227, {~uint64_t(3), 5, 0xFFFFFFFF00000000u, 6, ~uint64_t(6), 8}},
    };
    std::vector<HostCall> log = HostCallLog();
    // Exactly four calls are logged, one per forwarder, so split and join make no other logged
    // host calls.
    ASSERT_EQ(log.size(), std::size(expected));
    for (size_t i = 0; i < log.size(); ++i) {
        EXPECT_EQ(log[i].message, expected[i].message);
        ASSERT_EQ(static_cast<size_t>(log[i].argCount), expected[i].words.size()) << expected[i].message;
        for (size_t w = 0; w < expected[i].words.size(); ++w)
            EXPECT_EQ(log[i].args[w], expected[i].words[w]) << expected[i].message << " word " << w;
    }
}

TEST_F(PathTest, SplitAndJoinInEitherForm)
{
    char folderOut[PATH_BUFFER_BYTES];
    char nameOut[FILE_NAME_BUFFER_BYTES];
    // Split also takes native paths and keeps the trailing '/' on the folder.
    EXPECT_EQ(ZEKSplitFullPath("/vol/data/file.txt", folderOut, nameOut), 0);
    EXPECT_STREQ(folderOut, "/vol/data/");
    EXPECT_STREQ(nameOut, "file.txt");
    // A 256-character file name is refused, while FileNameOfPath accepts 255.
    EXPECT_EQ(ZEKSplitFullPath(("/vol/" + std::string(256, 'n')).c_str(), folderOut, nameOut),
              HOST_ERR_NAME_TOO_LONG);

    struct Case {
        const char* folder;
        const char* relative;
        int32_t result;
        const char* joined;
    } cases[] = {
        {"/vol/data", "sub/file", 0, "/vol/data/sub/file"},
        {"/vol/data/", "file", 0, "/vol/data/file"},
        {"/vol/data", ":sub:file", 0, "/vol/data/sub/file"},
        {"vol:data:", ":sub:file", 0, "vol:data:sub:file"},
        {"vol:data", "sub/file", 0, "vol:data:sub:file"},
        {"vol:", "::x", 0, "vol::x"},
        {"/vol/data", "/other/file", HOST_ERR_BAD_PATH, ""},
        {"vol:data:", "other:file", HOST_ERR_BAD_PATH, ""},
    };
    for (const Case& c : cases) {
        char joined[PATH_BUFFER_BYTES] = "junk";
        EXPECT_EQ(ZEKJoinPaths(c.folder, c.relative, joined), c.result) << c.folder << " + " << c.relative;
        EXPECT_STREQ(joined, c.joined) << c.folder << " + " << c.relative;
    }
}

TEST_F(PathTest, IsAbsolutePath)
{
    struct Case {
        const char* path;
        int32_t full;
    } cases[] = {
        {"hd:data:file", 1}, {":data:file", 0},     {"file", 0},      {"hd:", 0},
        {"hd:data:", 0},     {"/vol/data/file", 1}, {"data/file", 0}, {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(ZEKIsAbsolutePath(c.path), c.full) << c.path;
    EXPECT_EQ(ZEKIsAbsolutePath("/vol/a:b"), HOST_ERR_BAD_PATH);
    // Longer than a work buffer: refused instead of overrunning it.
    EXPECT_EQ(ZEKIsAbsolutePath(("vol:" + std::string(1997, 'x')).c_str()), ERR_PATH_TOO_LONG);
}

TEST_F(PathTest, FileNameOfPath)
{
    struct Case {
        std::string path;
        int32_t result;
        std::string name;
    } cases[] = {
        {"hd:data:file", 0, "file"},
        {"file", 0, "file"},
        {"", 0, ""},
        {"/vol/data/file.txt", 0, "file.txt"},
        {"hd:data:", 0, ""},
        {"hd:" + std::string(255, 'n'), 0, std::string(255, 'n')},
        {"hd:" + std::string(256, 'n'), ERR_DOES_NOT_FIT, ""},
        {std::string(256, 'n'), ERR_DOES_NOT_FIT, ""},
        {"/vol/a:b", HOST_ERR_BAD_PATH, ""},
        {"hd:" + std::string(1998, 'n'), ERR_PATH_TOO_LONG, ""},
    };
    for (const Case& c : cases) {
        char name[FILE_NAME_BUFFER_BYTES] = "junk";
        EXPECT_EQ(ZEKFileNameOfPath(c.path.c_str(), name), c.result) << c.path;
        EXPECT_EQ(name, c.name) << c.path;
    }
}

TEST_F(PathTest, ResolveFilePath)
{
    // Registered as "Project" yet looked up as "project" and "PROJECT", so symbolic names match
    // regardless of case.
    HostSetSymbolicPath("Project", "/work/project");
    struct Case {
        const char* what;
        const char* symbolicPath;
        std::string fileNameOrPath;
        int32_t result;
        std::string fullPath;
        // True only when a partial path is resolved against a symbolic path. The over-2000 case
        // asks nothing, so length is checked before the folder is fetched.
        bool asksForTheFolder;
    } cases[] = {
        {"name against a symbolic path", "project", "sub/file", 0, "/work/project/sub/file", true},
        {"host-form partial path", "PROJECT", ":sub:file", 0, "/work/project/sub/file", true},
        {"full path ignores the symbolic path", "project", "/vol/file", 0, "/vol/file", false},
        {"host-form full path", "", "vol:data:file", 0, "/vol/data/file", false},
        {"no symbolic path, partial path", "", "data/file", ERR_FILE_OPEN, "data/file", false},
        {"unknown symbolic path", "nowhere", "file", HOST_ERR_NO_SYMBOLIC_PATH, "junk", true},
        {"path over 2000 bytes", "project", std::string(2001, 'p'), ERR_PATH_TOO_LONG, "junk", false},
        // The result cannot be put in the host's form to be checked: an error, not a full path.
        {"partial path the check cannot convert", "", std::string(1998, 'p') + "/x", HOST_ERR_PATH_TOO_LONG,
         std::string(1998, 'p') + "/x", false},
    };
    for (const Case& c : cases) {
        HostClearCallLog();
        char fullPath[PATH_BUFFER_BYTES] = "junk";
        EXPECT_EQ(ZEKResolveFilePath(c.symbolicPath, c.fileNameOrPath.c_str(), fullPath), c.result) << c.what;
        EXPECT_EQ(fullPath, c.fullPath) << c.what;
        EXPECT_EQ(HostCallsWithMessage(MSG_GET_PATH_INFO2).size(), c.asksForTheFolder ? 1u : 0u) << c.what;
    }
}

// A symbolic path whose folder does not fit the 2001-byte buffer is refused, and the bytes past
// the buffer stay as they were (the host once copied it whole, over the caller's stack).
TEST_F(PathTest, SymbolicPathLongerThanTheBufferIsRefused)
{
    // beyond sits right after buffer, so any write past the 2001 bytes would change its 'x' bytes.
    struct {
        char buffer[PATH_BUFFER_BYTES];
        char beyond[256];
    } out;
    // Exactly PATH_MAX_BYTES long, the longest folder that fits.
    const std::string fits = '/' + std::string(PATH_MAX_BYTES - 1, 'f');
    const std::string tooLong = '/' + std::string(2099, 'l');
    HostSetSymbolicPath("fits", fits);
    HostSetSymbolicPath("long", tooLong);
    std::memset(&out, 'x', sizeof out);
    EXPECT_EQ(GetPathInfo2("fits", out.buffer), 0);
    EXPECT_EQ(out.buffer, fits);
    std::memset(&out, 'x', sizeof out);
    EXPECT_EQ(GetPathInfo2("long", out.buffer), HOST_ERR_PATH_TOO_LONG);
    // On refusal only the first byte is set, leaving an empty string.
    EXPECT_EQ(out.buffer[0], 0);
    EXPECT_EQ(std::string(out.beyond, sizeof out.beyond), std::string(sizeof out.beyond, 'x'));
    char fullPath[PATH_BUFFER_BYTES] = "junk";
    // The resolver passes the same refusal through instead of building a path.
    EXPECT_EQ(ZEKResolveFilePath("long", "file", fullPath), HOST_ERR_PATH_TOO_LONG);
}

TEST_F(PathTest, EscapeUncVolume)
{
    struct Case {
        std::string path;
        int32_t result;
        std::string escaped;
    } cases[] = {
        {"\\\\server\\share\\file", 3, "\\\\\\\\server\\\\share\\file"},
        {"\\\\server", 3, "\\\\\\\\server"},
        {"C:\\data", 0, "C:\\data"},
        {"\\single", 0, "\\single"},
        {"", 0, ""},
        {"\\\\s\\" + std::string(1993, 'x'), 3, "\\\\\\\\s\\\\" + std::string(1993, 'x')},  // 1997 bytes
        {"\\\\s\\" + std::string(1994, 'x'), -1, "\\\\s\\" + std::string(1994, 'x')},       // 1998 bytes
    };
    for (const Case& c : cases) {
        char path[PATH_BUFFER_BYTES];
        std::strcpy(path, c.path.c_str());
        EXPECT_EQ(ZEKEscapeUncVolume(path), c.result) << c.path.size() << " bytes";
        EXPECT_EQ(path, c.escaped) << c.path.size() << " bytes";
    }
    // Escaping is done without any host call.
    EXPECT_TRUE(HostCallLog().empty());
}

}  // namespace
