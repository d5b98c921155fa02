/*
 * Moves values between a dialog's variables and its controls, showing or saving as save_ says. The
 * first failure sets failed_, after which Control returns nullptr and the remaining fields are
 * skipped. A value is assigned only once its checks pass, so a refused field keeps its old value
 * while fields saved before it keep their new ones. Typing rules live in a validator attached to
 * the edit, and saving checks the content again.
 */
#include "ui/framework/DataExchange.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QValidator>
#include <QVariant>
#include <QtGlobal>

#include "ui/framework/CDialog.h"
#include "ui/framework/MessageBox.h"
#include "ui/framework/Text.h"

namespace fw {

namespace {

// Digits only and a typing limit in one validator, as an edit holds only one. The
// limit blocks a change that makes the text longer than both the limit and the text
// before it, so a longer text the program put there can still be shortened.
class EditRules : public QValidator {
public:
    // The edit is the parent, so the rules die with it and RulesOf can find them. present_ follows
    // textChanged, so during validate it still holds the length before the change.
    explicit EditRules(QLineEdit* edit) : QValidator(edit), present_(CharCount(edit->text())) {
        connect(edit, &QLineEdit::textChanged, this, [this](const QString& text) { present_ = CharCount(text); });
    }

    bool digitsOnly = false;
    int maxChars = 0;

    // The program is about to set text: it is the text "before" the next change.
    void Expect(const QString& text) { present_ = CharCount(text); }

