// The entry list: start-up fill, the row limit, the tick rule, the keyboard table,
// the right-button rule, double click and row access from another thread.

#include <QEventLoop>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>
#include <QTest>
#include <atomic>
#include <thread>

#include "res/ResourceIds.h"
#include "tests/ui/UiTestSupport.h"

using uitest::Section;
using uitest::WriteFile;

namespace {

class ViewTest : public uitest::UiTest {
protected:
    // Every command the view starts, in order.
    void Record() {
        QObject::connect(View(), &CBrennickView::commandStarted, View(), [this](int id) { started.push_back(id); });
    }
    void Key(QEvent::Type type, int key, bool autoRepeat = false) {
        QKeyEvent event(type, key, Qt::NoModifier, QString(), autoRepeat);
        QApplication::sendEvent(View(), &event);
    }
    QPoint RowPoint(int row) const {
        return View()->visualItemRect(View()->topLevelItem(row)).center();
    }

    // Press, release, then the double click, as the window system delivers them.
    void DoubleClick(const QPoint& point) {
        const QPointF global = View()->viewport()->mapToGlobal(QPointF(point));
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                                  QEvent::MouseButtonRelease}) {
            const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
            QMouseEvent event(type, QPointF(point), global, Qt::LeftButton, held, Qt::NoModifier);
            QApplication::sendEvent(View()->viewport(), &event);
        }
    }

    std::vector<int> started;
};

TEST_F(ViewTest, StartsEmptyWithoutADefaultSettingsFile) {
    // No Brennick.ini at all, and one that says not to read the default file.
    for (bool withIni : {false, true}) {
        if (withIni) WriteAppIni(2, Path("default.Brennick"));  // only exactly 1 reads it
        WriteFile(Path("default.Brennick"), Section(1, "/a", "/b", 1));
        Start();
        EXPECT_EQ(View()->GetItemCount(), 0);
        EXPECT_EQ(View()->listModified, 0);
        EXPECT_EQ(Doc()->EntryCount(), 0);
        delete frame.data();
    }
}

TEST_F(ViewTest, StartUpShowsTheDefaultFilesEntriesInFileOrder) {
    const std::string file = Path("default.Brennick");
    WriteFile(file, Section(1, "/data/one", "/backup/one", 1) + Section(2, "/data/two", "/backup/two", 0) +
                        Section(3, "/data/three", "/backup/three", 1));
    WriteAppIni(1, file);
    Start();
    CBrennickView* view = View();
    ASSERT_EQ(view->GetItemCount(), 3);
    const char* names[] = {"one", "two", "three"};
    const int ticks[] = {1, 0, 1};
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(view->GetItemText(row, 0), std::string("/data/") + names[row]);
        EXPECT_EQ(view->GetItemText(row, 1), std::string("/backup/") + names[row]);
        EXPECT_EQ(view->GetCheck(row), ticks[row]);
        ASSERT_NE(view->EntryOf(row), nullptr);
        EXPECT_EQ(view->EntryOf(row)->Checked, ticks[row]);
    }
    EXPECT_EQ(view->listModified, 0);
    EXPECT_EQ(frame->windowTitle().toStdString(), file + " - Brennick for Windows");

    // The columns share the width less 20 pixels, computed once before the window showed.
    EXPECT_EQ(view->headerItem()->text(0), QStringLiteral("コピー元"));
    EXPECT_EQ(view->headerItem()->text(1), QStringLiteral("コピー先"));
    EXPECT_GT(view->columnWidth(0), 100);
    const int w = (view->width() - 20) / 2;
    EXPECT_EQ(view->columnWidth(0), w);
    EXPECT_EQ(view->columnWidth(1), w);
    // A resized window leaves them as they are.
    frame->resize(frame->width() + 301, frame->height());
    QApplication::processEvents();
    EXPECT_EQ(view->columnWidth(0), w);
    EXPECT_EQ(view->columnWidth(1), w);
    EXPECT_EQ(view->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(view->selectionBehavior(), QAbstractItemView::SelectRows);
}

