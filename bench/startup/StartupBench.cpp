// Start-up with a default settings file of 10,000 entries: time from the
// application object's start until the main window is shown with every row.
// Goal: under 1 s. Usage: bench_startup [runs]   (QT_QPA_PLATFORM as you like)

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/CBrennickApp.h"
#include "ui/frame/CMainFrame.h"
#include "ui/list/CBrennickView.h"

namespace {

std::string SettingsFile(int entries) {
    std::string text;
    // An entry comes to a little under 300 bytes, so 10,000 of them fit the 3,000,000 reserved
    // without the string growing on the way.
    text.reserve(static_cast<size_t>(entries) * 300);
    char buffer[512];
    for (int n = 1; n <= entries; ++n) {
        // Four digits are a minimum width, so entry 10000 gets the section BkupDir10000. An entry
        // must stay inside the 512 bytes, past which snprintf would cut it short.
        std::snprintf(buffer, sizeof buffer,
                      "[BkupDir%04d]\r\nBase_BkupFromDir=/home/user/projects/dir%05d\r\n"
                      "Base_BkupToDir=/mnt/backup/projects/dir%05d\r\nBase_BkupSubDir=1\r\n"
                      "Base_SubDirDepth=3\r\nBase_MkDir=1\r\nBase_CmpFileTime=1\r\n"
                      "File_NoBkupExt=tmp,bak\r\nPress_PressBkup=0\r\nPress_PressFileName=\r\n"
                      "Press_AutoFileName=0\r\nChecked=%d\r\n",
                      n, n, n, n % 2);
        text += buffer;
    }
    return text;
}

// WriteOnly empties an existing file first, so a second call replaces the text. A write that takes
// fewer bytes than given counts as a failure.
bool Write(const QString& path, const std::string& text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) &&
           file.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size());
}

}  // namespace

int main(int argc, char** argv) {
    // atoi gives 0 for a word that is no number; raising it to 1 keeps times from being empty
    // where the median, front and back are read.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int entries = 10000;
    QApplication qapp(argc, argv);
    QTemporaryDir dir;
    const QString settings = dir.filePath(QStringLiteral("bench.Brennick"));
    const QString ini = dir.filePath(QStringLiteral("Brennick.ini"));
    if (!dir.isValid() || !Write(settings, SettingsFile(entries))) {
        std::fprintf(stderr, "bench_startup: cannot write the settings file\n");
        return 1;
    }

    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        // Written anew before the timer starts, so each run begins from the same text whatever the
        // run before left in the file.
        if (!Write(ini, "[BASE]\r\nDefSetRead=1\r\nDefSetFile=" + settings.toStdString() + "\r\n")) return 1;
        QElapsedTimer timer;
        timer.start();
        // Both outlive the inner block, which destroys the application object before the rows are
        // checked and the next run starts; that teardown is not timed.
        double ms = 0;
        int rows = 0;
        {
            CBrennickApp app(ini.toStdString());
            if (app.InitInstance(QStringList{QStringLiteral("brennick")}) != 1 || !app.MainWnd()) {
                std::fprintf(stderr, "bench_startup: start-up failed\n");
                return 1;
            }
            if (!QTest::qWaitForWindowExposed(app.MainWnd(), 5000)) {
                std::fprintf(stderr, "bench_startup: window never shown\n");
                return 1;
            }
            QApplication::processEvents();  // the first paint of the rows
            ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
            rows = app.MainWnd()->GetActiveView()->GetItemCount();
        }
        // A start that shows only part of the list would look fast, so it ends the bench instead
        // of entering the median.
        if (rows != entries) {
            std::fprintf(stderr, "bench_startup: %d rows instead of %d\n", rows, entries);
            return 1;
        }
        times.push_back(ms);
        std::printf("run %d: %.1f ms\n", run + 1, ms);
    }
    std::sort(times.begin(), times.end());
    std::printf("start-up with %d entries: median %.1f ms, best %.1f ms, worst %.1f ms (goal 1000 ms)\n", entries,
                times[times.size() / 2], times.front(), times.back());
    // Status 2 means measured but too slow, and a median of exactly 1000 ms is too slow; 1 means
    // that nothing could be measured.
    return times[times.size() / 2] < 1000.0 ? 0 : 2;
}
