// Writing and reading the commit journal.
#include "cli/output/commit_journal.h"

#include "cli/output/record_lines.h"
#include "cli/output/run_lock.h"

namespace {

constexpr const char* JOURNAL_HEADER = "drevlin-commit-journal";
constexpr const char* JOURNAL_VERSION = "1";

// A journal entry's line value: its three names, each escaped on its own, joined by tabs, so a tab in
// a name never splits it.
std::string EntryValue(const JournalEntry& entry)
{
    return EscapeRecordValue(entry.finalName) + "\t" + EscapeRecordValue(entry.temporary) + "\t" +
           EscapeRecordValue(entry.backup);
}

// Split an entry's value back into its names. Return false unless there are exactly three, each
// properly escaped.
bool ReadEntry(const std::string& value, JournalEntry* entry)
{
    const size_t first = value.find('\t');
    const size_t second = first == std::string::npos ? first : value.find('\t', first + 1);
    if (second == std::string::npos || value.find('\t', second + 1) != std::string::npos) return false;
    return UnescapeRecordValue(value.substr(0, first), &entry->finalName) &&
           UnescapeRecordValue(value.substr(first + 1, second - first - 1), &entry->temporary) &&
           UnescapeRecordValue(value.substr(second + 1), &entry->backup);
}

// True when `name` is empty (allowed) or a part file of run `runId`.
bool IsPartOfRunOrEmpty(const std::string& name, const std::string& runId, bool allowEmpty)
{
    if (name.empty()) return allowEmpty;
    std::string owner;
    return IsPlainFileName(name) && ParsePartFileName(name, &owner) && owner == runId;
}

bool IsValidEntry(const JournalEntry& entry, const std::string& runId)
{
    if (!IsPlainFileName(entry.finalName) || entry.finalName == COMMIT_JOURNAL_NAME) return false;
    if (!IsPartOfRunOrEmpty(entry.temporary, runId, true) || !IsPartOfRunOrEmpty(entry.backup, runId, true))
        return false;
    // A stale file is only ever removed through a backup, so a rollback can bring it back.
    return !entry.temporary.empty() || !entry.backup.empty();
}

}  // namespace

std::string FormatCommitJournal(const CommitJournal& journal)
{
    std::vector<RecordLine> lines = {{JOURNAL_HEADER, JOURNAL_VERSION},
                                     {"run", journal.runId},
                                     {"direction", journal.direction == JOURNAL_BACK ? "back" : "forward"}};
    for (const JournalEntry& entry : journal.entries) lines.push_back({"entry", EntryValue(entry)});
    lines.push_back({"end", std::to_string(journal.entries.size())});
    return FormatRecordLines(lines);
}

bool ParseCommitJournal(const std::string& text, CommitJournal* journal)
{
    *journal = CommitJournal();
    std::vector<RecordLine> lines;
    if (!ParseRecordLines(text, &lines) || lines.size() < 4) return false;
    if (lines[0].key != JOURNAL_HEADER || lines[0].value != JOURNAL_VERSION || lines[1].key != "run" ||
        !IsValidRunId(lines[1].value) || lines[2].key != "direction" ||
        (lines[2].value != "forward" && lines[2].value != "back")) {
        return false;
    }
    CommitJournal read;
    read.runId = lines[1].value;
    read.direction = lines[2].value == "back" ? JOURNAL_BACK : JOURNAL_FORWARD;
    for (size_t i = 3; i + 1 < lines.size(); ++i) {
        JournalEntry entry;
        if (lines[i].key != "entry" || !ReadEntry(lines[i].value, &entry) || !IsValidEntry(entry, read.runId))
            return false;
        read.entries.push_back(std::move(entry));
    }
    // The last line counts the entries, so a journal cut short is never taken for a whole one.
    if (lines.back().key != "end" || lines.back().value != std::to_string(read.entries.size())) return false;
    *journal = std::move(read);
    return true;
}
