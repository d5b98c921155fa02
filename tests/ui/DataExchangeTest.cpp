// Data exchange: taking and showing in field order, the refusals of numbers, ranges
// and character limits, and the typing limit an edit gets when it is shown.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QTest>

#include "res/Resources.h"
#include "ui/framework/CDialog.h"
#include "ui/framework/CPropertySheet.h"
#include "ui/framework/DataExchange.h"
#include "ui/framework/MessageBox.h"
#include "ui/framework/ModalSeam.h"
#include "ui/framework/Text.h"

using namespace fw;

namespace {

// Checks the framework's data exchange on one dialog that mixes tick boxes, bounded and unbounded
// numbers, and limited and unlimited texts. A test puts values into the members, shows them with
// UpdateData(false), changes the controls, and takes them back with UpdateData(true), which
// returns false on a refusal. The fixture brackets each test with a modal script, and the messages
// of refusals are read from the requests recorded there. That record grows until ClearRequests, so
// a check that counts messages depends on where it was last emptied.
enum { kTick = 2001, kDepth = 2002, kExt = 2003, kSize = 2004, kTray = 2005, kFrom = 2006 };

// The size edit and the tray box are hidden and disabled so that the tests can show that the
// exchange does not pass over such controls. The last test uses the same template for property
// pages and changes only its style.
res::DialogTemplate FieldsTemplate() {
    res::DialogTemplate t;
    t.id = 9100;
    t.w = 210;
    t.h = 154;
    t.fontFace = "ＭＳ Ｐゴシック";
    t.style = res::DS_CAPTION;
    t.controls = {
        {kTick, res::ControlKind::CheckBox, "tick", 5, 5, 80, 8, 0},
        {kDepth, res::ControlKind::Edit, "", 5, 20, 80, 12, res::CF_NUMBER},
        {kExt, res::ControlKind::Edit, "", 5, 35, 80, 12, 0},
        {kSize, res::ControlKind::Edit, "", 5, 50, 80, 12, res::CF_NUMBER | res::CF_HIDDEN | res::CF_DISABLED},
        {kTray, res::ControlKind::CheckBox, "tray", 5, 65, 80, 8, res::CF_HIDDEN | res::CF_DISABLED},
        {kFrom, res::ControlKind::Edit, "", 5, 80, 80, 12, 0},
    };
    return t;
}

// The fields in their declared order, as a page of the program lists them.
class Fields : public CDialog {
public:
    // The controls are created here, so a test can exchange data and set texts without ever
    // showing the dialog.
    Fields() : CDialog(FieldsTemplate(), nullptr) { CreateFromTemplate(); }
    int tick = 0;
    std::uint32_t depth = 0;
    std::string ext;
    // Starts at the lowest value its range allows. With 0 here, a test that changes only another
    // field would be refused at the size instead.
    std::uint32_t size = 1000;
    int tray = 0;
    std::string from;

    QLineEdit* Edit(int id) const { return Item<QLineEdit>(id); }
    QCheckBox* Box(int id) const { return Item<QCheckBox>(id); }

protected:
    // One function serves both directions; dx knows which one is running. The order of the calls
    // is the order of taking, and a refused field leaves those listed after it unwritten, so
    // moving a line changes what survives a refusal.
    void DoDataExchange(CDataExchange& dx) override {
        dx.Check(kTick, tick);
        // Without bounds the whole unsigned 32-bit range is allowed, 0 to 4294967295.
        dx.Number(kDepth, depth);
        dx.Text(kExt, ext, 32);
        dx.Number(kSize, size, 1000, 1000000);
        dx.Check(kTray, tray);
        dx.Text(kFrom, from);
    }
};

class DataExchangeTest : public ::testing::Test {
protected:
    void SetUp() override { ModalSeam::BeginScript(); }
    void TearDown() override { ModalSeam::EndScript(); }

