// The texts of the flow's error codes, for front ends that have no host to ask.
#pragma once
#include <cstdint>

// The text of a code the flow core returns: for the module's own codes the very text of its
// 'STR#' list, for the host's codes 823 and 6313 a text of the same kind. Null for any other code.
const char* FlowErrorText(int32_t code);
