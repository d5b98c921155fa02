#pragma once
// Helpers of the window tests: a scratch folder, files in it, a scripted modal seam
// and a main window built the way start-up builds it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QTest>
#include <memory>
#include <string>

#include "settings/CBrennickDoc.h"
#include "tests/support/TestFiles.h"
#include "ui/frame/CMainFrame.h"
#include "ui/framework/ModalSeam.h"
#include "ui/framework/Shell.h"
#include "ui/list/CBrennickView.h"

namespace uitest {

using testsupport::ReadFile;

inline void WriteFile(const std::string& path, const std::string& text) {
    ASSERT_TRUE(testsupport::WriteFile(path, text)) << path;
}

inline bool Exists(const std::string& path) { return QFile::exists(QString::fromStdString(path)); }

// One section of a backup settings file.
inline std::string Section(int n, const std::string& from, const std::string& to, int checked) {
    char name[32];
    std::snprintf(name, sizeof name, "[BkupDir%04d]\r\n", n);
    return std::string(name) + "Base_BkupFromDir=" + from + "\r\nBase_BkupToDir=" + to +
           "\r\nBase_BkupSubDir=1\r\nBase_SubDirDepth=3\r\nBase_MkDir=1\r\nBase_CmpFileTime=1\r\n"
           "File_NoBkupExt=\r\nPress_PressBkup=0\r\nPress_PressFileName=\r\nPress_AutoFileName=0\r\n"
           "Checked=" + std::to_string(checked) + "\r\n";
}

// Every test gets a scratch folder, a scripted seam and a shell that only records.
class UiTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.ok());
        iniPath = Path("Brennick.ini");
        fw::ModalSeam::BeginScript();
        fw::SetShellOpenHook([this](const std::string& path) { opened.push_back(path); });
    }
    void TearDown() override {
        delete frame.data();
        fw::SetShellOpenHook({});
        EXPECT_EQ(fw::ModalSeam::PendingAnswers(), 0u) << "scripted answers left unused";
        fw::ModalSeam::EndScript();
    }

    std::string Path(const std::string& name) const { return dir_ / name; }

    void WriteAppIni(int defSetRead, const std::string& defSetFile, const std::string& logPath = "",
                     int logEnabled = 0) {
        WriteFile(iniPath, "[BASE]\r\nDefSetRead=" + std::to_string(defSetRead) + "\r\nDefSetFile=" + defSetFile +
                               "\r\n[LOG]\r\nEnabled=" + std::to_string(logEnabled) + "\r\nPath=" + logPath + "\r\n");
    }

    // Document, frame and view as start-up makes them; shown unless told otherwise.
    CMainFrame* Start(bool show = true) {
        auto* made = new CMainFrame(std::make_unique<CBrennickDoc>(iniPath));
        EXPECT_TRUE(made->LoadFrame());
        made->InitialUpdateFrame();
        if (show) {
            made->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(made));
        }
        frame = made;
        return made;
    }
    CBrennickView* View() const { return frame->GetActiveView(); }
    CBrennickDoc* Doc() const { return frame->GetActiveDocument(); }

    // Appends a row and registers its entry, as the entry commands do.
    void AddEntry(const std::string& from, const std::string& to, int checked = 0) {
        auto entry = std::make_unique<BackupEntry>();
        entry->Base_BkupFromDir = from;
        entry->Base_BkupToDir = to;
        entry->Checked = checked;
        const int n = Doc()->EntryCount() + 1;
        View()->AppendEntryRow(from, to, checked);
        Doc()->RegisterEntry(CBrennickDoc::EntryKey(n), std::move(entry));
    }

    std::string iniPath;
    QPointer<CMainFrame> frame;
    std::vector<std::string> opened;

private:
    testsupport::TempDir dir_{"brennick-ui"};
};

}  // namespace uitest