    // The one message of a refusal, shown by the dialog as a warning.
    void ExpectRefused(Fields& dialog, int id, const std::string& message) {
        const auto& asked = ModalSeam::Requests();
        // ASSERT leaves this helper when the count is wrong, which keeps asked[0] from being read
        // out of an empty list.
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].kind, ModalKind::MessageBox);
        EXPECT_EQ(asked[0].text, message);
        EXPECT_EQ(asked[0].caption, "Brennick");
        EXPECT_EQ(asked[0].style, MB_OK | MB_ICONEXCLAMATION);
        EXPECT_EQ(asked[0].owner, &dialog);
        QLineEdit* edit = dialog.Edit(id);
        // A disabled edit cannot take the focus, so for the size edit only the message and the
        // selection are checked.
        if (edit->isEnabled()) {
            EXPECT_EQ(dialog.focusWidget(), edit);
        }
        // The refused text is selected whole, so the next key typed replaces it. For an empty edit
        // both sides are empty.
        EXPECT_EQ(edit->selectedText(), edit->text());
    }
};

std::string Repeat(const char* piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

}  // namespace

TEST_F(DataExchangeTest, NumbersAreWholeUnsignedAndWithinTheirRange) {
    // Built by the program's own function, so the table checks which message comes, not its
    // wording; the literal at the end of the test pins the wording once.
    const std::string anyNumber = OutOfRangeMessage(0, 4294967295u);
    const std::string logSize = OutOfRangeMessage(1000, 1000000);
    // An empty message marks a value that is accepted. The form is judged before the size: twenty
    // nines followed by an x are not a number, while the same digits alone are out of range.
    // Blanks around the digits are dropped, but blanks between them are refused.
    struct Case {
        int id;
        const char* text;
        std::uint32_t taken;  // when message is empty
        std::string message;
    } cases[] = {
        {kDepth, "0", 0, ""},
        {kDepth, "4294967295", 4294967295u, ""},
        {kDepth, " 12\t", 12, ""},
        {kDepth, "007", 7, ""},
        {kDepth, "", 0, NotANumberMessage()},
        {kDepth, "  ", 0, NotANumberMessage()},
        {kDepth, "-1", 0, NotANumberMessage()},
        {kDepth, "+1", 0, NotANumberMessage()},
        {kDepth, "1a", 0, NotANumberMessage()},
        {kDepth, "1 2", 0, NotANumberMessage()},
        {kDepth, "１２", 0, NotANumberMessage()},  // full-width digits are no number here
        {kDepth, "4294967296", 0, anyNumber},      // does not fit: refused, not wrapped
        {kDepth, "99999999999999999999", 0, anyNumber},
        {kDepth, "99999999999999999999x", 0, NotANumberMessage()},
        {kSize, "1000", 1000, ""},
        {kSize, "1000000", 1000000, ""},
        {kSize, "999", 0, logSize},
        {kSize, "1000001", 0, logSize},
        {kSize, "", 0, NotANumberMessage()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " \"" + c.text + "\"");
        Fields dialog;
        // 4242 also lies within the size's range, so the field that a case does not touch passes.
        dialog.depth = dialog.size = 4242;  // what a refusal must leave alone
        ASSERT_TRUE(dialog.UpdateData(false));
        // A text set by the program is not held to digits as typing is, so "-1" or "1a" reaches
        // the taking and has to be refused there.
        dialog.Edit(c.id)->setText(QString::fromUtf8(c.text));
        ModalSeam::ClearRequests();
        const bool taken = dialog.UpdateData(true);
        std::uint32_t& field = c.id == kDepth ? dialog.depth : dialog.size;
        if (c.message.empty()) {
            EXPECT_TRUE(taken);
            EXPECT_EQ(field, c.taken);
            EXPECT_TRUE(ModalSeam::Requests().empty());
        } else {
            EXPECT_FALSE(taken);
            EXPECT_EQ(field, 4242u);
            ExpectRefused(dialog, c.id, c.message);
        }
    }
    EXPECT_EQ(anyNumber, "0 から 4294967295 までの整数を入力してください。");
}

