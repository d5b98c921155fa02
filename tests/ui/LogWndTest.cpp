// The log window over real logs: names in code page 932, UTF-8, escaped and
// in neither encoding, one group per job newest first, failures marked, the
// failures switch, the search, and a log a run appends to meanwhile.

#include <sys/stat.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>

#include "engine/BackupJob.h"
#include "engine/RunBackupJob.h"
#include "platform/TextCodec.h"
#include "res/Resources.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/framework/MessageBox.h"
#include "ui/framework/Text.h"
#include "ui/log/LogIndex.h"
#include "ui/log/LogWnd.h"

using fw::ModalSeam;

namespace {

// Checks run at three levels: single fields and lines decoded from bytes, an index built over a
// handwritten log, and the window itself over logs that RunBackupJob writes. The fixture ties the
// last level together. Its Run calls share one log path, so each run adds a block, and OpenWindow
// then gives the document that path and sends the view command. The window tests finish their
// first runs before opening, then read the model back as text.
TEST(LogDecoding, EachFieldByTheLogsOwnRules) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string shown;
    };
    // The cases fix which reading wins. The bytes CF B2 are one character in UTF-8 but two
    // halfwidth kana in code page 932, and the kana are expected. The trail byte 0x5C is also the
    // ASCII backslash, so a decoder going byte by byte would split 表. Bytes that fit neither
    // encoding come out as \xNN, while escapes already in the log stay as they are.
    const std::vector<Case> cases = {
        {"ASCII", "/data/a.txt", "/data/a.txt"},
        {"code page 932 with a trail byte 0x5C", "/d/\x95\x5C.txt", "/d/表.txt"},
        {"UTF-8 that code page 932 cannot hold", "/d/한국.txt", "/d/한국.txt"},
        {"code page 932 that is also valid UTF-8", "/d/\xCF\xB2.txt", "/d/ﾏｲ.txt"},
        {"escapes as written", "/d/a\\x01b\\\\c", "/d/a\\x01b\\\\c"},
        {"bytes valid in neither", "/d/\xFF\xFE.txt", "/d/\\xFF\\xFE.txt"},
    };
    for (const Case& c : cases) EXPECT_EQ(DecodeLogName(c.bytes), c.shown) << c.name;

    // The message is mixed on purpose: the fixed text is in code page 932 and the extension
    // between its two halves is in UTF-8, so no single decoding fits the whole line.
    const std::string prefix = *platform::Utf8ToCp932("拡張子が ");
    const std::string suffix = *platform::Utf8ToCp932(" のファイルは、拡張子判定によりバックアップされません。");
    const LogLine ext = DecodeLogLine("011\tMar 05 Mon 09:07:03 2001\t\t\t" + prefix + "한\r");
    EXPECT_TRUE(ext.result) << "its message cut short reads as best it can";
    const LogLine whole = DecodeLogLine("011\tMar 05 Mon 09:07:03 2001\t\t\t" + prefix + "한" + suffix + "\r");
    EXPECT_TRUE(whole.result);
    EXPECT_FALSE(whole.failure);
    EXPECT_EQ(whole.message, "拡張子が 한 のファイルは、拡張子判定によりバックアップされません。");
    // Fields are split by tabs into code, time, two paths and message. Both paths end in the byte
    // 0x5C, which must stay part of 表 and not act as an escape before the tab.
    const LogLine failed = DecodeLogLine("006\tMar 05 Mon 09:07:03 2001\t/s/\x95\x5C\t/d/\x95\x5C\t" +
                                         *platform::Utf8ToCp932("ファイルコピーに失敗しました。"));
    EXPECT_TRUE(failed.failure);
    EXPECT_EQ(failed.code, "006");
    EXPECT_EQ(failed.time, "Mar 05 Mon 09:07:03 2001");
    EXPECT_EQ(failed.path1, "/s/表");
    EXPECT_EQ(failed.message, "ファイルコピーに失敗しました。");
}

