#pragma once
// Data exchange between a dialog's value fields and its controls. A dialog lists its
// fields once, in field order, in DoDataExchange; UpdateData(false) shows them all,
// UpdateData(true) takes them all. Taking stops at the first value refused: the
// refusal is shown in a message box owned by the dialog, the focus goes to the
// control with its text selected, and the fields after it keep their values (the
// refused field keeps its own too). Hidden and disabled controls are exchanged like
// the others.
//
//     void DirPropBaseDlg::DoDataExchange(fw::CDataExchange& dx) {
//         dx.Check(IDC_BASE_CMPFILETIME, Base_CmpFileTime);
//         dx.Number(IDC_BASE_DEPTH, Base_SubDirDepth);
//         dx.Text(IDC_BASE_TODIR, Base_BkupToDir, 256);
//     }

#include <cstdint>
#include <string>

class QLineEdit;
class QString;
class QWidget;

namespace fw {

class CDialog;

class CDataExchange {
public:
    CDataExchange(CDialog* dialog, bool saveAndValidate);

    // True while taking (controls into fields), false while showing.
    bool Saving() const { return save_; }
    // A value has been refused; every later exchange of this pass does nothing.
    bool Failed() const { return failed_; }

    // The text of a control (an edit, or any control with a text). maxChars > 0: each
    // showing sets the edit to accept no more than that many characters when typed,
    // and taking refuses a longer text (which only the program can have put there).
    void Text(int id, std::string& value, int maxChars = 0);
    // A check box: ticked is 1, unticked 0; a value other than 1 shows unticked.
    void Check(int id, int& value);
    // An unsigned 32-bit number in base 10. Taking accepts only a whole number
    // without sign (blanks around it allowed) from min to max.
    void Number(int id, std::uint32_t& value, std::uint32_t min = 0, std::uint32_t max = UINT32_MAX);

private:
    QWidget* Control(int id);
    void Refuse(QWidget* control, const std::string& message);

    CDialog* dialog_;
    bool save_;
    bool failed_ = false;
};

// The refusals' messages.
std::string NotANumberMessage();
std::string OutOfRangeMessage(std::uint32_t min, std::uint32_t max);
std::string TooLongMessage(int maxChars);

// Characters (not UTF-16 units) in a text, as the limits count them.
int CharCount(const QString& text);

// Edit rules the templates and the exchange set: digits only, and a typing limit.
// A text already longer than the limit is kept whole; it cannot grow.
void SetDigitsOnly(QLineEdit* edit);
void SetTextLimit(QLineEdit* edit, int maxChars);

}  // namespace fw
