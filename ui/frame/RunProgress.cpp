/*
 * Turns the figures of a run into the Japanese texts the window shows. ProgressLinesOf takes one
 * of two ways: a compressed entry is measured by bytes read and time elapsed, a copied one by
 * files done, with a rate and the time left. In both, totals appear and percent leaves its initial
 * value only once the totals are known.
 */
#include "ui/frame/RunProgress.h"

#include <cinttypes>
#include <cstdio>

namespace {

std::string Number(std::uint64_t n) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%" PRIu64, n);
    return buf;
}

// An empty total counts as complete and done beyond total is held at 100. The division rounds
// down: 1 of 3 gives 33.
int Percent(std::uint64_t done, std::uint64_t total) {
    if (total == 0) return 100;
    return static_cast<int>(done >= total ? 100 : done * 100 / total);
}

}  // namespace

ProgressLines ProgressLinesOf(const ProgressFigures& f) {
    ProgressLines lines;
    char head[64];
    std::snprintf(head, sizeof head, "(%d/%d) ", f.position, f.count);
    // The path is appended outside the fixed buffer, so a long one is not cut.
    lines.entry = head + f.sourceDir;
    const char* const counting = "数えています...";
    if (f.compressed) {
        // The archiver says nothing while it works: what it will take, what it
        // has read, and the time it has taken.
        lines.files = "対象 " + (f.totalsKnown ? Number(f.filesTotal) + " ファイル" : std::string(counting));
        lines.bytes = "読み込み " + FormatBytes(f.bytesRead);
        if (f.totalsKnown) lines.bytes += " / " + FormatBytes(f.bytesTotal);
        lines.left = "経過時間 " + FormatClock(f.seconds);
        if (f.totalsKnown) lines.percent = Percent(f.bytesRead, f.bytesTotal);
        return lines;
    }
    lines.files = "ファイル " + Number(f.filesDone) + " / " + (f.totalsKnown ? Number(f.filesTotal) : counting);
    lines.bytes = "コピー " + FormatBytes(f.bytesDone);
    if (f.totalsKnown) lines.bytes += " / " + FormatBytes(f.bytesTotal);
    // Before any time has passed the rate is shown as 0 instead of dividing by zero.
    const double rate = f.seconds > 0 ? static_cast<double>(f.bytesDone) / f.seconds : 0;
    lines.rate = "速度 " + FormatBytes(static_cast<std::uint64_t>(rate)) + "/秒";
    const double left = SecondsLeft(f);
    lines.left = "残り時間 " + (left < 0 ? std::string("--:--") : FormatClock(left));
    // Files found up to date add no bytes, so the files tell the way.
    if (f.totalsKnown) lines.percent = Percent(f.filesDone, f.filesTotal);
    return lines;
}

std::string RunResultText(const RunTallies& t) {
    char seconds[32];
    // Short runs keep one decimal: 4.23 gives "4.2", while 42.3 gives "42".
    if (t.seconds < 10)
        std::snprintf(seconds, sizeof seconds, "%.1f", t.seconds);
    else
        std::snprintf(seconds, sizeof seconds, "%.0f", t.seconds);
    std::string text = "完了: コピー " + Number(t.lines.Of(0)) + "、更新不要 " + Number(t.lines.Of(5)) + "、除外 " +
                       Number(t.lines.Of(3)) + "、失敗 " + Number(t.lines.Failed()) + "、" + seconds + " 秒";
    if (t.stopped) text += "、中断";
    return text;
}
