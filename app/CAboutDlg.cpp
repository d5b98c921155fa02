/*
 * Hands the about box's resource identifier and parent to the framework dialog.
 */
#include "app/CAboutDlg.h"

CAboutDlg::CAboutDlg(QWidget* parent) : fw::CDialog(IDD_ABOUTBOX, parent) {}
