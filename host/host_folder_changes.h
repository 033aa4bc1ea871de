// Making and killing data folders. These sit above the folder store, the names and the wave store:
// a new folder's name must be legal and free, and a killed folder's waves go with it.
#pragma once
#include <cstdint>

#include "host/host_data_folders.h"

// Makes a sub-folder; returns 0, or an error when the name is not legal or taken.
int32_t HostNewFolder(HostFolder* parent, const char* name, HostFolder** made);
// Kills a folder and all it holds (its waves too); root and the folders that hold the current
// one are refused.
int32_t HostKillFolder(HostFolder* folder);
