// The process's current directory follows the backup settings file in the window:
// after the default file's load at start-up, an open, and a successful save or save
// as; a failed save leaves it. Relative entry directories and a relative log path
// resolve against it.

#include <QDir>

#include "res/ResourceIds.h"
#include "tests/ui/UiTestSupport.h"

using fw::ModalSeam;
using uitest::Section;
using uitest::WriteFile;

namespace {

class CurrentDirectoryTest : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        started_ = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(QStringLiteral("/")));
    }
    void TearDown() override {
        QDir::setCurrent(started_);
        UiTest::TearDown();
    }
    // The folder made for name, with a settings file of one entry in it.
    std::string FileIn(const std::string& folder) {
        const std::string file = Path(folder + "/list.Brennick");
        WriteFile(file, Section(1, "/src/" + folder, "/dst/" + folder, 0));
        return file;
    }
    bool InFolder(const std::string& folder) const {
        return QDir(QDir::currentPath()) == QDir(QString::fromStdString(Path(folder)));
    }

private:
    QString started_;
};

TEST_F(CurrentDirectoryTest, FollowsEveryLoadAndEverySuccessfulSave) {
    WriteAppIni(1, FileIn("default"));
    Start();
    EXPECT_TRUE(InFolder("default")) << "the default file at start-up";

    ModalSeam::PushPath(IDOK, FileIn("opened"));
    EXPECT_TRUE(frame->OnCmdMsg(ID_SETTINGS_OPEN));
    EXPECT_TRUE(InFolder("opened"));

    QDir().mkpath(QString::fromStdString(Path("saved")));
    ModalSeam::PushPath(IDOK, Path("saved/as.Brennick"));
    EXPECT_TRUE(frame->OnCmdMsg(ID_SETTINGS_SAVE_AS));
    EXPECT_TRUE(InFolder("saved"));

    // A failed save as keeps the folder of the last good one.
    ModalSeam::PushPath(IDOK, Path("no-such-dir/x.Brennick"));
    EXPECT_TRUE(frame->OnCmdMsg(ID_SETTINGS_SAVE_AS));
    EXPECT_TRUE(InFolder("saved"));

    // A save to the current file moves back to it from wherever the process went.
    ASSERT_TRUE(QDir::setCurrent(QStringLiteral("/")));
    EXPECT_TRUE(frame->OnCmdMsg(ID_SETTINGS_SAVE));
    EXPECT_TRUE(InFolder("saved"));
}

TEST_F(CurrentDirectoryTest, WithoutADefaultFileTheStartMovesNothing) {
    WriteAppIni(0, FileIn("default"));
    Start();
    EXPECT_EQ(QDir::currentPath(), QStringLiteral("/"));
}

}  // namespace
