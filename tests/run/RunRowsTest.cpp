// The loop over the rows, with the engine replaced by a recorder except where
// a real backup shows the tallies.

#include "run/RunRows.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/WindowHandle.h"
#include "run/MakeJob.h"
#include "settings/AppSettings.h"
#include "settings/EntryRegistry.h"
#include "tests/support/TestFiles.h"

namespace {

using testsupport::TempDir;
using testsupport::WriteFile;

// Collects what a run did in statuses and jobs. Run appends to both and leaves stop as it finds
// it, so a test that runs twice clears what it wants to count anew. googletest builds a new
// fixture for each test, so entries, settings and the stop flag start fresh there.
class RunRowsTest : public ::testing::Test {
protected:
    // Hands the entry to the registry under the key for the next number, 1 for the first. The
    // reference is taken before the move and stays good after it, since moving a unique_ptr leaves
    // the entry itself where it was; tests set further fields through it.
    BackupEntry& Register(const std::string& from, const std::string& to) {
        auto entry = std::make_unique<BackupEntry>();
        entry->Base_BkupFromDir = from;
        entry->Base_BkupToDir = to;
        BackupEntry& kept = *entry;
        entries.RegisterEntry(EntryRegistry::EntryKey(entries.EntryCount() + 1), std::move(entry));
        return kept;
    }

    // Runs the rows; every job is recorded instead of run, and the row
    // numbered stopAt (from 1) sets the stop flag while it "runs".
    RunTallies Run(std::vector<EntryRow> rows, RunTake take, int stopAt = 0) {
        RunCallbacks cb;
        cb.status = [this](const std::string& text) { statuses.push_back(text); };
        cb.runJob = [this, stopAt](const BackupJob& job, JobReport& report) {
            jobs.push_back(job);
            // The job is pushed first, so jobs.size() is its number counted from 1, and the
            // default stopAt of 0 matches none. The count goes on from jobs left by an earlier Run
            // unless the test cleared them.
            if (static_cast<int>(jobs.size()) == stopAt) stop = 1;
            // Code "000" is the line of a copied file, so a recorded job looks like a success and
            // RunTallies::Failed() stays false unless something else fails the run.
            report.tally.Count("000");
            return 1;
        };
        return RunRows(entries, settings, rows, take, stop, cb);
    }