// A log as any file may be: lines before the first start marker, a block of
// more lines than one mark covers, a block cut off without its end marker.
TEST(LogIndexTest, BlocksMarksAndACutOffBlock) {
    testsupport::TempDir dir("brennick-logindex");
    std::string log = "stray line\r\n\r\n//\tStart Normal Backup >>>>>>>>>>\r\n";
    for (int i = 0; i < 150; ++i)
        log += std::string(i == 130 ? "006" : "000") + "\tMar 05 Mon 09:07:03 2001\t/s/n" + std::to_string(i) +
               "\t/d/n" + std::to_string(i) + "\tm\r\n";
    log += "//\tEnd Normal Backup <<<<<<<<<<\r\n\r\n//\tStart Press Backup >>>>>>>>>>\r\n000\tApr 01 Tue 10:00:00 2002\t\t\tok";
    const std::string path = dir / "Backup.log";
    ASSERT_TRUE(testsupport::WriteFile(path, log));

    LogIndex index;
    ASSERT_TRUE(index.Build(path, nullptr));
    // The text before the first start marker forms a block of its own, which makes three with the
    // two started ones. Neither blank lines nor start markers are counted, so this head block has
    // one line.
    ASSERT_EQ(index.Blocks().size(), 3u);
    const LogBlock& head = index.Blocks()[0];
    EXPECT_FALSE(head.started);
    EXPECT_EQ(head.lines, 1u);
    const LogBlock& big = index.Blocks()[1];
    EXPECT_TRUE(big.started);
    EXPECT_FALSE(big.press);
    EXPECT_TRUE(big.ended);
    EXPECT_EQ(big.lines, 151u);  // the results and the end marker
    EXPECT_EQ(big.failures, 1u);
    EXPECT_EQ(big.copied, 149u);
    EXPECT_EQ(big.marks.size(), 3u);
    // The start marker carries no time, so the block's start time has to come from its result
    // lines.
    EXPECT_EQ(big.startTime, "Mar 05 Mon 09:07:03 2001");
    const LogBlock& cut = index.Blocks()[2];
    EXPECT_TRUE(cut.press);
    EXPECT_FALSE(cut.ended);
    EXPECT_EQ(cut.lines, 1u);

    // The arguments are block, first line, count and failures only. Three lines from 63 are
    // therefore n63, n64 and n65.
    const std::vector<LogLine> lines = index.Lines(1, 63, 3, false);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].path1, "/s/n63");
    EXPECT_EQ(lines[2].path1, "/s/n65");
    EXPECT_EQ(index.Lines(1, 150, 5, false).at(0).message, "//\tEnd Normal Backup <<<<<<<<<<");
    EXPECT_EQ(index.Lines(1, 0, 5, true).at(0).path1, "/s/n130");
    EXPECT_EQ(index.Lines(2, 0, 5, false).at(0).message, "ok") << "a last line without its line end";

    // Find starts at the given line and stays in its block without wrapping, so starting at 130
    // misses n129.
    EXPECT_EQ(index.Find(1, 0, "/s/n129", false), std::optional<std::uint64_t>(129));
    EXPECT_EQ(index.Find(1, 130, "/s/n129", false), std::nullopt);
    // The text matches anywhere in a path, so "/d/n13" finds n130, the first failure, at position
    // 0. "/d/n12" matches n12 and n120 to n129, but none of those failed.
    EXPECT_EQ(index.Find(1, 0, "/d/n13", true), std::optional<std::uint64_t>(0)) << "among the failures";
    EXPECT_EQ(index.Find(1, 0, "/d/n12", true), std::nullopt);
}

class LogWndTest : public uitest::UiTest {
protected:
    // Every call logs to the same file, so two calls leave two groups, the later one shown first.
    // The log check comes here because a run without its log would otherwise surface only as an
    // empty window.
    void Run(const std::string& src, const std::string& dst) {
        BackupJob job;
        job.sourceDir = src;
        job.destDir = dst;
        job.makeDestDir = 1;
        job.logEnabled = 1;
        job.logPath = log;
        JobReport report;
        RunBackupJob(job, report);
        EXPECT_FALSE(report.logNotOpened) << "the window holds nothing";
    }
    // Needs Start first, since it uses the document and the main window. Returns null when the
    // command opened nothing, so callers assert on the result before using it.
    LogWnd* OpenWindow() {
        Doc()->LOG_Path = log;
        frame->OnCmdMsg(ID_VIEW_LOG);
        LogWnd* wnd = frame->findChild<LogWnd*>();
        // The keyboard reaches the active window only.
        if (wnd) EXPECT_TRUE(QTest::qWaitForWindowActive(wnd));
        return wnd;
    }
    // Lines are children of their group's row, hence the nested index. A bool role such as the
    // failure mark reads as "true" or "false".
    std::string Cell(LogWnd* wnd, int group, int row, int column, int role = Qt::DisplayRole) {
        LogModel* m = wnd->Model();
        return fw::FromQ(m->data(m->index(row, column, m->index(group, 0)), role).toString());
    }
    // The rows of a group by their source path's name.
    std::map<std::string, int> RowsByName(LogWnd* wnd, int group) {
        std::map<std::string, int> rows;
        LogModel* m = wnd->Model();
        for (int r = 0; r < m->rowCount(m->index(group, 0)); ++r) {
            const std::string path = Cell(wnd, group, r, LogModel::Source);
            rows[path.substr(path.rfind('/') + 1)] = r;
        }
        return rows;
    }
    // Goes by the current row, whichever of its columns is current.
    std::string Selected(LogWnd* wnd) {
        const QModelIndex at = wnd->Tree()->currentIndex();
        return fw::FromQ(wnd->Model()->data(at.siblingAtColumn(LogModel::Source), Qt::DisplayRole).toString());
    }

