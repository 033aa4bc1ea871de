// The name Drevlin's notices of a caught exception begin with.
#include "bridge/entry_guard.h"

const char* const extensionNoticeName = "Drevlin";
