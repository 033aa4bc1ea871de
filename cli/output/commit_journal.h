// The journal of a result set's commit: written into the output folder before the first rename, so a
// run that is killed half-way can be finished by the next run to take the folder. Every name in it is
// a file name inside that folder.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The journal's name in the output folder while a commit is under way.
constexpr const char* COMMIT_JOURNAL_NAME = ".drevlin-journal";

// Which way a journal is replayed: forward finishes the commit, back restores the older set.
enum : int32_t { JOURNAL_FORWARD = 0, JOURNAL_BACK = 1 };

// One name the commit changes. A new file (`temporary` set) takes `finalName`; a stale file of the
// older set (`temporary` empty) leaves it. `backup` keeps the older file of the name until the end;
// it is empty when the name held nothing.
struct JournalEntry {
    std::string finalName;
    std::string temporary;
    std::string backup;
};

struct CommitJournal {
    std::string runId;  // the run whose temporaries and backups these are
    int32_t direction = JOURNAL_FORWARD;
    std::vector<JournalEntry> entries;
};

// The journal as text.
std::string FormatCommitJournal(const CommitJournal& journal);

// Read a journal. Return false if the text is not a whole journal: a malformed or missing line, a
// name that is not a plain file name, or a temporary or backup that is not a part file of its run.
bool ParseCommitJournal(const std::string& text, CommitJournal* journal);
