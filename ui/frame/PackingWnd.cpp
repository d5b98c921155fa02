/*
 * Shows progress in a window that ignores close requests and swallows key presses, filled by the
 * same function as the stop dialog.
 */
#include "ui/frame/PackingWnd.h"

#include <QCloseEvent>
#include <QKeyEvent>

#include "ui/frame/AbortDlg.h"
#include "ui/frame/RunProgress.h"

PackingWnd::PackingWnd() : fw::CDialog(IDD_PACKING, nullptr) {
    setObjectName(QStringLiteral("PackingWnd"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
}

void PackingWnd::ShowProgress(const ProgressLines& lines) {
    // The 0 stands for the rate, which has no line here.
    fw::ShowProgressIn(this, lines, IDC_PACKING_ENTRY, IDC_PACKING_BAR, IDC_PACKING_FILES, IDC_PACKING_BYTES, 0,
                       IDC_PACKING_TIME);
}

void PackingWnd::ShowQuietly() {
    if (!CreateFromTemplate()) return;
    // Set before show(), because changing a window flag hides a visible window.
    setWindowFlag(Qt::WindowDoesNotAcceptFocus, true);
    show();
    raise();
}

void PackingWnd::closeEvent(QCloseEvent* event) { event->ignore(); }

void PackingWnd::keyPressEvent(QKeyEvent* event) { event->accept(); }
