#pragma once
// The one seam every modal question passes through: message boxes, file dialogs,
// the folder browser, popup menus and the modal showing of dialogs and sheets.
// The program shows the real Qt window; a test scripts the answers beforehand and
// reads back what was asked.

#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace fw {

enum class ModalKind { MessageBox, OpenFile, SaveFile, Folder, Dialog, PopupMenu };

struct ModalRequest {
    ModalKind kind = ModalKind::MessageBox;
    QPointer<QWidget> owner;     // the window that shows it
    QPointer<QWidget> window;    // the dialog or menu itself, when there is one
    std::string caption;
    std::string text;            // message text; file filter; folder browser title
    unsigned style = 0;          // message box style; file dialog flags
    std::string defaultExt;      // file dialogs
    std::string fileName;        // file dialogs: initial name
    int templateId = 0;          // dialogs: the template they are built from
};

struct ModalAnswer {
    // Message box or dialog result (IDOK, IDCANCEL, ...), or the chosen menu command
    // (0 for none).
    int result = 0;
    // File dialogs and folder browser: the chosen path.
    std::string path;
    // Dialogs and sheets: works the initialised window as a user would and returns
    // its result. Without it the dialog is answered as if its result button was pressed.
    // Message boxes: runs while the box counts as open (window is null) and
    // returns the button; what happens meanwhile happens under an open box.
    std::function<int(QWidget* window)> act;
};

class ModalSeam {
public:
    // Tests: from now on nothing real is shown; answers come from the script.
    static void BeginScript();
    static void EndScript();  // back to real windows; forgets script and record
    static bool Scripted();

    static void Push(ModalAnswer answer);
    static void PushResult(int result) { Push(ModalAnswer{result, {}, {}}); }
    static void PushPath(int result, const std::string& path) { Push(ModalAnswer{result, path, {}}); }

    static const std::vector<ModalRequest>& Requests();
    static void ClearRequests();
    static size_t PendingAnswers();
    // Requests that found no scripted answer (each got its fallback).
    static int Unanswered();

    // For the wrappers: records the request; in a script returns the next answer, or
    // fallback when there is none; otherwise calls show, which shows the real window.
    static ModalAnswer Ask(const ModalRequest& request, const ModalAnswer& fallback,
                           const std::function<ModalAnswer()>& show);
    // For dialogs and sheets: asks about showing window modally (unanswered: IDCANCEL).
    // Shown for real it runs the window's own loop, then answers with shownResult().
    static ModalAnswer AskDialog(QDialog* window, int templateId, const std::function<int()>& shownResult);

private:
    static bool scripted_;
    static std::deque<ModalAnswer> answers_;
    static std::vector<ModalRequest> requests_;
    static int unanswered_;
};

}  // namespace fw