TEST_F(ViewTest, AMissingDefaultFileLeavesTheListEmpty) {
    WriteAppIni(1, Path("missing.Brennick"));
    Start();
    EXPECT_EQ(View()->GetItemCount(), 0);
    EXPECT_EQ(View()->listModified, 0);
    EXPECT_EQ(Doc()->currentSettingsFile, Path("missing.Brennick"));
}

TEST_F(ViewTest, AppendStopsAtTenThousandRows) {
    Start(false);
    for (int i = 0; i < CBrennickView::kMaxRows + 2; ++i) View()->AppendEntryRow("/s" + std::to_string(i), "/d", i % 2);
    EXPECT_EQ(View()->GetItemCount(), CBrennickView::kMaxRows);
    EXPECT_EQ(View()->GetItemText(CBrennickView::kMaxRows - 1, 0), "/s9999");
    EXPECT_EQ(View()->GetCheck(CBrennickView::kMaxRows - 1), 1);
}

TEST_F(ViewTest, TickRuleKeepsEachEntrysCheckedEqualToItsRow) {
    Start();
    AddEntry("/Data", "/b");
    AddEntry("/data", "/b");             // differs only in case: another pair
    View()->AppendEntryRow("/x", "/y", 0);  // a row whose pair is not registered
    BackupEntry* upper = Doc()->FindEntry("/Data/b");
    BackupEntry* lower = Doc()->FindEntry("/data/b");
    ASSERT_TRUE(upper && lower);

    View()->SetCheck(1, 1);
    EXPECT_EQ(lower->Checked, 1);
    EXPECT_EQ(upper->Checked, 0);
    EXPECT_EQ(View()->listModified, 1);

    View()->SetCheck(1, 0);
    EXPECT_EQ(lower->Checked, 0);
    EXPECT_EQ(View()->listModified, 1);  // ticking back does not undo the change

    View()->listModified = 0;
    View()->SetCheck(2, 1);  // unregistered: ignored
    EXPECT_EQ(View()->listModified, 0);

    // A click on the check box is the same change.
    const QRect rect = View()->visualItemRect(View()->topLevelItem(0));
    QStyleOptionViewItem option;
    option.initFrom(View());
    option.rect = rect;
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect box = View()->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, View());
    QTest::mouseClick(View()->viewport(), Qt::LeftButton, Qt::NoModifier, box.center());
    EXPECT_EQ(View()->GetCheck(0), 1);
    EXPECT_EQ(upper->Checked, 1);
    EXPECT_EQ(View()->listModified, 1);
}

TEST_F(ViewTest, TickRuleDoesNothingWhileTheWindowIsHidden) {
    Start(false);
    AddEntry("/a", "/b");
    View()->SetCheck(0, 1);
    EXPECT_EQ(Doc()->FindEntry("/a/b")->Checked, 0);
    EXPECT_EQ(View()->listModified, 0);
}

