// Output files that appear under their name only when complete: written under a temporary name in
// the same folder, renamed on commit, removed on discard. Within a batch every commit waits for the
// batch's end, and the batch is committed as one result set: under the folder lock, through a journal
// the next run finishes if this one is killed, so the files of a run replace older ones all together
// or not at all, and the files an older set of the same manifest had but this one does not write
// again are removed with it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct OutputFile {
    int descriptor = -1;
    std::string finalPath;
    std::string temporaryPath;  // hidden: ".drevlin-part-<run id>-XXXXXX" beside the final file
};

// Create the temporary file for `path`. Return 0, or CLI_ERR_WRITE with a message naming `path`.
int32_t CreateOutputFile(const std::string& path, OutputFile* file, std::string* message);

// Write `size` bytes at byte `offset`. Return 0, or CLI_ERR_WRITE (disk full and the like).
int32_t WriteOutputAt(OutputFile* file, uint64_t offset, const void* data, size_t size, std::string* message);

// Write `count` floats at byte `offset` as little-endian IEEE values. Return 0, or CLI_ERR_WRITE.
int32_t WriteLittleEndianFloats(OutputFile* file, uint64_t offset, const float* values, size_t count,
                                std::string* message);

// Close the temporary file and give it its final name, replacing an older file of that name; inside a
// batch the renaming waits for CommitOutputBatch. Return 0, or CLI_ERR_WRITE; on failure the temporary
// file is removed.
int32_t CommitOutputFile(OutputFile* file, std::string* message);

// Close and remove the temporary file; nothing of it remains. Safe on a file never created.
void DiscardOutputFile(OutputFile* file);

// Write a whole small file (a picture, say) the same careful way. Return 0, or CLI_ERR_WRITE.
int32_t WriteWholeOutputFile(const std::string& path, const void* data, size_t size, std::string* message);

// From now on, committed files keep their temporary names until the batch is committed or discarded.
void BeginOutputBatch();

// Give every file committed since BeginOutputBatch its final name, all in one folder, as one result
// set: for each manifest among them ("<prefix>_manifest.txt"), the files its older version lists and
// the batch does not write are removed. Other runs' commits in the folder wait for this one, and a
// commit a killed run left there is finished first. Return 0, or CLI_ERR_WRITE with a message; on
// failure every name holds what it held before and the batch's files are removed.
int32_t CommitOutputBatch(std::string* message);

// Remove every file committed since BeginOutputBatch; no final name is touched.
void DiscardOutputBatch();

// Remove every temporary file this process still has, open, committed or in a batch, release the
// output folder and refuse new files: the last act of a run that is being interrupted. Safe to call
// from any thread.
void AbandonOutputFiles();

// Start using `folder` for output: take this run's lock there, finish or undo a commit a killed run
// left, and remove the part files and locks of runs that are no longer alive (whatever process ids
// they had, and wherever they ran), setting *removed to the part files' names. Files of live runs and
// every other file stay. Return 0, or CLI_ERR_WRITE with a message.
int32_t OpenOutputFolder(const std::string& folder, std::vector<std::string>* removed, std::string* message);

// Release this run's lock in the output folder and remove its lock file. Safe when none is held.
void CloseOutputFolder();

// Remove the folder lock of `folder` when it is the folder's only file and no run holds it, so a
// folder made for a failed run can be removed again.
void RemoveIdleFolderLock(const std::string& folder);
