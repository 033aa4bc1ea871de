// DelimLoad's own error codes: code 10001 + i has the i-th text of its 'STR#' list.
#pragma once
#include <cstdint>

enum : int32_t {
    DELIM_ERR_HOST_TOO_OLD = 10001,       // the host is older than 8.00
    DELIM_ERR_NOT_TEXT = 10002,           // a line holds a zero byte or another control character
    DELIM_ERR_RAGGED = 10003,             // a row has another number of cells than the first
    DELIM_ERR_LINE_TOO_LONG = 10004,      // a line does not fit the line buffer
    DELIM_ERR_NO_DATA = 10005,            // no row of numbers: the file is empty, blank or a header alone
    DELIM_ERR_TOO_MANY_COLUMNS = 10006,   // more columns than one load makes waves
    DELIM_ERR_STARTUP = 10007,            // an exception escaped start-up; a notice says which
    DELIM_ERR_INTERNAL = 10008,           // an exception escaped the operation; a notice says which
    DELIM_ERR_NO_NUMBERS = 10009,         // rows, but not one cell of them holds a number
    DELIM_ERR_NOT_REGULAR_FILE = 10010,   // a folder, FIFO, device or socket, refused before reading
    DELIM_ERR_OUTPUT_IN_THE_WAY = 10011,  // an object of another kind holds an output variable's name
};

// Longest line the loader reads, terminator excluded, and most columns it makes waves of.
enum : uint32_t { DELIM_MAX_LINE_BYTES = 1u << 20, DELIM_MAX_COLUMNS = 10000 };
