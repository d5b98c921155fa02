#pragma once
// The standard open/save file dialogs and the folder browser, through the modal seam.

#include <QStringList>
#include <QWidget>
#include <string>

namespace fw {

// Options, numbered as the original platform numbers them.
enum : unsigned {
    OFN_OVERWRITEPROMPT = 0x2,
    OFN_HIDEREADONLY = 0x4,
    OFN_PATHMUSTEXIST = 0x800,
    OFN_FILEMUSTEXIST = 0x1000,
};

class CFileDialog {
public:
    // filter in the original form: "Name (*.ext)|*.ext|" pairs, ending in "|".
    CFileDialog(bool openFileDialog, std::string defaultExt, std::string fileName,
                unsigned flags, std::string filter, QWidget* owner);

    // IDOK when a file was chosen, IDCANCEL otherwise.
    int DoModal();
    std::string GetPathName() const { return pathName_; }

private:
    bool open_;
    std::string defaultExt_;
    std::string fileName_;
    unsigned flags_;
    std::string filter_;
    QWidget* owner_;
    std::string pathName_;
};

// The folder browser. Returns 1 and sets path when a folder was chosen, 0 when it
// was cancelled, and -1 when the choice gave no path (the caller says so).
int BrowseForFolder(QWidget* owner, const std::string& title, std::string& path);

// "Name|pattern|Name|pattern|" as Qt name filters ("Name (pattern)").
QStringList NameFiltersOf(const std::string& filter);

}  // namespace fw
