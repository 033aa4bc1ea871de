// Paths through the host's path services: splitting, joining, conversion between the native form
// and the host's ':' form, and four routines built on them.
#pragma once
#include <cstdint>

#include "bridge/link_record.h"
#include "bridge/message_codes.h"

// The host's path services, each one message with its arguments unchanged: return type, name,
// message, argument count, parameters, argument words. No main-thread check.
#define DREVLIN_PATH_FORWARDERS(X)                                                                         \
    X(int32_t, ZEKSplitFullPath, MSG_SPLIT_FULL_PATH, 3,                                                   \
      (const char* fullPath, char* folderPathOut, char* fileNameOut),                                      \
      (WordFromAddress(fullPath), WordFromAddress(folderPathOut), WordFromAddress(fileNameOut)))           \
    X(int32_t, ZEKJoinPaths, MSG_JOIN_PATHS, 3,                                                            \
      (const char* folderPath, const char* fileNameOrPartialPath, char* fullPathOut),                      \
      (WordFromAddress(folderPath), WordFromAddress(fileNameOrPartialPath), WordFromAddress(fullPathOut))) \
    X(int32_t, ZEKPathToHostForm, MSG_PATH_TO_HOST_FORM, 1, (char* path), (WordFromAddress(path)))         \
    X(int32_t, ZEKPathToNative, MSG_PATH_TO_NATIVE, 1, (char* path), (WordFromAddress(path)))              \
    X(int64_t, ZEKPathService226, MSG_PATH_SERVICE_226, 5,                                                 \
      (uint64_t a1, int32_t a2, int32_t a3, int32_t a4, uint64_t a5),                                      \
      (a1, WordFromInt(a2), WordFromInt(a3), WordFromInt(a4), a5))                                         \
    X(int64_t, ZEKPathService227, MSG_PATH_SERVICE_227, 6,                                                 \
      (int32_t a1, uint64_t a2, uint64_t a3, int32_t a4, int32_t a5, uint64_t a6),                         \
      (WordFromInt(a1), a2, a3, WordFromInt(a4), WordFromInt(a5), a6))

#define DREVLIN_DECLARE_PATH_FORWARDER(ret, name, message, count, params, words) ret name params;
DREVLIN_PATH_FORWARDERS(DREVLIN_DECLARE_PATH_FORWARDER)
#undef DREVLIN_DECLARE_PATH_FORWARDER

// Resolves a file name or path against the folder of a symbolic path (none when the name is
// empty or the path is already full) into the 2001-byte buffer, in the native form.
// Returns 0; 606 when the result is not a full path; 248 for a path over 2000 bytes; host errors.
int32_t ZEKResolveFilePath(const char* symbolicPathName, const char* fileNameOrPath, char* fullPathOut);

// Copies the file-name part of a path into the 256-byte buffer (the whole path when it has no
// folder part). Returns 0; 2006 for a name over 255 characters (nameOut stays empty); 248 for a
// path over 2000 bytes; the error of the host-form conversion.
int32_t ZEKFileNameOfPath(const char* path, char* nameOut);

// Returns 1 for a full path, 0 for a partial path or a bare name; 248 for a path over 2000 bytes,
// or the error of the host-form conversion.
int32_t ZEKIsAbsolutePath(const char* path);

// Doubles the leading pair of backslashes of a network path and the backslash that ends its
// server name, in place in a 2001-byte buffer. Returns 3 when changed, 0 for a path that is not a
// network path, -1 when the result would pass 2000 bytes.
int32_t ZEKEscapeUncVolume(char* path);
