#pragma once
// Base page of the options sheet: the default backup settings file read at start-up.

#include <string>

#include "ui/framework/CPropertySheet.h"

class OptBaseDlg : public fw::CPropertyPage {
    Q_OBJECT
public:
    OptBaseDlg();

    int BASE_TaskTray = 0;  // a hidden, disabled box: kept as handed in
    std::string BASE_DefSetFile;
    int BASE_DefSetRead = 0;

    bool OnKillActive() override;

protected:
    void DoDataExchange(fw::CDataExchange& dx) override;
    bool OnInitDialog() override;

private:
    // The path edit and its browse button follow the read-at-start-up box.
    void ApplyDefaultFileRule();
    void OnBrowse();
};
