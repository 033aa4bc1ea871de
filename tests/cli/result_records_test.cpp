// The commit journal and the result-set manifest as text: what the next run reads back decides which
// files it renames and removes, so only whole records naming plain files of the right run or prefix
// are taken.
#include <gtest/gtest.h>

#include "cli/output/commit_journal.h"
#include "cli/output/result_manifest.h"

namespace {

const std::string RUN = "AbCdEf012345";
const std::string PART = ".drevlin-part-" + RUN + "-";

TEST(CommitJournal, NamesOfAnyBytesSurviveAWriteAndARead)
{
    CommitJournal journal;
    journal.runId = RUN;
    journal.direction = JOURNAL_BACK;
    journal.entries = {{"tab\there, newline\nthere, 100%25 %09.tif", PART + "Qw3rTy", PART + "b1"},
                       {"stale_speed.tif", "", PART + "b2"},
                       {"new_only.tif", PART + "Zx9", ""}};
    CommitJournal read;
    ASSERT_TRUE(ParseCommitJournal(FormatCommitJournal(journal), &read));
    EXPECT_EQ(read.runId, RUN);
    EXPECT_EQ(read.direction, JOURNAL_BACK);
    ASSERT_EQ(read.entries.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(read.entries[i].finalName, journal.entries[i].finalName);
        EXPECT_EQ(read.entries[i].temporary, journal.entries[i].temporary);
        EXPECT_EQ(read.entries[i].backup, journal.entries[i].backup);
    }
}

// Each row breaks a whole journal in one way; none may be taken, since replaying it would rename or
// remove files on the word of a record that is not ours or not whole.
TEST(CommitJournal, RefusesAnythingButAWholeJournalOfPlainNames)
{
    const std::string head = "drevlin-commit-journal 1\nrun " + RUN + "\ndirection forward\n";
    const std::string entry = "entry x.tif%09" + PART + "a1%09" + PART + "b1\n";
    ASSERT_TRUE([&] {
        CommitJournal journal;
        return ParseCommitJournal(head + entry + "end 1\n", &journal);
    }()) << "the table's base case must be valid";
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"cut before its end", head + entry},
        {"cut inside its last line", head + entry + "end 1"},
        {"a count that is not the entries'", head + entry + "end 2\n"},
        {"another run's temporary", head + "entry x.tif%09.drevlin-part-OtherRun0001-a1%09\nend 1\n"},
        {"a final name in another folder", head + "entry ../x.tif%09" + PART + "a1%09\nend 1\n"},
        {"a final name that is the folder", head + "entry ..%09" + PART + "a1%09\nend 1\n"},
        {"a stale file without a backup", head + "entry x.tif%09%09\nend 1\n"},
        {"the journal itself as a name", head + "entry .drevlin-journal%09" + PART + "a1%09\nend 1\n"},
        {"two names instead of three", head + "entry x.tif%09" + PART + "a1\nend 1\n"},
        {"a raw control byte", head + "entry x\x01.tif%09" + PART + "a1%09\nend 1\n"},
        {"a broken escape", head + "entry x%0.tif%09" + PART + "a1%09\nend 1\n"},
        {"an unknown direction",
         "drevlin-commit-journal 1\nrun " + RUN + "\ndirection sideways\n" + entry + "end 1\n"},
        {"another version",
         "drevlin-commit-journal 2\nrun " + RUN + "\ndirection forward\n" + entry + "end 1\n"},
    };
    for (const auto& c : cases) {
        CommitJournal journal;
        EXPECT_FALSE(ParseCommitJournal(c.text, &journal)) << c.what;
    }
}

TEST(ResultManifest, ListsOnlyFilesOfItsOwnPrefix)
{
    ResultManifest manifest;
    manifest.provenance = {{"invocation", "drevlin-flow -o \"my out\" dis cells.tif"},
                           {"time", "2026-01-01T00:00:00Z"}};
    manifest.files = {"cells_DIS-preset1_X.tif", "cells_DIS-preset1_manifest.txt"};
    const std::string text = FormatResultManifest(manifest);
    ResultManifest read;
    ASSERT_TRUE(ParseResultManifest(text, "cells_DIS-preset1", &read));
    EXPECT_EQ(read.files, manifest.files);
    ASSERT_EQ(read.provenance.size(), 2u);
    EXPECT_EQ(read.provenance[0].value, manifest.provenance[0].value);
    // Read as another prefix's manifest, or naming a file elsewhere, it is not taken at all.
    EXPECT_FALSE(ParseResultManifest(text, "cells_DIS", &read));
    EXPECT_FALSE(ParseResultManifest(text + "file cells_DIS-preset1_/../x\n", "cells_DIS-preset1", &read));
    EXPECT_FALSE(ParseResultManifest(text + "file notes.txt\n", "cells_DIS-preset1", &read));
    EXPECT_EQ(ManifestPrefix("cells_DIS-preset1_manifest.txt"), "cells_DIS-preset1");
    EXPECT_EQ(ManifestPrefix("_manifest.txt"), "");
    EXPECT_EQ(ManifestPrefix("cells_DIS-preset1_X.tif"), "");
}

}  // namespace
