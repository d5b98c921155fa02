#pragma once
// Compression page of the entry detail sheet: copy file by file or pack into one
// archive, and the archive's name.

#include <string>

#include "ui/framework/CPropertySheet.h"

class DirPropPressDlg : public fw::CPropertyPage {
    Q_OBJECT
public:
    DirPropPressDlg();

    int Press_AutoFileName = 0;
    int Press_PressBkup = 0;
    std::string Press_PressFileName;

    bool OnKillActive() override;

protected:
    void DoDataExchange(fw::CDataExchange& dx) override;
    bool OnInitDialog() override;

private:
    // The name edit and the automatic-name box follow the compression box.
    void ApplyPressRule();
};