    State validate(QString& input, int&) const override {
        if (digitsOnly)
            for (QChar c : input)
                if (c < QLatin1Char('0') || c > QLatin1Char('9')) return Invalid;
        // With a limit of 5 and a text of 8 put there by the program, deleting down to 7 passes
        // because 7 is not above 8, while a ninth character is refused.
        if (maxChars > 0) {
            const int n = CharCount(input);
            if (n > maxChars && n > present_) return Invalid;
        }
        return Acceptable;
    }

private:
    int present_;
};

EditRules* RulesOf(QLineEdit* edit, bool make) {
    auto* rules = edit->findChild<EditRules*>(QString(), Qt::FindDirectChildrenOnly);
    if (!rules && make) {
        rules = new EditRules(edit);
        edit->setValidator(rules);
    }
    return rules;
}

void ShowText(QWidget* control, const QString& text) {
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        // Must come before setText: for an 8-character value and a limit of 5, validate then
        // compares 8 with 8 and accepts; against an old count of 0 it would answer Invalid.
        if (EditRules* rules = RulesOf(edit, false)) rules->Expect(text);
        edit->setText(text);
    } else {
        control->setProperty("text", text);
    }
}

QString TextOf(QWidget* control) {
    if (auto* edit = qobject_cast<QLineEdit*>(control)) return edit->text();
    return control->property("text").toString();
}

enum class Parsed { Number, NotANumber, TooLarge };

// Blanks, digits, blanks; nothing else. The value is exact or reported too large.
Parsed ParseUnsigned(const QString& text, std::uint32_t& value) {
    int begin = 0, end = text.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (begin < end && blank(text[begin])) ++begin;
    while (end > begin && blank(text[end - 1])) --end;
    // An empty or blank text is no number rather than zero.
    if (begin == end) return Parsed::NotANumber;
    std::uint64_t n = 0;
    bool tooLarge = false;
    for (int i = begin; i < end; ++i) {
        const QChar c = text[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return Parsed::NotANumber;
        // n is at most 4294967295 before each step, so n * 10 + 9 fits easily in 64 bits.
        // 4294967295 is still accepted; 4294967296 is too large.
        n = n * 10 + static_cast<std::uint64_t>(c.unicode() - '0');
        if (n > UINT32_MAX) {
            tooLarge = true;
            n = UINT32_MAX;  // keep reading: a later non-digit still makes it no number
        }
    }
    if (tooLarge) return Parsed::TooLarge;
    value = static_cast<std::uint32_t>(n);
    return Parsed::Number;
}

}  // namespace

std::string NotANumberMessage() { return "整数を入力してください。"; }

std::string OutOfRangeMessage(std::uint32_t min, std::uint32_t max) {
    return std::to_string(min) + " から " + std::to_string(max) + " までの整数を入力してください。";
}

std::string TooLongMessage(int maxChars) { return std::to_string(maxChars) + " 文字以内で入力してください。"; }

int CharCount(const QString& text) {
    int n = 0;
    // A character outside the basic plane takes two QChars, a high and a low surrogate; skipping
    // the low one counts the pair once.
    for (QChar c : text)
        if (!c.isLowSurrogate()) ++n;
    return n;
}

void SetDigitsOnly(QLineEdit* edit) { RulesOf(edit, true)->digitsOnly = true; }

void SetTextLimit(QLineEdit* edit, int maxChars) { RulesOf(edit, true)->maxChars = maxChars; }

CDataExchange::CDataExchange(CDialog* dialog, bool saveAndValidate) : dialog_(dialog), save_(saveAndValidate) {}

QWidget* CDataExchange::Control(int id) {
    if (failed_) return nullptr;
    QWidget* control = dialog_->GetDlgItem(id);
    if (!control) {
        // A field bound to a control its template does not have: a fault of the dialog.
        qWarning("data exchange: dialog %d has no control %d", dialog_->TemplateId(), id);
        failed_ = true;
    }
    return control;
}

// The focus is set after the message box has closed, and selecting the text lets the next key
// replace the refused value.
void CDataExchange::Refuse(QWidget* control, const std::string& message) {
    failed_ = true;
    MessageBox(dialog_, message, MB_OK | MB_ICONEXCLAMATION);
    control->setFocus(Qt::OtherFocusReason);
    if (auto* edit = qobject_cast<QLineEdit*>(control)) edit->selectAll();
}

void CDataExchange::Text(int id, std::string& value, int maxChars) {
    QWidget* control = Control(id);
    if (!control) return;
    auto* edit = qobject_cast<QLineEdit*>(control);
    if (!save_) {
        // A maxChars of 0 or less means no limit.
        if (edit && maxChars > 0) SetTextLimit(edit, maxChars);
        ShowText(control, ToQ(value));
        return;
    }
    const QString text = TextOf(control);
    // The validator lets an overlong text set by the program stand, and controls other than a
    // QLineEdit have no validator here, so the length is checked on saving too.
    if (maxChars > 0 && CharCount(text) > maxChars) return Refuse(control, TooLongMessage(maxChars));
    value = FromQ(text);
}

void CDataExchange::Check(int id, int& value) {
    QWidget* control = Control(id);
    if (!control) return;
    auto* button = qobject_cast<QAbstractButton*>(control);
    if (!button) {
        qWarning("data exchange: control %d of dialog %d is no check box", id, dialog_->TemplateId());
        failed_ = true;
        return;
    }
    // Only 1 shows as checked: a value of 2 shows unchecked, and saving then stores 0.
    if (save_)
        value = button->isChecked() ? 1 : 0;
    else
        button->setChecked(value == 1);
}

void CDataExchange::Number(int id, std::uint32_t& value, std::uint32_t min, std::uint32_t max) {
    QWidget* control = Control(id);
    if (!control) return;
    // The range is not applied when showing, so a stored value outside it appears as it is and is
    // refused on saving.
    if (!save_) return ShowText(control, QString::number(value));
    std::uint32_t taken = 0;
    switch (ParseUnsigned(TextOf(control), taken)) {
    case Parsed::NotANumber: return Refuse(control, NotANumberMessage());
    // Too large for 32 bits is above any possible max, so the range message fits.
    case Parsed::TooLarge: return Refuse(control, OutOfRangeMessage(min, max));
    case Parsed::Number: break;
    }
    // Both ends are allowed: for 1 to 99, " 42 " stores 42, while 0 and 100 are refused.
    if (taken < min || taken > max) return Refuse(control, OutOfRangeMessage(min, max));
    value = taken;
}

}  // namespace fw
