#pragma once
// Message boxes as the program shows them: caption "Brennick" unless one is given,
// owned by the window that shows them, brought to the foreground, buttons "OK" and
// "ｷｬﾝｾﾙ". Every box passes through the modal seam.

#include <QWidget>
#include <string>

namespace fw {

// Styles, numbered as the original platform numbers them.
enum : unsigned {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_ICONSTOP = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONEXCLAMATION = 0x30,
    MB_TYPEMASK = 0xF,
    MB_ICONMASK = 0xF0,
};

// Shows text and returns IDOK or IDCANCEL. Closing a box that has no Cancel
// button answers OK, as the original platform does.
int MessageBox(QWidget* owner, const std::string& text, unsigned style,
               const std::string& caption = std::string());

// Error: stop icon, one OK button.
void ErrorBox(QWidget* owner, const std::string& text);
// Question: question icon, OK and Cancel; true only for OK.
bool AskOkCancel(QWidget* owner, const std::string& text);

}  // namespace fw
