// Runs of the entries: the two run commands and the two run messages.
// Wired to their ids; they do nothing until the run driver lands.

#include "ui/frame/CMainFrame.h"

void CMainFrame::OnRunChecked() {}

void CMainFrame::OnRunAll() {}

void CMainFrame::OnBackupStop() {}

void CMainFrame::OnBackupDone() {}
