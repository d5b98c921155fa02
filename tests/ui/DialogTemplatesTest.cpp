// The dialog templates of the program build into real dialogs: every control is
// there under its id, of its kind and state, inside the dialog, its text not cut off.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <QValidator>
#include <vector>

#include "res/Resources.h"
#include "ui/framework/CDialog.h"
#include "ui/framework/Text.h"

using namespace fw;

namespace {

// Button and DefButton are one widget class, told apart by isDefault() in IsKind. A template whose
// default moves to another button therefore fails on both rows.
enum class Kind { Edit, Check, Button, DefButton, ListView, Label, Progress };
// Bits, so that one control can have both: Hidden | Disabled is 3, as for 1006. A state of 0 is
// tested as well: such a control must be neither hidden nor disabled.
enum : unsigned { Hidden = 1, Disabled = 2 };

struct Control {
    int id;
    Kind kind;
    unsigned state = 0;
};

// One template as it must turn out. w and h are dialog units, not pixels; the test converts them
// with the units of the dialog it has built before it compares sizes.
struct DialogCase {
    int id;
    const char* caption;
    int w, h;
    std::vector<Control> controls;
};

// The control lists must be complete, not samples: the test compares the number of controls that
// have an id of their own with the length of the list. A control added to a template needs a row
// here as well. Controls under IDC_STATIC are not listed.
const DialogCase kDialogs[] = {
    {IDD_OPT_LOG, "ログ設定", 210, 154,
     {{1003, Kind::Check}, {1005, Kind::Edit, Hidden}, {1004, Kind::Edit}, {1041, Kind::Button}}},
    {IDD_DIRINPUT, "", 219, 45,
     {{1000, Kind::Edit}, {IDOK, Kind::DefButton}, {IDCANCEL, Kind::Button}, {1039, Kind::Button}}},
    {IDD_OPT_BASE, "基本設定", 210, 154,
     {{1006, Kind::Check, Hidden | Disabled}, {1036, Kind::Check}, {1037, Kind::Edit}, {1039, Kind::Button}}},
    {IDD_DIRPROP_FILE, "ﾌｧｲﾙ設定", 210, 154,
     {{1028, Kind::ListView}, {1029, Kind::Edit}, {1030, Kind::DefButton}, {1031, Kind::Button}}},
    {IDD_DIRPROP_PRESS, "圧縮設定", 210, 154, {{1008, Kind::Check}, {1009, Kind::Edit}, {1010, Kind::Check}}},
    {IDD_DIRPROP_BASE, "基本設定", 210, 154,
     {{1044, Kind::Edit},
      {1045, Kind::Button},
      {1042, Kind::Edit},
      {1043, Kind::Button},
      {1027, Kind::Check},
      {1024, Kind::Check},
      {1025, Kind::Edit},
      {1026, Kind::Check}}},
    // Enlarged from 83 x 25: the progress of the entry in hand is below the button.
    {IDD_ABORT, "Brennick", 250, 78,
     {{IDCANCEL, Kind::DefButton},
      {IDC_ABORT_ENTRY, Kind::Label},
      {IDC_ABORT_BAR, Kind::Progress},
      {IDC_ABORT_FILES, Kind::Label},
      {IDC_ABORT_BYTES, Kind::Label},
      {IDC_ABORT_RATE, Kind::Label},
      {IDC_ABORT_LEFT, Kind::Label}}},
    {IDD_PACKING, "圧縮中...", 250, 66,
     {{IDC_PACKING_ENTRY, Kind::Label},
      {IDC_PACKING_BAR, Kind::Progress},
      {IDC_PACKING_FILES, Kind::Label},
      {IDC_PACKING_BYTES, Kind::Label},
      {IDC_PACKING_TIME, Kind::Label}}},
    {IDD_LOGVIEW, "ﾊﾞｯｸｱｯﾌﾟﾛｸﾞ", 540, 300,
     {{IDC_LOG_FINDLABEL, Kind::Label},
      {IDC_LOG_FIND, Kind::Edit},
      {IDC_LOG_FINDNEXT, Kind::DefButton},
      {IDC_LOG_FAILURES, Kind::Check},
      {IDC_LOG_RELOAD, Kind::Button},
      {IDC_LOG_STATE, Kind::Label},
      {IDCANCEL, Kind::Button}}},
};

// qobject_cast gives null for a widget of another class, so a control of the wrong class yields
// false instead of a crash.
bool IsKind(QWidget* w, Kind kind) {
    switch (kind) {
    case Kind::Edit: return qobject_cast<QLineEdit*>(w) != nullptr;
    case Kind::Check: return qobject_cast<QCheckBox*>(w) != nullptr;
    // The first cast guards the second: isDefault() is called once the widget is known to be a
    // push button.
    case Kind::Button: return qobject_cast<QPushButton*>(w) && !qobject_cast<QPushButton*>(w)->isDefault();
    case Kind::DefButton: return qobject_cast<QPushButton*>(w) && qobject_cast<QPushButton*>(w)->isDefault();
    case Kind::ListView: return qobject_cast<QTreeWidget*>(w) != nullptr;
    case Kind::Label: return qobject_cast<QLabel*>(w) != nullptr;
    case Kind::Progress: return qobject_cast<QProgressBar*>(w) != nullptr;
    }
    return false;
}

// The width the control's text needs on one line; 0 when it has none to show.
int NeededWidth(QWidget* w) {
    if (auto* label = qobject_cast<QLabel*>(w))
        return label->text().isEmpty() ? 0 : label->fontMetrics().horizontalAdvance(label->text());
    // The hint of a check box counts the box and its gap as well as the text; the text alone would
    // come out too narrow.
    if (qobject_cast<QCheckBox*>(w)) return w->sizeHint().width();
    if (auto* button = qobject_cast<QPushButton*>(w)) {
        QString text = button->text();
        // A '&' marks the access key and is not drawn, so measuring it would ask for more width
        // than the button needs.
        text.remove(QLatin1Char('&'));
        return button->fontMetrics().horizontalAdvance(text);
    }
    // Edits, lists and progress bars end here, and 0 passes the width test whatever their size.
    return 0;
}

}  // namespace

