#pragma once
// Resource, command and control ids. The numbers are the program's own: menus,
// strings and stored habits (the View menu finding its bars by child id) rely on them.

// Resources named by the document template: main menu, toolbar, icon, template string.
#define IDR_MAINFRAME 128
// Context menu of the entry list.
#define IDR_LIST_POPUP 133
// Menu of the tray icon.
#define IDR_TRAY_POPUP 151

// Dialogs.
#define IDD_ABOUTBOX 100
#define IDD_OPT_LOG 106
#define IDD_DIRINPUT 130
#define IDD_OPT_BASE 131
#define IDD_DIRPROP_FILE 132
#define IDD_DIRPROP_PRESS 133
#define IDD_DIRPROP_BASE 134
#define IDD_ABORT 137
#define IDD_SCHEDULE 150
// Windows of a run and of its log that the port adds.
#define IDD_PACKING 160
#define IDD_LOGVIEW 161

// Controls of the dialogs, by dialog. An id may repeat across dialogs (1039).
// Directory input dialog (130).
#define IDC_DIRINPUT_PATH 1000
#define IDC_DIRINPUT_BROWSE 1039
// Options sheet, base page (131).
#define IDC_OPT_TASKTRAY 1006
#define IDC_OPT_DEFSETREAD 1036
#define IDC_OPT_DEFSETFILE 1037
#define IDC_OPT_DEFSETBROWSE 1039
// Options sheet, log page (106).
#define IDC_LOG_ENABLED 1003
#define IDC_LOG_PATH 1004
#define IDC_LOG_MAXSIZE 1005
#define IDC_LOG_BROWSE 1041
// Entry detail sheet, extensions page (132).
#define IDC_EXT_LIST 1028
#define IDC_EXT_EDIT 1029
#define IDC_EXT_ADD 1030
#define IDC_EXT_DELETE 1031
// Entry detail sheet, compression page (133).
#define IDC_PRESS_PRESSBKUP 1008
#define IDC_PRESS_FILENAME 1009
#define IDC_PRESS_AUTOFILENAME 1010
// Entry detail sheet, base page (134).
#define IDC_BASE_SUBDIR 1024
#define IDC_BASE_DEPTH 1025
#define IDC_BASE_MKDIR 1026
#define IDC_BASE_CMPFILETIME 1027
#define IDC_BASE_TODIR 1042
#define IDC_BASE_TOBROWSE 1043
#define IDC_BASE_FROMDIR 1044
#define IDC_BASE_FROMBROWSE 1045
// Schedule dialog (150). The weekday boxes are numbered Sunday first.
#define IDC_SCHED_AUTOSTART 1100
#define IDC_SCHED_HOUR 1101
#define IDC_SCHED_MINUTE 1102
#define IDC_SCHED_SUN 1103
#define IDC_SCHED_SAT 1109
#define IDC_SCHED_ONLYSELECTED 1110
#define IDC_SCHED_ALL 1111
#define IDC_SCHED_FILE 1112
#define IDC_SCHED_FILENOTE 1113
#define IDC_SCHED_TASKTRAY 1114
#define IDC_SCHED_STATE 1115
#define IDC_SCHED_NEXT 1116
// Stop dialog (137): the progress below its button.
#define IDC_ABORT_ENTRY 1200
#define IDC_ABORT_BAR 1201
#define IDC_ABORT_FILES 1202
#define IDC_ABORT_BYTES 1203
#define IDC_ABORT_RATE 1204
#define IDC_ABORT_LEFT 1205
// Window of a compressed entry (160).
#define IDC_PACKING_ENTRY 1210
#define IDC_PACKING_BAR 1211
#define IDC_PACKING_FILES 1212
#define IDC_PACKING_BYTES 1213
#define IDC_PACKING_TIME 1214
// Log window (161).
#define IDC_LOG_TREE 1220
#define IDC_LOG_FAILURES 1221
#define IDC_LOG_FIND 1222
#define IDC_LOG_FINDNEXT 1223
#define IDC_LOG_FINDPREV 1224
#define IDC_LOG_STATE 1225
#define IDC_LOG_RELOAD 1226
#define IDC_LOG_FINDLABEL 1227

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
// The schedule dialog, and the tray icon's show/hide command.
#define ID_SCHEDULE 32820
#define ID_TRAY_SHOWHIDE 32821
#define ID_VIEW_LOG 32810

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
