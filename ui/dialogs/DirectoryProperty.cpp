/*
 * Moves one entry's values into the three pages and back out again. The setters have to run before
 * the sheet is shown, because each page fills its controls from its fields at that point; the
 * getters read those same fields afterwards. No value is checked here, as the pages do that when
 * they are left.
 */
#include "ui/dialogs/DirectoryProperty.h"

DirectoryProperty::DirectoryProperty(QWidget* parent) : CPropertySheet("詳細設定 - Brennick for Windows", parent) {
    AddPage(&basePage);
    AddPage(&filePage);
    AddPage(&pressPage);
}

// The last four parameters are all int, so swapped arguments still compile; keep calls in step
// with this order.
void DirectoryProperty::SetBaseData(const std::string& fromDir, const std::string& toDir, int bkupSubDir,
                                    int subDirDepth, int mkDir, int cmpFileTime) {
    basePage.Base_BkupFromDir = fromDir;
    basePage.Base_BkupToDir = toDir;
    basePage.Base_BkupSubDir = bkupSubDir;
    // A depth of -1 is held as 4294967295 and comes back from GetBaseData as -1.
    basePage.Base_SubDirDepth = static_cast<std::uint32_t>(subDirDepth);
    basePage.Base_MkDir = mkDir;
    basePage.Base_CmpFileTime = cmpFileTime;
}

void DirectoryProperty::SetFileData(const std::vector<std::string>& extensions) {
    // Calling this twice with the same extensions lists each of them twice.
    filePage.File_NoBkupExt.insert(filePage.File_NoBkupExt.end(), extensions.begin(), extensions.end());
}

void DirectoryProperty::SetPressData(int pressBkup, const std::string& pressFileName, int autoFileName) {
    pressPage.Press_PressBkup = pressBkup;
    pressPage.Press_PressFileName = pressFileName;
    pressPage.Press_AutoFileName = autoFileName;
}

void DirectoryProperty::GetBaseData(std::string& fromDir, std::string& toDir, int& bkupSubDir, int& subDirDepth,
                                    int& mkDir, int& cmpFileTime) const {
    fromDir = basePage.Base_BkupFromDir;
    toDir = basePage.Base_BkupToDir;
    bkupSubDir = basePage.Base_BkupSubDir;
    subDirDepth = static_cast<int>(basePage.Base_SubDirDepth);
    mkDir = basePage.Base_MkDir;
    cmpFileTime = basePage.Base_CmpFileTime;
}

void DirectoryProperty::GetFileData(std::vector<std::string>& extensions) const {
    // Existing contents of the caller's vector are kept, so pass an empty one to receive just the
    // page's list.
    extensions.insert(extensions.end(), filePage.File_NoBkupExt.begin(), filePage.File_NoBkupExt.end());
}

void DirectoryProperty::GetPressData(int& pressBkup, std::string& pressFileName, int& autoFileName) const {
    pressBkup = pressPage.Press_PressBkup;
    pressFileName = pressPage.Press_PressFileName;
    autoFileName = pressPage.Press_AutoFileName;
}
