// Host service message codes used by the bridge, the flow operations and the toolkit.
#pragma once
#include <cstdint>

enum : int32_t {
    MSG_WRITE_NUMERIC_VARIABLE = 5,
    MSG_POST_NOTICE = 8,
    MSG_SPIN_PROCESS = 48,
    MSG_GET_PATH_INFO2 = 168,     // symbolic path name to the full path of its folder
    MSG_SPLIT_FULL_PATH = 169,    // full path to folder part and file name
    MSG_JOIN_PATHS = 170,         // folder and file name or partial path to a full path
    MSG_PATH_TO_HOST_FORM = 171,  // native path to the host's ':' form, in place
    MSG_PATH_TO_NATIVE = 172,     // host-form path to the native form, in place
    MSG_REGISTER_OPERATION = 187,
    MSG_ACCEPT_CALLBACK_BLOCK = 221,
    MSG_PATH_SERVICE_226 = 226,
    MSG_PATH_SERVICE_227 = 227,
    MSG_HOST_VERSION = 238,
    MSG_OPEN_FILE_DIALOG = 288,  // the host's own open dialog
    MSG_SAVE_FILE_DIALOG = 289,  // the host's own save dialog
    MSG_MEMORY_FUNCTIONS = 292,
};
