#pragma once
// The about box, dialog 100: no code of its own.

#include "ui/framework/CDialog.h"

class CAboutDlg : public fw::CDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent);
};