    std::string log = Path("Backup.log");
};

TEST_F(LogWndTest, NamesInEveryEncodingFailuresMarkedNewestFirst) {
    const std::string first = Path("first");
    // The literal is split after \x01 because b is a hex digit and would otherwise be read into
    // the escape.
    for (const char* name : {"\x95\x5C.txt", "한국.txt", "a\x01" "b.txt", "\xFF\xFE.txt"})
        uitest::WriteFile(first + "/" + name, "x");
    // A pipe is no regular file and gives the run its one failure. mkfifo creates no directories,
    // so the files must be written first.
    ASSERT_EQ(mkfifo((first + "/pipe").c_str(), 0600), 0);
    Run(first, Path("first-dst"));
    uitest::WriteFile(Path("second/ﾏｲ.txt"), "x");
    Run(Path("second"), Path("second-dst"));

    Start();
    LogWnd* wnd = OpenWindow();
    ASSERT_NE(wnd, nullptr);
    EXPECT_TRUE(ModalSeam::Requests().empty());
    EXPECT_TRUE(wnd->isVisible());
    EXPECT_EQ(wnd->focusWidget(), wnd->Tree()) << "the lines have the keyboard";
    LogModel* m = wnd->Model();
    ASSERT_EQ(m->rowCount(), 2);
    // Newest first, opened.
    EXPECT_EQ(Cell(wnd, 0, 0, LogModel::Source), Path("second/ﾏｲ.txt"));
    EXPECT_TRUE(wnd->Tree()->isExpanded(m->index(0, 0)));
    // Only the two ends of the group's text are compared, which leaves the part that varies from
    // run to run unchecked. The 2 lines are one copied file and the end marker.
    const std::string group = fw::FromQ(m->data(m->index(0, LogModel::Code), Qt::DisplayRole).toString());
    EXPECT_EQ(group.rfind("通常ﾊﾞｯｸｱｯﾌﾟ    ", 0), 0u) << group;
    EXPECT_EQ(group.substr(group.size() - std::string("    2 行、コピー 1、失敗 0").size()), "    2 行、コピー 1、失敗 0");
    EXPECT_TRUE(wnd->Tree()->isFirstColumnSpanned(0, QModelIndex())) << "one text across the row";

    const auto rows = RowsByName(wnd, 1);
    for (const char* name : {"表.txt", "한국.txt", "a\\x01b.txt", "\\xFF\\xFE.txt", "pipe"})
        EXPECT_EQ(rows.count(name), 1u) << name;
    const int pipe = rows.at("pipe");
    EXPECT_EQ(Cell(wnd, 1, pipe, LogModel::Code), "006");
    EXPECT_EQ(Cell(wnd, 1, pipe, LogModel::Message), "ファイルコピーに失敗しました。");
    EXPECT_EQ(Cell(wnd, 1, pipe, LogModel::Code, Qt::UserRole), "true");
    EXPECT_EQ(Cell(wnd, 1, rows.at("表.txt"), LogModel::Code, Qt::UserRole), "false");
    // Only failures supply a colour; an ordinary line returns an invalid value and so keeps the
    // view's default.
    EXPECT_TRUE(m->data(m->index(pipe, 0, m->index(1, 0)), Qt::ForegroundRole).isValid());
    EXPECT_FALSE(m->data(m->index(rows.at("表.txt"), 0, m->index(1, 0)), Qt::ForegroundRole).isValid());
    EXPECT_TRUE(m->data(m->index(1, 0), Qt::ForegroundRole).isValid()) << "its group is marked too";

    // Failures only: the one group that has some, with its one line.
    auto* failures = wnd->Item<QCheckBox>(IDC_LOG_FAILURES);
    // The key goes to the window, not to the box, so the mnemonic itself is tested.
    QTest::keyClick(wnd->windowHandle(), Qt::Key_F, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&]() { return failures->isChecked(); }));  // a mnemonic clicks after a moment
    // The newer group has no failure and drops out, so the older run moves from group 1 to group
    // 0. Its end marker is filtered away too.
    ASSERT_EQ(m->rowCount(), 1);
    ASSERT_EQ(m->rowCount(m->index(0, 0)), 1);
    EXPECT_EQ(Cell(wnd, 0, 0, LogModel::Source), first + "/pipe");
    failures->click();
    EXPECT_EQ(m->rowCount(), 2);

    // Esc closes the window.
    QPointer<LogWnd> alive = wnd;
    QTest::keyClick(wnd->windowHandle(), Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull() || !alive->isVisible());
}

