// Fuzz target: the commit journal and result-set manifest readers, which the next run trusts to decide
// which files to rename and remove. Whatever they accept names only plain files of the folder (part
// files of the journal's own run for temporaries and backups, files of the manifest's own prefix), and
// survives a write and a second read unchanged.
#include <cstdlib>
#include <string>

#include "cli/output/commit_journal.h"
#include "cli/output/result_manifest.h"
#include "cli/output/run_lock.h"

namespace {

void CheckPartName(const std::string& name, const std::string& runId)
{
    std::string owner;
    if (name.empty()) return;
    if (!IsPlainFileName(name) || !ParsePartFileName(name, &owner) || owner != runId) std::abort();
}

void CheckJournal(const std::string& text)
{
    CommitJournal journal;
    if (!ParseCommitJournal(text, &journal)) return;
    for (const JournalEntry& entry : journal.entries) {
        if (!IsPlainFileName(entry.finalName)) std::abort();
        CheckPartName(entry.temporary, journal.runId);
        CheckPartName(entry.backup, journal.runId);
    }
    CommitJournal again;
    if (!ParseCommitJournal(FormatCommitJournal(journal), &again) || again.runId != journal.runId ||
        again.direction != journal.direction || again.entries.size() != journal.entries.size())
        std::abort();
    for (size_t i = 0; i < journal.entries.size(); ++i) {
        const JournalEntry& a = journal.entries[i];
        const JournalEntry& b = again.entries[i];
        if (a.finalName != b.finalName || a.temporary != b.temporary || a.backup != b.backup) std::abort();
    }
}

// The first line is the manifest's prefix, the rest the manifest.
void CheckManifest(const std::string& input)
{
    const size_t line = input.find('\n');
    if (line == std::string::npos) return;
    const std::string prefix = input.substr(0, line);
    ResultManifest manifest;
    if (!ParseResultManifest(input.substr(line + 1), prefix, &manifest)) return;
    for (const std::string& file : manifest.files) {
        if (!IsPlainFileName(file) || file.compare(0, prefix.size() + 1, prefix + "_") != 0) std::abort();
    }
    ResultManifest again;
    if (!ParseResultManifest(FormatResultManifest(manifest), prefix, &again) ||
        again.files != manifest.files || again.provenance.size() != manifest.provenance.size())
        std::abort();
    for (size_t i = 0; i < manifest.provenance.size(); ++i) {
        if (again.provenance[i].key != manifest.provenance[i].key ||
            again.provenance[i].value != manifest.provenance[i].value)
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    CheckJournal(text);
    CheckManifest(text);
    return 0;
}
