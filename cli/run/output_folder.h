// The output folder: made when missing, and taken away again after a failed run if it was made for it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Make `folder` and any missing parents; `created` receives the folders made, outermost first.
// Return 0, or EXITCODE_OUTPUT with a message.
int32_t MakeOutputFolder(const std::string& folder, std::vector<std::string>* created, std::string* message);

// Take `folder` for this run: its run lock, a commit a killed run left there finished or undone, and
// the partial files of runs no longer alive removed, which standard error is told. Return 0, or
// EXITCODE_OUTPUT with a message.
int32_t OpenResultFolder(const std::string& folder, std::string* message);

// Remove the folders MakeOutputFolder made, innermost first, as long as they are empty (an idle
// folder lock aside).
void RemoveCreatedFolders(const std::vector<std::string>& created);