TEST(DialogTemplates, EveryTemplateBuildsWithEachControlUnderItsId) {
    for (const DialogCase& d : kDialogs) {
        SCOPED_TRACE(d.id);
        CDialog dialog(d.id, nullptr);
        // A failed ASSERT leaves the whole test, so the templates after this one are not tried;
        // the EXPECT lines below let the loop go on.
        ASSERT_TRUE(dialog.CreateFromTemplate());
        EXPECT_EQ(dialog.windowTitle(), ToQ(d.caption));
        EXPECT_EQ(dialog.size(), MapDialogRect(dialog.Units(), 0, 0, d.w, d.h).size());

        size_t withId = 0;
        const QRect client = dialog.rect();
        // Direct children alone: a list view has inner widgets of its own, such as its viewport,
        // and these are not controls of the template.
        for (QWidget* w : dialog.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            const int id = w->property("controlId").toInt();
            SCOPED_TRACE(id);
            // Controls under IDC_STATIC share that id and cannot be looked up one by one. They are
            // left out of the count but still tested for place and text.
            if (id != IDC_STATIC) ++withId;
            EXPECT_TRUE(client.contains(w->geometry())) << "outside the dialog";
            EXPECT_LE(NeededWidth(w), w->width()) << "text cut off";
        }
        // This finds a control too many; the loop below names one that is missing.
        EXPECT_EQ(withId, d.controls.size()) << "a control the dialog should not have";
        for (const Control& c : d.controls) {
            SCOPED_TRACE(c.id);
            QWidget* w = dialog.GetDlgItem(c.id);
            ASSERT_NE(w, nullptr);
            EXPECT_TRUE(IsKind(w, c.kind));
            // The dialog is not shown here, so isVisible() would be false for every control.
            // isHidden() tells whether the control itself was hidden.
            EXPECT_EQ(w->isHidden(), (c.state & Hidden) != 0);
            EXPECT_EQ(w->isEnabled(), (c.state & Disabled) == 0);
        }
    }
}

