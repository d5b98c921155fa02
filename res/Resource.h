#pragma once
// Resource, command and control ids. The numbers are the program's own: menus,
// strings and stored habits (the View menu finding its bars by child id) rely on them.

// Resources named by the document template: main menu, toolbar, icon, template string.
#define IDR_MAINFRAME 128
// Context menu of the entry list.
#define IDR_LIST_POPUP 133

// Dialogs.
#define IDD_ABOUTBOX 100
#define IDD_OPT_LOG 106
#define IDD_DIRINPUT 130
#define IDD_OPT_BASE 131
#define IDD_DIRPROP_FILE 132
#define IDD_DIRPROP_PRESS 133
#define IDD_DIRPROP_BASE 134
#define IDD_ABORT 137

// Strings.
#define IDP_OLE_INIT_FAILED 100
#define AFX_IDS_APP_TITLE 57344
#define AFX_IDS_IDLEMESSAGE 57345

// Dialog result and control ids shared with the framework.
#define IDOK 1
#define IDCANCEL 2
#define IDC_STATIC (-1)

// Commands of the entry list.
#define ID_ENTRY_DELETE 32771
#define ID_OPTIONS 32772
#define ID_ENTRY_ADD 32773
#define ID_ENTRY_EDIT 32774
#define ID_ENTRY_COPY 32794
#define ID_ENTRY_UP 32796
#define ID_ENTRY_DOWN 32797
// Settings-file commands (handled by the list).
#define ID_SETTINGS_OPEN 32781
#define ID_SETTINGS_SAVE 32782
#define ID_SETTINGS_SAVE_AS 32792
// Commands of the main frame.
#define ID_RUN_CHECKED 32777
#define ID_RUN_ALL 32789
#define ID_OPEN_LOG 32790
#define ID_MANUAL 32793

// The framework's own commands.
#define ID_FILE_NEW 57600
#define ID_FILE_OPEN 57601
#define ID_APP_ABOUT 57664
#define ID_APP_EXIT 57665
#define ID_VIEW_TOOLBAR 59392
#define ID_VIEW_STATUS_BAR 59393

// Status-bar panes.
#define ID_SEPARATOR 0
#define ID_INDICATOR_CAPS 59137
#define ID_INDICATOR_NUM 59138
#define ID_INDICATOR_SCRL 59139
#define ID_INDICATOR_KANA 59142

// Child ids of the bars: the same numbers as the View menu's commands.
#define AFX_IDW_TOOLBAR 59392
#define AFX_IDW_STATUS_BAR 59393
