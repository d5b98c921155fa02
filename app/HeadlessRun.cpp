/*
 * Runs the backup entries of a settings file from the command line and turns the outcome into an
 * exit status. RunHeadless has the arguments parsed into a Request, loads the document, copies its
 * entries into rows and gives both to RunFromTerminal, whose output comes back through callbacks.
 * The start is recorded before anything can fail, and each return path records its result first. A
 * stop signal reaches the run through one shared atomic flag.
 */
#include "app/HeadlessRun.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/BackupJob.h"
#include "platform/FileSystem.h"
#include "platform/StopSignals.h"
#include "platform/Terminal.h"
#include "run/ScheduledRunRecord.h"
#include "run/TerminalRun.h"
#include "settings/CBrennickDoc.h"

namespace {

const char kSwitches[] = "--run-all FILE | --run-checked FILE [--dry-run] [--verify] [--quiet]";

// Returns the same 2 that it records, so a caller can end with its result directly.
int UsageError(const std::string& message) {
    std::fprintf(stderr, "brennick: %s (usage: brennick %s)\n", message.c_str(), kSwitches);
    RecordScheduledRun(2, message);  // a schedule whose file has gone fails too
    return 2;
}

// Outlives every signal that may come.
std::atomic<int> g_stopRequested{0};

struct Request {
    bool checkedOnly = false;
    std::string file;
    bool dryRun = false;
    bool quiet = false;
    bool verify = false;
};

bool IsSwitch(const char* arg) {
    return std::strcmp(arg, "--dry-run") == 0 || std::strcmp(arg, "--quiet") == 0 ||
           std::strcmp(arg, "--verify") == 0;
}

// Empty on success, else what is wrong with the command line.
std::string ParseRequest(int argc, char** argv, Request& r) {
    bool haveRun = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--run-all" || arg == "--run-checked") {
            if (haveRun) return "more than one run option";
            haveRun = true;
            r.checkedOnly = arg == "--run-checked";
            if (i + 1 >= argc || argv[i + 1][0] == '\0') return "missing settings file after " + arg;
            // Taken as it stands, even if it looks like a switch: in "--run-all --quiet" the file
            // is "--quiet".
            r.file = argv[++i];
        } else if (arg == "--dry-run") {
            r.dryRun = true;
        } else if (arg == "--quiet") {
            r.quiet = true;
        } else if (arg == "--verify") {
            r.verify = true;
        } else if (arg.rfind("--", 0) == 0) {
            return "unknown option " + arg;
        } else {
            // A single-dash word such as -q ends here too, since only a leading "--" marks an
            // option.
            return "unexpected argument " + arg;
        }
    }
    if (!haveRun) return "--run-all or --run-checked is missing";
    // Checked after the loop, so the order of the two switches does not matter.
    if (r.dryRun && r.verify) return "--verify has nothing to read back in a dry run";
    return std::string();
}

void PrintLine(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

}  // namespace

// The prefix alone is enough: a mistyped --run-al is accepted here and then refused by
// ParseRequest as an unknown option.
bool IsHeadlessRunRequest(int argc, char** argv) {
    return argc >= 2 && (std::strncmp(argv[1], "--run-", 6) == 0 || IsSwitch(argv[1]));
}

int RunHeadless(int argc, char** argv) {
    RecordScheduledRunStart();  // a run that dies leaves this, and the window tells it
    Request request;
    const std::string wrong = ParseRequest(argc, argv, request);
    if (!wrong.empty()) return UsageError(wrong);
    const std::string& file = request.file;
    platform::Attributes attributes;
    if (!platform::GetAttributes(file, attributes) || attributes.isDirectory)
        return UsageError("settings file not found: " + file);

    // A headless run reads the settings and writes neither file.
    CBrennickDoc doc;
    // Set before the first return that destroys doc, so the run without entries is covered too.
    doc.writeAppSettingsOnDestroy = false;
    doc.ReadAppSettings();
    doc.LoadSettingsFile(file);

    // The rows are the entries in the file's section order, ticked as stored;
    // the loader keys them without a gap.
    std::vector<Row> rows;
    int n = 1;
    // NextEntry moves n on itself, and -1 ends the loop. An entry returned together with -1 is
    // still added; a null one adds no row.
    while (n != -1)
        if (const BackupEntry* e = doc.NextEntry(n))
            rows.push_back(Row{e->Base_BkupFromDir, e->Base_BkupToDir, e->Checked == 1});
    if (rows.empty()) return UsageError("no backup entry in " + file);

    platform::StopOnSignals(&g_stopRequested);
    RowList list(std::move(rows));
    TerminalRunOptions options;
    options.dryRun = request.dryRun;
    options.quiet = request.quiet;
    options.verify = request.verify;
    // A line that rewrites itself on a terminal; cron and systemd get none.
    options.progress = platform::StderrIsTerminal();
    TerminalOutput output;
    output.out = PrintLine;
    output.err = [](const std::string& line) {
        // Standard output may be buffered; emptying it first keeps both streams in order when they
        // share a log.
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
    };
    output.flush = [] { std::fflush(stdout); };
    output.progress = [](const std::string& text) { platform::RedrawStderrLine(text.c_str()); };
    const RunTallies tallies = RunFromTerminal(doc, list, request.checkedOnly ? RunTake::Ticked : RunTake::All,
                                               g_stopRequested, options, output);
    // Printed directly rather than through the run's options, so --quiet does not silence it.
    PrintLine("brennick: " + SummaryLine(tallies));
    std::fflush(stdout);
    RecordScheduledRun(tallies.Failed() ? 1 : 0, SummaryLine(tallies));
    return tallies.Failed() ? 1 : 0;
}
