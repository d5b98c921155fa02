/*
 * Builds the summary in two steps: the counts every run has, then the parts that apply to this
 * one.
 */
#include "run/RunTallies.h"

#include <cinttypes>
#include <cstdio>

std::string SummaryLine(const RunTallies& t) {
    char buf[320];
    // A copy that read back wrong shows twice: 2 failing lines and 1 differing copy give "failed
    // 3" here and "differing 1" below.
    std::snprintf(buf, sizeof buf,
                  "entries run %d, files copied %" PRIu64 ", up to date %" PRIu64 ", excluded %" PRIu64
                  ", failed %" PRIu64 ", bytes copied %" PRIu64 ", time taken %.2f s",
                  t.entriesRun, t.lines.Of(0), t.lines.Of(5), t.lines.Of(3), t.lines.Failed() + t.differing,
                  t.lines.bytesCopied, t.seconds);
    std::string line = buf;
    if (t.verify) {
        std::snprintf(buf, sizeof buf, ", verified %" PRIu64 ", differing %" PRIu64, t.readBack, t.differing);
        line += buf;
    }
    if (t.stopped) line += ", stopped";
    if (t.dryRun) line += ", dry run";
    return line;
}