TEST_F(LogWndTest, SearchGoesInTheOrderShownAndSaysWhenThereIsNone) {
    uitest::WriteFile(Path("old/表.txt"), "x");
    uitest::WriteFile(Path("old/common.txt"), "x");
    Run(Path("old"), Path("old-dst"));
    uitest::WriteFile(Path("new/common.txt"), "x");
    uitest::WriteFile(Path("new/한국.txt"), "x");
    Run(Path("new"), Path("new-dst"));
    Start();
    LogWnd* wnd = OpenWindow();
    ASSERT_NE(wnd, nullptr);

    // Typed and found by Return (the default button), newest group first.
    auto* find = wnd->Item<QLineEdit>(IDC_LOG_FIND);
    QTest::keyClick(wnd->windowHandle(), Qt::Key_S, Qt::AltModifier);
    EXPECT_EQ(wnd->focusWidget(), find);
    find->setText(QStringLiteral("common"));
    QTest::keyClick(find, Qt::Key_Return);
    EXPECT_EQ(Selected(wnd), Path("new/common.txt"));
    // Each search goes on from the selected line: from the new group down to the old one, then
    // past the end and back to the top.
    EXPECT_TRUE(wnd->FindNext("common"));
    EXPECT_EQ(Selected(wnd), Path("old/common.txt"));
    EXPECT_TRUE(wnd->FindNext("common")) << "round again";
    EXPECT_EQ(Selected(wnd), Path("new/common.txt"));
    // Code page 932 in the file, UTF-8 in the box.
    EXPECT_TRUE(wnd->FindNext("表"));
    EXPECT_EQ(Selected(wnd), Path("old/表.txt"));
    // The selection is in the old group, below the new one, so this match is reached only by
    // wrapping.
    EXPECT_TRUE(wnd->FindNext("한국"));
    EXPECT_EQ(Selected(wnd), Path("new/한국.txt"));
    EXPECT_FALSE(wnd->FindNext("nowhere"));
    EXPECT_NE(wnd->StateText().find("「nowhere」は見つかりませんでした。"), std::string::npos) << wnd->StateText();
    EXPECT_EQ(Selected(wnd), Path("new/한국.txt")) << "the selection stays";
}

TEST_F(LogWndTest, ARunAppendsWhileTheWindowIsOpenAndAReloadShowsIt) {
    uitest::WriteFile(Path("a/f.txt"), "x");
    Run(Path("a"), Path("a-dst"));
    Start();
    LogWnd* wnd = OpenWindow();
    ASSERT_NE(wnd, nullptr);
    EXPECT_EQ(wnd->Model()->rowCount(), 1);
    uitest::WriteFile(Path("b/g.txt"), "x");
    Run(Path("b"), Path("b-dst"));
    QTest::keyClick(wnd->windowHandle(), Qt::Key_R, Qt::AltModifier);
    // The wait covers the delay of the mnemonic. The assertion after it stops the test before a
    // cell of a missing group is read.
    EXPECT_TRUE(QTest::qWaitFor([&]() { return wnd->Model()->rowCount() == 2; }));
    ASSERT_EQ(wnd->Model()->rowCount(), 2);
    EXPECT_EQ(Cell(wnd, 0, 0, LogModel::Source), Path("b/g.txt"));
    // The command again raises the same window.
    EXPECT_EQ(OpenWindow(), wnd);
    EXPECT_EQ(frame->findChildren<LogWnd*>().size(), 1);
}

TEST_F(LogWndTest, NoPathOrNoFileSaysSo) {
    Start();
    Doc()->LOG_Path = "";
    frame->OnCmdMsg(ID_VIEW_LOG);
    Doc()->LOG_Path = Path("missing.log");
    frame->OnCmdMsg(ID_VIEW_LOG);
    ASSERT_EQ(ModalSeam::Requests().size(), 2u);
    EXPECT_EQ(ModalSeam::Requests()[0].text, "ログ出力パスが指定されていません。");
    EXPECT_EQ(ModalSeam::Requests()[1].text, "ﾛｸﾞﾌｧｲﾙを開けませんでした。\n" + Path("missing.log"));
    EXPECT_EQ(ModalSeam::Requests()[1].style, unsigned{fw::MB_OK | fw::MB_ICONSTOP});
    // A window that was made and then scheduled for deletion still counts as a child until
    // deferred deletes have run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(frame->findChildren<LogWnd*>().isEmpty());
}

}  // namespace