TEST_F(DataExchangeTest, TextLimitsCountCharactersNotBytes) {
    struct Case {
        std::string text;
        bool taken;
    } cases[] = {
        {"", true},
        {Repeat("あ", 32), true},  // 96 bytes, 32 characters
        {Repeat("あ", 33), false},
        {Repeat("a", 31) + "😀", true},  // a character outside the basic plane counts once
        {Repeat("a", 32) + "😀", false},
        {Repeat("ｱ", 32), true},
    };
    // The case of 31 letters and an emoji is 35 bytes in UTF-8 and 33 units in a QString, but 32
    // characters. Counting either bytes or QString units would refuse it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Fields dialog;
        dialog.ext = "before";
        dialog.from = "kept";
        ASSERT_TRUE(dialog.UpdateData(false));
        // The edit already has its typing limit from being shown, yet a text set by the program
        // goes in whole. So 33 characters do arrive, and the taking must refuse them.
        dialog.Edit(kExt)->setText(ToQ(c.text));
        ModalSeam::ClearRequests();
        EXPECT_EQ(dialog.UpdateData(true), c.taken);
        if (c.taken) {
            EXPECT_EQ(dialog.ext, c.text);
        } else {
            EXPECT_EQ(dialog.ext, "before");
            ExpectRefused(dialog, kExt, TooLongMessage(32));
        }
    }

    // A text without a limit takes any length.
    Fields dialog;
    ASSERT_TRUE(dialog.UpdateData(false));
    // 9000 characters, still below the 32767 that a QLineEdit holds by default.
    dialog.Edit(kFrom)->setText(ToQ(Repeat("/長い", 3000)));
    EXPECT_TRUE(dialog.UpdateData(true));
    EXPECT_EQ(dialog.from, Repeat("/長い", 3000));
    EXPECT_EQ(TooLongMessage(256), "256 文字以内で入力してください。");
}

TEST_F(DataExchangeTest, TakingGoesInFieldOrderAndStopsAtTheRefusedField) {
    Fields dialog;
    dialog.depth = 3;
    dialog.ext = "txt";
    dialog.size = 5000;
    dialog.tray = 1;
    dialog.from = "/src";
    ASSERT_TRUE(dialog.UpdateData(false));
    // Hidden and disabled controls show their fields like the others.
    EXPECT_EQ(dialog.Edit(kSize)->text(), QStringLiteral("5000"));
    EXPECT_TRUE(dialog.Box(kTray)->isChecked());
    EXPECT_FALSE(dialog.Box(kTick)->isChecked());

    // Each control but the size edit gets a new value, and only the empty depth is invalid, so the
    // members show exactly how far the taking went.
    dialog.Box(kTick)->setChecked(true);
    dialog.Edit(kDepth)->setText(QString());
    dialog.Edit(kExt)->setText(QStringLiteral("bak"));
    dialog.Box(kTray)->setChecked(false);
    dialog.Edit(kFrom)->setText(QStringLiteral("/other"));
    EXPECT_FALSE(dialog.UpdateData(true));
    EXPECT_EQ(dialog.tick, 1);  // before the refusal: taken
    EXPECT_EQ(dialog.depth, 3u);
    EXPECT_EQ(dialog.ext, "txt");  // after it: untouched
    EXPECT_EQ(dialog.tray, 1);
    EXPECT_EQ(dialog.from, "/src");
    EXPECT_EQ(ModalSeam::Requests().size(), 1u);  // one message, for the first refusal only

    // The refusal left the controls as they were, so "bak", the cleared tray box and "/other" are
    // still there and are taken this time without being set again.
    dialog.Edit(kDepth)->setText(QStringLiteral("0"));
    dialog.Edit(kSize)->setText(QStringLiteral("2000"));
    EXPECT_TRUE(dialog.UpdateData(true));
    EXPECT_EQ(dialog.depth, 0u);
    EXPECT_EQ(dialog.ext, "bak");
    EXPECT_EQ(dialog.size, 2000u);  // hidden and disabled: taken all the same
    EXPECT_EQ(dialog.tray, 0);
    EXPECT_EQ(dialog.from, "/other");

    // Only exactly 1 shows ticked.
    dialog.tick = 2;
    // Both values are nonzero, so a plain truth test in the exchange would tick both boxes.
    dialog.tray = -1;
    ASSERT_TRUE(dialog.UpdateData(false));
    EXPECT_FALSE(dialog.Box(kTick)->isChecked());
    EXPECT_FALSE(dialog.Box(kTray)->isChecked());
}

