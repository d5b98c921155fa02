#pragma once
// Shown in the stop dialog's place while a compressed entry's archiver works
// ("圧縮中..."): the entry, what the archiver takes and has read, the time it
// has taken. It takes no input, so no stop can be asked for meanwhile.

#include "ui/framework/CDialog.h"

struct ProgressLines;

class PackingWnd : public fw::CDialog {
    Q_OBJECT
public:
    PackingWnd();

    void ShowProgress(const ProgressLines& lines);
    // Shown without taking the keyboard from anyone.
    void ShowQuietly();

protected:
    void reject() override {}  // Esc: nothing to stop
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};
