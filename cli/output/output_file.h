// Output files that appear under their name only when complete: written under a temporary name in
// the same folder, renamed on commit, removed on discard. Within a batch every commit waits for the
// batch's end, so the files of a run replace older ones all together or not at all.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct OutputFile {
    int descriptor = -1;
    std::string finalPath;
    std::string temporaryPath;  // hidden: ".<name>.drevlin-part-<pid>-XXXXXX" beside the final file
};

// The marker in the name of every temporary file of this program, between the final name and the
// process id of the run that made it.
constexpr const char* OUTPUT_PART_MARKER = ".drevlin-part-";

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

// Give every file committed since BeginOutputBatch its final name. Return 0, or CLI_ERR_WRITE with a
// message; on failure every final name holds what it held before and the batch's files are removed.
int32_t CommitOutputBatch(std::string* message);

// Remove every file committed since BeginOutputBatch; no final name is touched.
void DiscardOutputBatch();

// Remove every temporary file this process still has, open, committed or in a batch, and refuse new
// ones: the last act of a run that is being interrupted. Safe to call from any thread.
void AbandonOutputFiles();

// Remove the temporary files in `folder` that runs of this program left behind when they were killed
// (those whose process no longer exists), and set *removed to their names. Files of running processes
// and every other file stay. Return 0, or CLI_ERR_WRITE if one cannot be removed.
int32_t SweepStaleOutputFiles(const std::string& folder, std::vector<std::string>* removed,
                              std::string* message);
