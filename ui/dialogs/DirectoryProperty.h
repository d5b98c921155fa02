#pragma once
// The entry detail sheet: one backup entry on three pages. It holds copies of the
// entry's values only; the edit command hands them in and reads them back.

#include <cstdint>
#include <string>
#include <vector>

#include "ui/dialogs/DirPropBaseDlg.h"
#include "ui/dialogs/DirPropFileDlg.h"
#include "ui/dialogs/DirPropPressDlg.h"
#include "ui/framework/CPropertySheet.h"

class DirectoryProperty : public fw::CPropertySheet {
    Q_OBJECT
public:
    // No parent: the active window (the main window) owns the sheet.
    explicit DirectoryProperty(QWidget* parent = nullptr);

    // The depth passes between the entry's int and the page's unsigned field bit for bit.
    void SetBaseData(const std::string& fromDir, const std::string& toDir, int bkupSubDir, int subDirDepth,
                     int mkDir, int cmpFileTime);
    // Appends each extension, in order, to the page's list.
    void SetFileData(const std::vector<std::string>& extensions);
    void SetPressData(int pressBkup, const std::string& pressFileName, int autoFileName);

    void GetBaseData(std::string& fromDir, std::string& toDir, int& bkupSubDir, int& subDirDepth, int& mkDir,
                     int& cmpFileTime) const;
    // Appends the page's list, in its order, to extensions.
    void GetFileData(std::vector<std::string>& extensions) const;
    void GetPressData(int& pressBkup, std::string& pressFileName, int& autoFileName) const;

private:
    // Declared in this order; added as tabs in the opposite one.
    DirPropPressDlg pressPage;
    DirPropFileDlg filePage;
    DirPropBaseDlg basePage;
};