TEST_F(ViewTest, KeyboardTable) {
    Start();
    for (int i = 0; i < 3; ++i) AddEntry("/s" + std::to_string(i), "/d");
    Record();
    View()->SetItemSelectedFocused(1);

    Key(QEvent::KeyPress, Qt::Key_Return);
    Key(QEvent::KeyPress, Qt::Key_Enter);
    Key(QEvent::KeyPress, Qt::Key_Delete);
    EXPECT_EQ(started, (std::vector<int>{ID_ENTRY_EDIT, ID_ENTRY_EDIT, ID_ENTRY_DELETE}));
    started.clear();

    // Without Ctrl the arrows move the selection and start nothing.
    Key(QEvent::KeyPress, Qt::Key_Down);
    EXPECT_EQ(View()->GetNextSelectedItem(), 2);
    Key(QEvent::KeyPress, Qt::Key_Up);
    EXPECT_EQ(View()->GetNextSelectedItem(), 1);
    EXPECT_TRUE(started.empty());

    // With Ctrl down they are the move commands, consumed: the selection stays.
    Key(QEvent::KeyPress, Qt::Key_Control);
    EXPECT_EQ(View()->ctrlDown, 1);
    Key(QEvent::KeyPress, Qt::Key_Up);
    Key(QEvent::KeyPress, Qt::Key_Up, true);  // a held key repeats
    Key(QEvent::KeyRelease, Qt::Key_Control, true);  // the toolkit's repeat, not a release
    Key(QEvent::KeyPress, Qt::Key_Down);
    EXPECT_EQ(started, (std::vector<int>{ID_ENTRY_UP, ID_ENTRY_UP, ID_ENTRY_DOWN}));
    EXPECT_EQ(View()->GetNextSelectedItem(), 1);

    Key(QEvent::KeyRelease, Qt::Key_Control);
    EXPECT_EQ(View()->ctrlDown, 0);
    started.clear();
    Key(QEvent::KeyPress, Qt::Key_Down);
    Key(QEvent::KeyPress, Qt::Key_A);
    EXPECT_TRUE(started.empty());
    EXPECT_EQ(View()->GetNextSelectedItem(), 2);
}

// Ctrl+Delete asks a question, whose window takes the Ctrl key-up: the list must not
// go on counting Ctrl as held, or a plain Down would move the row.
TEST_F(ViewTest, LosingTheKeyboardEndsAHeldCtrl) {
    Start();
    for (int i = 0; i < 3; ++i) AddEntry("/s" + std::to_string(i), "/d");
    Record();
    View()->SetItemSelectedFocused(0);
    Key(QEvent::KeyPress, Qt::Key_Control);
    QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(View(), &out);
    EXPECT_EQ(View()->ctrlDown, 0);
    Key(QEvent::KeyPress, Qt::Key_Down);
    EXPECT_TRUE(started.empty());
    EXPECT_EQ(View()->GetItemText(0, 0), "/s0");
    EXPECT_EQ(View()->GetNextSelectedItem(), 1);
}

TEST_F(ViewTest, AnArrowKeySelectsTheRowWithTheFocusWhenItCannotMove) {
    // As a list view does: an arrow at the first or last row, or on a lone row, still
    // selects the row that has the focus, so every row can be reached by keyboard.
    for (int rows : {1, 3}) {
        Start();
        for (int i = 0; i < rows; ++i) AddEntry("/s" + std::to_string(i), "/d");
        View()->setFocus();
        EXPECT_EQ(View()->GetNextSelectedItem(), -1);
        Key(QEvent::KeyPress, Qt::Key_Up);
        EXPECT_EQ(View()->GetNextSelectedItem(), 0) << rows << " rows";
        // The focus on the last row, no row selected (after a click beside the rows).
        View()->setCurrentItem(View()->topLevelItem(rows - 1), 0, QItemSelectionModel::NoUpdate);
        View()->clearSelection();
        Key(QEvent::KeyPress, Qt::Key_Down);
        EXPECT_EQ(View()->GetNextSelectedItem(), rows - 1) << rows << " rows";
        delete frame.data();
    }
}

// Getting the keyboard gives no row the focus, so the first Down selects the first
// row rather than the second.
TEST_F(ViewTest, TheFirstArrowKeyAfterTheListGetsTheKeyboardSelectsTheFirstRow) {
    for (int key : {Qt::Key_Down, Qt::Key_Up}) {
        Start();
        for (int i = 0; i < 3; ++i) AddEntry("/s" + std::to_string(i), "/d");
        frame->activateWindow();
        View()->clearFocus();
        View()->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([this]() { return View()->hasFocus(); }));
        EXPECT_EQ(View()->GetNextSelectedItem(), -1);
        Key(QEvent::KeyPress, key);
        EXPECT_EQ(View()->GetNextSelectedItem(), 0) << key;
        delete frame.data();
    }
}

