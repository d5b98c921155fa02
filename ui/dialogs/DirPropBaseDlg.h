#pragma once
// Base page of the entry detail sheet: the two directories and the copy rules. Its
// leave step tidies both directories and refuses to be left while they are wrong.

#include <cstdint>
#include <string>

#include "ui/framework/CPropertySheet.h"

class DirPropBaseDlg : public fw::CPropertyPage {
    Q_OBJECT
public:
    DirPropBaseDlg();

    // Field order is the order of the exchange.
    int Base_CmpFileTime = 0;
    int Base_MkDir = 0;
    int Base_BkupSubDir = 0;
    std::uint32_t Base_SubDirDepth = 0;
    std::string Base_BkupToDir;
    std::string Base_BkupFromDir;

    bool OnKillActive() override;

protected:
    void DoDataExchange(fw::CDataExchange& dx) override;
    bool OnInitDialog() override;

private:
    // The depth edit follows the subdirectory box.
    void ApplySubDirRule();
    void Browse(std::string& field, int editId);
    // Shows message, focuses the edit and refuses the leave.
    bool Refuse(const char* message, int editId);
};
