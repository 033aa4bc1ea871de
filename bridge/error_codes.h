// Error codes of the host's error space that the bridge and its users produce themselves.
#pragma once
#include <cstdint>

enum : int32_t {
    ERR_NONE = 0,
    ERR_NO_WORK_BUFFER = 1,        // no work buffer for an in-place text conversion
    ERR_NO_SUCH_DESTINATION = 2,   // the destination wave must exist and does not
    ERR_DESTINATION_EXISTS = 27,   // the destination wave exists and may not be used
    ERR_DESTINATION_OPTION = 163,  // a destination option that is refused
    ERR_NUMERIC_TYPE_INPUT = 17,   // input not unsigned 8-bit, or no numeric kind for a type code
    ERR_LINE_TOO_LONG = 60,
    ERR_NULL_HANDLE = 185,
    ERR_NUMERIC_TYPE_UNHANDLED = 190,
    ERR_PATH_TOO_LONG = 248,
    ERR_NULL_WAVE_PARAMETER = 330,  // wave parameter given but null
    ERR_TEXT_NOT_NUMERIC = 374,
    ERR_TEXT_WAVE = 412,  // text wave where numbers are needed
    ERR_INDEX_OUT_OF_RANGE = 414,
    ERR_OBJECT_KIND = 440,
    ERR_NOT_THREE_DIMENSIONAL = 592,
    ERR_FILE_READ = 603,      // read error
    ERR_FILE_WRITE = 604,     // fewer bytes written than asked
    ERR_FILE_POSITION = 605,  // reading or setting a position or length failed, or a bad seek mode
    ERR_FILE_OPEN = 606,      // opening the file failed, or a path is not a full path
    ERR_FILE_CLOSE = 607,
    ERR_FILE_EXISTS = 609,  // the file exists and replacing it was not allowed
    ERR_FILE_END = 610,     // end of file reached before the requested bytes
    ERR_DIS_PRESET = 823,
    ERR_NOT_MAIN_THREAD = 978,
    ERR_NON_NUMERIC_WAVE = 1252,
    ERR_NAME_SEARCH_EXHAUSTED = 1506,  // also: destination options or sizes that cannot go together
    ERR_PATH_NOT_UTF16 = 1583,
    ERR_DOES_NOT_FIT = 2006,
    ERR_TOO_FEW_FRAMES = 6313,
};