TEST_F(ViewTest, RightButtonSelectsTheRowUnderItThenShowsMenu133) {
    Start();
    for (int i = 0; i < 3; ++i) AddEntry("/s" + std::to_string(i), "/d");
    Record();
    View()->SetItemSelectedFocused(0);

    fw::ModalSeam::PushResult(ID_ENTRY_COPY);
    fw::ModalSeam::PushResult(IDCANCEL);  // the copy's first dialog
    QTest::mousePress(View()->viewport(), Qt::RightButton, Qt::NoModifier, RowPoint(2));
    EXPECT_EQ(View()->GetNextSelectedItem(), 2);
    EXPECT_EQ(View()->GetNextSelectedItem(2), -1);  // the only one
    EXPECT_EQ(View()->currentItem(), View()->topLevelItem(2));
    ASSERT_EQ(fw::ModalSeam::Requests().size(), 2u);
    EXPECT_EQ(fw::ModalSeam::Requests()[1].kind, fw::ModalKind::Dialog);
    const fw::ModalRequest& menu = fw::ModalSeam::Requests()[0];
    EXPECT_EQ(menu.kind, fw::ModalKind::PopupMenu);
    EXPECT_EQ(menu.caption, "Menu");
    EXPECT_EQ(menu.owner, View());
    EXPECT_EQ(started, std::vector<int>{ID_ENTRY_COPY});

    // Empty space: the menu still comes, the selection stays; no choice runs nothing.
    started.clear();
    QTest::mousePress(View()->viewport(), Qt::RightButton, Qt::NoModifier,
                      QPoint(10, View()->viewport()->height() - 5));
    EXPECT_EQ(View()->GetNextSelectedItem(), 2);
    EXPECT_EQ(fw::ModalSeam::Requests().size(), 3u);
    EXPECT_TRUE(started.empty());
}

TEST_F(ViewTest, DoubleClickOnARowEditsIt) {
    Start();
    AddEntry("/a", "/b");
    Record();
    DoubleClick(QPoint(10, View()->viewport()->height() - 5));
    EXPECT_TRUE(started.empty());
    DoubleClick(RowPoint(0));
    EXPECT_EQ(started, std::vector<int>{ID_ENTRY_EDIT});
    EXPECT_EQ(View()->GetNextSelectedItem(), 0);
}

TEST_F(ViewTest, RowsAreReadFromAWorkerThreadThroughTheUserInterfaceThread) {
    Start();
    AddEntry("/one", "/1", 1);
    AddEntry("/two", "/2", 0);
    std::atomic<bool> done{false};
    int count = 0, tick0 = -1, tick1 = -1;
    std::string text;
    std::thread worker([&]() {
        count = View()->GetItemCount();
        text = View()->GetItemText(1, 0) + View()->GetItemText(1, 1);
        tick0 = View()->GetCheck(0);
        tick1 = View()->GetCheck(1);
        done = true;
    });
    QEventLoop loop;
    while (!done) loop.processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    EXPECT_EQ(count, 2);
    EXPECT_EQ(text, "/two/2");
    EXPECT_EQ(tick0, 1);
    EXPECT_EQ(tick1, 0);
}

TEST_F(ViewTest, AcceptsDroppedFilesButNoOtherData) {
    Start();
    EXPECT_TRUE(View()->viewport()->acceptDrops());
    QMimeData folder;
    folder.setUrls({QUrl::fromLocalFile(QString::fromStdString(Path("")))});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &folder, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(View()->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());

    QMimeData text;
    text.setText(QStringLiteral("/not/a/drop/of/files"));
    QDragEnterEvent refused(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(View()->viewport(), &refused);
    EXPECT_FALSE(refused.isAccepted());
}

TEST_F(ViewTest, DeleteAllRowsEmptiesTheList) {
    Start();
    AddEntry("/a", "/b");
    View()->DeleteAllItems();
    EXPECT_EQ(View()->GetItemCount(), 0);
    EXPECT_EQ(View()->GetItemText(0, 0), "");
    EXPECT_EQ(View()->GetCheck(0), 0);
}

}  // namespace