TEST_F(DataExchangeTest, ShowingSetsATypingLimitThatKeepsALongerTextWhole) {
    Fields dialog;
    dialog.show();
    ASSERT_TRUE(dialog.UpdateData(false));
    QLineEdit* ext = dialog.Edit(kExt);
    // Of the 40 keys the first 32 are kept and the last eight dropped.
    QTest::keyClicks(ext, QString(40, QLatin1Char('x')));
    EXPECT_EQ(ext->text(), QString(32, QLatin1Char('x')));

    // A longer text put there by the program is shown whole and can only shrink.
    dialog.ext = Repeat("あ", 40);
    ASSERT_TRUE(dialog.UpdateData(false));
    EXPECT_EQ(ext->text(), ToQ(Repeat("あ", 40)));
    QTest::keyClick(ext, Qt::Key_End);
    QTest::keyClicks(ext, QStringLiteral("y"));
    EXPECT_EQ(CharCount(ext->text()), 40);
    QTest::keyClick(ext, Qt::Key_Backspace);
    // At 39 characters an edit whose limit had merely been raised to 40 would accept the y. The
    // text is still over 32, so it must not grow.
    QTest::keyClicks(ext, QStringLiteral("y"));
    EXPECT_EQ(ext->text(), ToQ(Repeat("あ", 39)));
    EXPECT_FALSE(dialog.UpdateData(true));  // and taking it is refused

    // A number edit takes digits only.
    QLineEdit* depth = dialog.Edit(kDepth);
    depth->clear();
    QTest::keyClicks(depth, QStringLiteral("1a-2 3"));
    EXPECT_EQ(depth->text(), QStringLiteral("123"));
}

TEST_F(DataExchangeTest, RefusedValuesKeepADialogOpenAndAPageShown) {
    Fields dialog;
    dialog.depth = 1;
    // The function runs while the dialog is open, and what it returns is the button pressed. As
    // the refused OK does not close the dialog, DoModal ends with IDCANCEL.
    ModalSeam::Push(ModalAnswer{0, {}, [&dialog](QWidget*) {
                                    dialog.Edit(kDepth)->setText(QStringLiteral("x"));
                                    return IDOK;  // OK refused: the script then gives up
                                }});
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.depth, 1u);

    // A page's own leave step is the taking of its fields.
    res::DialogTemplate pageTemplate = FieldsTemplate();
    pageTemplate.style = res::DS_PROPERTY_PAGE;
    // Only the depth is exchanged, so the template's other edits stay out of the leave step.
    struct Page : CPropertyPage {
        explicit Page(const res::DialogTemplate& t) : CPropertyPage(t) {}
        std::uint32_t depth = 0;
        void DoDataExchange(CDataExchange& dx) override { dx.Number(kDepth, depth); }
    } first(pageTemplate), second(pageTemplate);
    first.depth = 7;
    CPropertySheet sheet("sheet", nullptr);
    sheet.AddPage(&first);
    sheet.AddPage(&second);
    ModalSeam::Push(ModalAnswer{0, {}, [&](QWidget*) {
                                    auto* edit = first.Item<QLineEdit>(kDepth);
                                    EXPECT_EQ(edit->text(), QStringLiteral("7"));
                                    edit->setText(QString());
                                    // Changing the page takes the fields of the page being left.
                                    // The empty depth is refused, so the call returns false and
                                    // the first page stays active.
                                    EXPECT_FALSE(sheet.SetActivePage(1));
                                    EXPECT_EQ(sheet.GetActiveIndex(), 0);
                                    edit->setText(QStringLiteral("9"));
                                    EXPECT_TRUE(sheet.SetActivePage(1));
                                    return IDOK;
                                }});
    EXPECT_EQ(sheet.DoModal(), IDOK);
    EXPECT_EQ(first.depth, 9u);
    EXPECT_EQ(ModalSeam::Requests().size(), 4u);  // dialog, its refusal, sheet, page refusal
}