TEST(DialogTemplates, ControlsBehaveAsTheirFlagsSay) {
    // The depth and the log size take digits only.
    for (auto [dialogId, editId] : {std::pair{IDD_DIRPROP_BASE, 1025}, std::pair{IDD_OPT_LOG, 1005}}) {
        CDialog dialog(dialogId, nullptr);
        ASSERT_TRUE(dialog.CreateFromTemplate());
        auto* edit = dialog.Item<QLineEdit>(editId);
        ASSERT_NE(edit, nullptr);
        ASSERT_NE(edit->validator(), nullptr);
        QString digits = QStringLiteral("1000"), letters = QStringLiteral("1a"), sign = QStringLiteral("-1");
        // validate() takes the text and the position by non-const reference, which is why the
        // samples are named variables.
        int pos = 0;
        EXPECT_EQ(edit->validator()->validate(digits, pos), QValidator::Acceptable);
        // Invalid, not Intermediate: the edit refuses a key that leads to Invalid text but would
        // let Intermediate text be typed.
        EXPECT_EQ(edit->validator()->validate(letters, pos), QValidator::Invalid);
        EXPECT_EQ(edit->validator()->validate(sign, pos), QValidator::Invalid);
        // Another edit of the same dialog takes any text, so the digit rule belongs to the single
        // control and not to the dialog.
        EXPECT_EQ(dialog.Item<QLineEdit>(dialogId == IDD_DIRPROP_BASE ? 1042 : 1004)->validator(), nullptr);
    }

    // The extension list: one sorted column, no header, one row at a time.
    CDialog files(IDD_DIRPROP_FILE, nullptr);
    ASSERT_TRUE(files.CreateFromTemplate());
    auto* list = files.Item<QTreeWidget>(1028);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->isHeaderHidden());
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
    // The names go in unsorted, and finding "bak" first and "zip" last shows that the list sorts
    // them itself. Each item is owned by the list given to its constructor, which deletes it.
    for (const char* text : {"zip", "bak", "tmp"}) new QTreeWidgetItem(list, QStringList{QString::fromUtf8(text)});
    EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("bak"));
    EXPECT_EQ(list->topLevelItem(2)->text(0), QStringLiteral("zip"));
    // Getting the keyboard stands on no row: the first Down selects the first one.
    files.show();
    // A window gets the keyboard once it is on the screen and active, and both take a turn of the
    // event loop. Hence the two waits.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&files));
    files.activateWindow();
    list->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([list]() { return list->hasFocus(); }));
    // If the focus had already made "bak" the current row, Down would go on to "tmp" and the test
    // below would fail.
    QTest::keyClick(list, Qt::Key_Down);
    // front() needs an item, so an empty selection must stop the test here.
    ASSERT_EQ(list->selectedItems().size(), 1);
    EXPECT_EQ(list->selectedItems().front()->text(0), QStringLiteral("bak"));

    // Folders may be dropped on the directory dialog and on the log path.
    CDialog input(IDD_DIRINPUT, nullptr), log(IDD_OPT_LOG, nullptr);
    ASSERT_TRUE(input.CreateFromTemplate());
    ASSERT_TRUE(log.CreateFromTemplate());
    EXPECT_TRUE(input.acceptDrops());
    // Here the edit itself takes the drop, whereas for the directory dialog it is the window that
    // does.
    EXPECT_TRUE(log.GetDlgItem(1004)->acceptDrops());

    // Neither the directory dialog nor the stop dialog has a close box.
    CDialog stop(IDD_ABORT, nullptr);
    ASSERT_TRUE(stop.CreateFromTemplate());
    for (CDialog* d : {&input, &stop}) {
        // The title hint must remain while the close hint is absent: the dialogs keep a title bar
        // and lose just the box.
        EXPECT_TRUE(d->windowFlags() & Qt::WindowTitleHint);
        EXPECT_FALSE(d->windowFlags() & Qt::WindowCloseButtonHint);
    }
    EXPECT_EQ(stop.Item<QPushButton>(IDCANCEL)->text(), QStringLiteral("バックアップを中断"));
}
