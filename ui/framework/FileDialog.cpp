/*
 * Puts the open, save and folder choices as questions to ModalSeam::Ask. Each wrapper fills a
 * ModalRequest and passes a lambda that builds the real QFileDialog, which runs only when no
 * script is active. The ModalAnswer that comes back, scripted or real, is then turned into the
 * return value and the path. The path of a CFileDialog is meaningful only after its DoModal has
 * returned IDOK.
 */
#include "ui/framework/FileDialog.h"

#include <QDir>
#include <QFileDialog>

#include "res/ResourceIds.h"
#include "ui/framework/ModalSeam.h"
#include "ui/framework/Text.h"

namespace fw {

namespace {

// Shows the dialog: IDOK with the first path chosen, or IDCANCEL.
ModalAnswer Chosen(QFileDialog& dialog) {
    ModalAnswer shown;
    shown.result = IDCANCEL;
    // An accepted dialog without any selected file counts as cancelled, so first() is never called
    // on an empty list.
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        shown.result = IDOK;
        shown.path = PathFromQ(dialog.selectedFiles().first());
    }
    return shown;
}

}  // namespace

// Parts are read in pairs, name then pattern. "Text|*.txt;*.log|" splits into "Text",
// "*.txt;*.log" and an empty part, and gives "Text (*.txt *.log)"; the empty part has no partner,
// so the loop stops before it.
QStringList NameFiltersOf(const std::string& filter) {
    const QStringList parts = ToQ(filter).split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        // A pair of empty parts ends the list: "A|*.a||" gives one filter, not a second one named
        // " ()".
        if (parts[i].isEmpty() && parts[i + 1].isEmpty()) break;
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        // The name often repeats the pattern already; Qt reads the part in parentheses.
        if (parts[i].contains(QLatin1Char('(')))
            filters << parts[i];
        else
            filters << parts[i] + QStringLiteral(" (") + patterns + QStringLiteral(")");
    }
    return filters;
}

CFileDialog::CFileDialog(bool openFileDialog, std::string defaultExt, std::string fileName,
                         unsigned flags, std::string filter, QWidget* owner)
    : open_(openFileDialog),
      defaultExt_(std::move(defaultExt)),
      fileName_(std::move(fileName)),
      flags_(flags),
      filter_(std::move(filter)),
      owner_(owner) {}

int CFileDialog::DoModal() {
    ModalRequest request;
    request.kind = open_ ? ModalKind::OpenFile : ModalKind::SaveFile;
    request.owner = owner_;
    request.text = filter_;
    request.style = flags_;
    request.defaultExt = defaultExt_;
    request.fileName = fileName_;
    ModalAnswer fallback;
    fallback.result = IDCANCEL;

    ModalAnswer answer = ModalSeam::Ask(request, fallback, [&]() {
        QFileDialog dialog(owner_);
        dialog.setAcceptMode(open_ ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
        // OFN_FILEMUSTEXIST counts only when opening; a save has to accept a name that does not
        // exist yet.
        dialog.setFileMode(open_ && (flags_ & OFN_FILEMUSTEXIST) ? QFileDialog::ExistingFile
                                                                 : QFileDialog::AnyFile);
        dialog.setNameFilters(NameFiltersOf(filter_));
        if (!defaultExt_.empty()) dialog.setDefaultSuffix(ToQ(defaultExt_));
        // Qt's option has the opposite sense of the flag, hence the negation: without
        // OFN_OVERWRITEPROMPT the dialog replaces a file without asking.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, !(flags_ & OFN_OVERWRITEPROMPT));
        // Without a name the dialog starts in the current directory, which follows the
        // last settings file, rather than where Qt's previous dialog was.
        if (!fileName_.empty())
            dialog.selectFile(PathToQ(fileName_));
        else
            dialog.setDirectory(QDir::currentPath());
        return Chosen(dialog);
    });
    // Any other answer leaves pathName_ as it was, so after a cancelled second run it still holds
    // the path of the first.
    if (answer.result != IDOK) return IDCANCEL;
    pathName_ = answer.path;
    return IDOK;
}

int BrowseForFolder(QWidget* owner, const std::string& title, std::string& path) {
    ModalRequest request;
    request.kind = ModalKind::Folder;
    request.owner = owner;
    request.text = title;
    ModalAnswer fallback;
    fallback.result = IDCANCEL;

    ModalAnswer answer = ModalSeam::Ask(request, fallback, [&]() {
        QFileDialog dialog(owner, ToQ(title));
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
        return Chosen(dialog);
    });
    if (answer.result != IDOK) return 0;
    // IDOK with an empty path is kept apart from a cancel; path is written only when 1 is
    // returned.
    if (answer.path.empty()) return -1;
    path = answer.path;
    return 1;
}

}  // namespace fw
