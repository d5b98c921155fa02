// The log window on a generated log of 100 MB (code page 932, CR LF, a few
// hundred jobs' blocks, the newest a third of the file, one line in 500 a
// failure): the time from the command to the window shown with its newest
// group open, a search that finds nothing (every byte read), the failures
// switch, and the peak memory. Goal: open in under a second, memory bounded
// (a few MB above the empty window, not the file's size).
//
//   logview_bench                    generate into a scratch folder, open, print
//   logview_bench generate FILE [MB] write the log only
//   logview_bench open FILE          open it once and print (for a whole-process
//                                    timing beside iconv -f CP932 -t UTF-8 FILE)

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QTest>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "platform/TextCodec.h"
#include "res/Resources.h"
#include "settings/CBrennickDoc.h"
#include "ui/frame/CMainFrame.h"
#include "ui/log/LogWnd.h"

namespace {

std::string Cp932(const char* text) { return platform::Utf8ToCp932(text).value_or(text); }

bool Generate(const std::string& path, std::uint64_t megabytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    const std::uint64_t want = megabytes * 1024 * 1024;
    const std::string ok = Cp932("バックアップに成功しました。");
    const std::string failed = Cp932("ファイルコピーに失敗しました。");
    const std::string folder = Cp932("資料");
    const std::string summary = Cp932("//\tいくつかのファイルはバックアップされませんでした。詳細は、上記ログをご参照ください。");
    std::uint64_t written = 0, line = 0;
    std::string block;
    char buf[512];
    for (int job = 0; written < want; ++job) {
        // The newest job is a third of the file: its group opens with the window.
        const bool last = want - written < want / 3;
        const std::uint64_t lines = last ? (want - written) / 150 + 1 : 3000;
        block = "//\tStart Normal Backup >>>>>>>>>>\r\n";
        bool anyFailed = false;
        for (std::uint64_t i = 0; i < lines; ++i, ++line) {
            const bool fails = line % 500 == 499;
            anyFailed = anyFailed || fails;
            std::snprintf(buf, sizeof buf, "%s\tMar 05 Mon 09:07:03 2001\t/home/user/%s/dir%04d/file%07" PRIu64
                          ".txt\t/backup/user/%s/dir%04d/file%07" PRIu64 ".txt\t",
                          fails ? "006" : "000", folder.c_str(), job, line, folder.c_str(), job, line);
            block += buf;
            block += fails ? failed : ok;
            block += "\r\n";
        }
        if (anyFailed) block += summary + "\r\n";
        block += "//\tEnd Normal Backup <<<<<<<<<<\r\n\r\n";
        out << block;
        written += block.size();
        if (last) break;
    }
    return static_cast<bool>(out);
}

// kB of the process's resident set now and at its peak.
void Memory(long& now, long& peak) {
    now = peak = 0;
    std::ifstream status("/proc/self/status");
    std::string key;
    long value;
    while (status >> key) {
        if (key == "VmRSS:" && status >> value) now = value;
        if (key == "VmHWM:" && status >> value) peak = value;
    }
}

int Open(const std::string& path) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int argc = 1;
    char name[] = "logview_bench";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    auto* frame = new CMainFrame(std::make_unique<CBrennickDoc>("/nonexistent/Brennick.ini"));
    frame->LoadFrame();
    frame->InitialUpdateFrame();
    frame->GetActiveDocument()->LOG_Path = path;  // after the settings were read
    frame->show();
    if (!QTest::qWaitForWindowExposed(frame)) std::fprintf(stderr, "the frame was not shown\n");
    long before = 0, peakBefore = 0;
    Memory(before, peakBefore);

    QElapsedTimer timer;
    timer.start();
    frame->OnCmdMsg(ID_VIEW_LOG);
    LogWnd* wnd = frame->findChild<LogWnd*>();
    if (!wnd) {
        std::fprintf(stderr, "the log window did not open\n");
        return 1;
    }
    if (!QTest::qWaitForWindowExposed(wnd)) std::fprintf(stderr, "the log window was not shown\n");
    QCoreApplication::processEvents();  // painted, its rows read
    const double open = static_cast<double>(timer.nsecsElapsed()) / 1e9;

    timer.restart();
    const bool found = wnd->FindNext("no such name anywhere");
    const double search = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    timer.restart();
    wnd->Item<QCheckBox>(IDC_LOG_FAILURES)->setChecked(true);
    QCoreApplication::processEvents();
    const double failures = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    long after = 0, peak = 0;
    Memory(after, peak);

    std::uint64_t lines = 0, failing = 0;
    for (const LogBlock& b : wnd->Model()->Index()->Blocks()) {
        lines += b.lines;
        failing += b.failures;
    }
    std::printf("log %.1f MB, %zu blocks, %" PRIu64 " lines, %" PRIu64 " failures\n",
                static_cast<double>(wnd->Model()->Index()->Size()) / 1e6, wnd->Model()->Index()->Blocks().size(), lines,
                failing);
    std::printf("open to shown: %.3f s (goal < 1 s)\n", open);
    std::printf("search that finds nothing: %.3f s%s\n", search, found ? " (found?)" : "");
    std::printf("failures only: %.3f s\n", failures);
    std::printf("resident before open %ld kB, after %ld kB, peak %ld kB (peak before open %ld kB)\n", before, after,
                peak, peakBefore);
    delete frame;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "generate" && argc > 2)
        return Generate(argv[2], argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 100) ? 0 : 1;
    if (mode == "open" && argc > 2) return Open(argv[2]);
    if (!mode.empty()) {
        std::fprintf(stderr, "usage: logview_bench [generate FILE [MB] | open FILE]\n");
        return 2;
    }
    char dir[] = "/tmp/brennick-logview-XXXXXX";
    if (!mkdtemp(dir)) return 1;
    const std::string path = std::string(dir) + "/Backup.log";
    if (!Generate(path, 100)) return 1;
    const int status = Open(path);
    std::remove(path.c_str());
    std::remove(dir);
    return status;
}
