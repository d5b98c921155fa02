/*
 * Puts each message box to the modal seam as a request and reduces the answer to IDOK or IDCANCEL.
 * ErrorBox and AskOkCancel only choose the style for MessageBox. The style's low four bits name
 * the buttons and the next four the icon, so 0x21 is OK and Cancel with a question icon.
 */
#include "ui/framework/MessageBox.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "res/Resources.h"
#include "ui/framework/ModalSeam.h"
#include "ui/framework/Text.h"

namespace fw {

int MessageBox(QWidget* owner, const std::string& text, unsigned style, const std::string& caption) {
    const bool withCancel = (style & MB_TYPEMASK) == MB_OKCANCEL;
    ModalRequest request;
    request.kind = ModalKind::MessageBox;
    request.owner = owner;
    request.caption = caption.empty() ? res::String(AFX_IDS_APP_TITLE) : caption;
    request.text = text;
    request.style = style;
    ModalAnswer fallback;
    fallback.result = withCancel ? IDCANCEL : IDOK;

    ModalAnswer answer = ModalSeam::Ask(request, fallback, [&]() {
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        switch (style & MB_ICONMASK) {
        case MB_ICONSTOP: icon = QMessageBox::Critical; break;
        case MB_ICONQUESTION: icon = QMessageBox::Question; break;
        case MB_ICONEXCLAMATION: icon = QMessageBox::Warning; break;
        default: break;
        }
        QMessageBox box(icon, ToQ(request.caption), ToQ(text), QMessageBox::NoButton, owner);
        QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        QPushButton* cancel = nullptr;
        if (withCancel) cancel = box.addButton(QStringLiteral("ｷｬﾝｾﾙ"), QMessageBox::RejectRole);
        box.setDefaultButton(ok);
        // Esc and closing the window press this button: Cancel where there is one, otherwise OK.
        box.setEscapeButton(cancel ? static_cast<QAbstractButton*>(cancel) : ok);
        // Delayed until the loop of exec runs, when the box is on screen; with box as context the
        // call is dropped if the box is gone first.
        QTimer::singleShot(0, &box, [&box]() {
            box.raise();
            box.activateWindow();
        });
        box.exec();
        ModalAnswer shown;
        shown.result = (cancel && box.clickedButton() == cancel) ? IDCANCEL : IDOK;
        return shown;
    });
    // A scripted act runs only now, after the request was recorded, and its return value replaces
    // the result.
    if (answer.act) answer.result = answer.act(nullptr);
    // Without a Cancel button even a scripted IDCANCEL comes back as IDOK.
    return answer.result == IDCANCEL && withCancel ? IDCANCEL : IDOK;
}

void ErrorBox(QWidget* owner, const std::string& text) {
    MessageBox(owner, text, MB_OK | MB_ICONSTOP);
}

bool AskOkCancel(QWidget* owner, const std::string& text) {
    return MessageBox(owner, text, MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
}

}  // namespace fw