    TempDir dir;
    EntryRegistry entries;
    AppSettings settings;
    std::atomic<int> stop{0};
    std::vector<std::string> statuses;
    std::vector<BackupJob> jobs;
};

// The total is the number of rows taken, with or without an entry; a status and a job come only
// from rows whose entry is found. With "/none" and "/s3" ticked the total is 2, the first row says
// nothing and the second shows (2/2).
TEST_F(RunRowsTest, NumbersTheRowsItTakes) {
    // Source "/s1" gets destination "/s1d" and so on. A row must match on both: "/s2" with
    // "/other" finds no entry although "/s2" is registered.
    for (const char* s : {"/s1", "/s2", "/s3", "/s4", "/s5"}) Register(s, std::string(s) + "d");
    auto row = [](const char* s, bool ticked) { return EntryRow{s, std::string(s) + "d", ticked}; };
    struct Case {
        const char* name;
        std::vector<EntryRow> rows;
        RunTake take;
        std::vector<std::string> statuses;
    };
    const std::vector<Case> cases = {
        {"rows 2 and 4 of 5 ticked",
         {row("/s1", false), row("/s2", true), row("/s3", false), row("/s4", true), row("/s5", false)},
         RunTake::Ticked,
         {"ﾊﾞｯｸｱｯﾌﾟ中... (1/2) /s2", "ﾊﾞｯｸｱｯﾌﾟ中... (2/2) /s4"}},
        {"a ticked row without an entry keeps its number",
         {EntryRow{"/none", "/x", true}, row("/s3", true)},
         RunTake::Ticked,
         {"ﾊﾞｯｸｱｯﾌﾟ中... (2/2) /s3"}},
        {"run all over three rows, ticks ignored",
         {row("/s1", false), row("/s2", true), row("/s3", false)},
         RunTake::All,
         {"ﾊﾞｯｸｱｯﾌﾟ中... (1/3) /s1", "ﾊﾞｯｸｱｯﾌﾟ中... (2/3) /s2", "ﾊﾞｯｸｱｯﾌﾟ中... (3/3) /s3"}},
        {"run all passes over a row without an entry, the next keeps its position",
         {row("/s1", false), EntryRow{"/s2", "/other", false}, row("/s3", false)},
         RunTake::All,
         {"ﾊﾞｯｸｱｯﾌﾟ中... (1/3) /s1", "ﾊﾞｯｸｱｯﾌﾟ中... (3/3) /s3"}},
        {"no row ticked", {row("/s1", false)}, RunTake::Ticked, {}},
        {"no row at all", {}, RunTake::All, {}},
    };
    for (const Case& c : cases) {
        // Run appends to both vectors, so without the clearing a case would also see the rows of
        // the cases before it.
        statuses.clear();
        jobs.clear();
        const RunTallies t = Run(c.rows, c.take);
        EXPECT_EQ(statuses, c.statuses) << c.name;
        EXPECT_EQ(t.entriesRun, static_cast<int>(c.statuses.size())) << c.name;
        EXPECT_EQ(jobs.size(), c.statuses.size()) << c.name;
        EXPECT_FALSE(t.stopped) << c.name;
        EXPECT_FALSE(t.Failed()) << c.name;
    }
}

// The second job sets the flag while it runs. It still counts as run, and the look before the
// third row ends the loop, leaving "/c" and "/d" untouched. A stopped run counts as failed
// although its recorded jobs succeeded.
TEST_F(RunRowsTest, StopIsLookedAtBeforeEachRow) {
    std::vector<EntryRow> rows;
    for (const char* s : {"/a", "/b", "/c", "/d"}) {
        Register(s, "/to");
        rows.push_back(EntryRow{s, "/to", true});
    }
    const RunTallies t = Run(rows, RunTake::All, 2);
    ASSERT_EQ(jobs.size(), 2u) << "the entry in hand finishes, the rest are not run";
    EXPECT_EQ(jobs[1].sourceDir, "/b");
    EXPECT_EQ(t.entriesRun, 2);
    EXPECT_TRUE(t.stopped);
    EXPECT_TRUE(t.Failed());

    // Set before the run: nothing runs.
    jobs.clear();
    // The flag is still 1 from the run above, as RunRows does not reset it. The rows are ticked,
    // so it is the flag and not the choice of rows that keeps them from running.
    EXPECT_EQ(Run(rows, RunTake::Ticked).entriesRun, 0);
    EXPECT_TRUE(jobs.empty());
}

// Supplies an address that MakeJob can hand on and the test can compare; the overrides do nothing
// because no window is shown here.
class FakeWindow : public platform::WindowHandle {
public:
    void Hide() override {}
    void ShowNormal() override {}
};

// The log fields come from the settings, the others from the entry, the two paths and the window
// passed in. Values go through unchanged: a depth of -3 stays -3, and a log size of 77 is not
// raised to the 1000 that reading the settings file enforces.
TEST_F(RunRowsTest, JobCarriesTheEntryAndTheLogSettings) {
    settings.LOG_Enabled = 1;
    settings.LOG_Path = "/var/log/b.log";
    settings.LOG_MaxSize = 77;
    BackupEntry& e = Register("/from", "/to");
    e.Base_BkupSubDir = 1;
    e.Base_SubDirDepth = -3;
    e.Base_MkDir = 1;
    e.Base_CmpFileTime = 1;
    e.Press_PressBkup = 1;
    e.Press_PressFileName = "arc";
    e.Press_AutoFileName = 1;
    e.File_NoBkupExt = {"tmp", "bak"};
    FakeWindow window;

    const BackupJob job = MakeJob(settings, e, "/from", "/to", &window);
    EXPECT_EQ(job.sourceDir, "/from");
    EXPECT_EQ(job.destDir, "/to");
    EXPECT_EQ(job.logEnabled, 1);
    EXPECT_EQ(job.logPath, "/var/log/b.log");
    EXPECT_EQ(job.logMaxSize, 77);
    EXPECT_EQ(job.backupSubDirs, 1);
    EXPECT_EQ(job.subDirDepth, -3);
    EXPECT_EQ(job.makeDestDir, 1);
    EXPECT_EQ(job.compareFileTime, 1);
    EXPECT_EQ(job.compress, 1);
    EXPECT_EQ(job.archiveName, "arc");
    EXPECT_EQ(job.autoArchiveName, 1);
    EXPECT_EQ(job.excludedExts, (std::vector<std::string>{"tmp", "bak"}));
    EXPECT_EQ(job.stopDialogWindow, &window);
}

// The real engine: a second run over an unchanged tree writes only "005"
// lines, which is no failure; a missing source is.
TEST_F(RunRowsTest, TalliesOfRealRunsAndTheirSummary) {
    const std::string src = dir / "src", dst = dir / "dst";
    WriteFile(src + "/a.txt", "hello");
    WriteFile(src + "/b.tmp", "x");
    BackupEntry& e = Register(src, dst);
    e.Base_MkDir = 1;
    // Time comparison is on, so the second run finds a.txt unchanged and counts it under 5 instead
    // of copying it again.
    e.Base_CmpFileTime = 1;
    e.File_NoBkupExt = {"tmp"};
    Register(dir / "missing", dst);
    // Both callbacks stay empty: without runJob the rows go to the real engine, and without status
    // no progress text is asked for.
    RunCallbacks cb;

    const std::vector<EntryRow> first{EntryRow{src, dst, true}};
    RunTallies t = RunRows(entries, settings, first, RunTake::All, stop, cb);
    EXPECT_EQ(t.lines.Of(0), 1u);
    EXPECT_EQ(t.lines.Of(3), 1u);
    // The five bytes are "hello"; b.tmp counts under 3 and adds nothing to the bytes.
    EXPECT_EQ(t.lines.bytesCopied, 5u);
    EXPECT_FALSE(t.Failed()) << "a file left out by extension is no failure";

    // The missing source is left unticked, so the run over ticked rows passes it by, while the
    // later run over all rows takes it.
    const std::vector<EntryRow> again{EntryRow{src, dst, true}, EntryRow{dir / "missing", dst, false}};
    t = RunRows(entries, settings, again, RunTake::Ticked, stop, cb);
    EXPECT_EQ(t.lines.Of(5), 1u);
    EXPECT_FALSE(t.Failed()) << "an unchanged tree is no failure";
    // The measured time differs from run to run, so a fixed one is put in before the text is
    // compared; 0.256 is shown with two decimals as 0.26.
    t.seconds = 0.256;
    EXPECT_EQ(SummaryLine(t),
              "entries run 1, files copied 0, up to date 1, excluded 1, failed 0, bytes copied 0, "
              "time taken 0.26 s");

    t = RunRows(entries, settings, again, RunTake::All, stop, cb);
    EXPECT_EQ(t.entriesRun, 2);
    // The missing source is the one line under 2. Its entry still counts among the entries run,
    // and the summary shows it as failed 1.
    EXPECT_EQ(t.lines.Of(2), 1u);
    EXPECT_TRUE(t.Failed());
    t.seconds = 1;
    // Set by hand to get the ", stopped" ending; the run itself was not stopped. It comes after
    // the check of Failed(), since a stopped run counts as failed too and would hide whether the
    // missing source did.
    t.stopped = true;
    EXPECT_EQ(SummaryLine(t),
              "entries run 2, files copied 0, up to date 1, excluded 1, failed 1, bytes copied 0, "
              "time taken 1.00 s, stopped");
}

}  // namespace
