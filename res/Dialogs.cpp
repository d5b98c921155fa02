// Dialog templates. Sizes and positions in dialog units, as the resources give them.

#include <map>
#include <utility>
#include <vector>

#include "res/Resources.h"

namespace res {
namespace {

// The resources name the Windows Japanese Gothic; ui/framework maps it to ours.
const char* const kDialogFont = "ＭＳ Ｐゴシック";

// Every property page of the program is 210 x 154 in the 9-point dialog font; its
// caption is the tab text.
std::pair<const int, DialogTemplate> Page(int id, const char* caption, std::vector<ControlTemplate> controls) {
    // The id goes in twice, as the map key and as the template's own first field, so a page cannot
    // be filed under one id and carry another. The fields are filled by position: id, caption,
    // width, height, font, point size, style, controls. Swapping 210 and 154 would still compile.
    // Page(IDD_OPT_LOG, "ログ設定", ...) gives key IDD_OPT_LOG and a 210 x 154 template with six
    // controls. A control has to end inside that area: the browse button at x 182, 25 wide, ends
    // at 207, and the extension list at y 35, 115 high, ends at 150.
    return {id, {id, caption, 210, 154, kDialogFont, 9, DS_PROPERTY_PAGE, std::move(controls)}};
}

// The map is a local static, built by the first call and shared by later ones. C++ makes that
// first build happen once even when several threads arrive together, and a static initializer in
// another source file may call in without depending on link order. Each control record reads id,
// kind, text, x, y, width, height, flags. In the schedule dialog OK at x 118, 50 wide, ends at
// 168, and the cancel button runs from 173 to 223, which leaves 7 units of the 230. Changing a
// dialog's width means working out such sums again.
const std::map<int, DialogTemplate>& Table() {
    // Entries not made by Page spell their id twice, and both must agree, because lookup sees only
    // the key. Two entries with the same key would not be an error: the map keeps one and silently
    // drops the other. Entry order has no effect, but each vector keeps its controls as written,
    // which in Windows templates is also the tab order. IDC_STATIC repeats within a dialog, so it
    // cannot single out a label; text that changes needs an id of its own, as IDC_SCHED_STATE has.
    // Hidden controls keep their records, so their ids are still found in the template.
    static const std::map<int, DialogTemplate> table{
        {IDD_ABOUTBOX,
         {IDD_ABOUTBOX,
          "Brennick for Windows のﾊﾞｰｼﾞｮﾝ情報",
          235,
          55,
          kDialogFont,
          9,
          DS_MODALFRAME | DS_CAPTION | DS_SYSMENU,
          {
              {IDC_STATIC, ControlKind::Icon, "128", 11, 9, 20, 20, 0},
              {IDC_STATIC, ControlKind::Label, "Brennick for Windows - ver. 0.2.1.4", 40, 13, 130, 8, 0},
              {IDC_STATIC, ControlKind::Label, "ディレクトリのバックアップ ツール", 40, 29, 160, 8, 0},
              {IDOK, ControlKind::DefPushButton, "OK", 178, 7, 50, 14, CF_GROUP | CF_TABSTOP},
          }}},
        // Log page of the options sheet.
        Page(IDD_OPT_LOG, "ログ設定",
             {
                 {IDC_LOG_ENABLED, ControlKind::CheckBox, "ﾊﾞｯｸｱｯﾌﾟﾛｸﾞを出力する", 5, 5, 85, 10, CF_TABSTOP},
                 {IDC_STATIC, ControlKind::Label, "最大ｻｲｽﾞ", 100, 5, 35, 8, CF_HIDDEN},
                 {IDC_LOG_MAXSIZE, ControlKind::Edit, "", 135, 5, 70, 12,
                  CF_HIDDEN | CF_NUMBER | CF_AUTOHSCROLL | CF_BORDER | CF_TABSTOP},
                 {IDC_STATIC, ControlKind::Label, "ﾛｸﾞ出力ﾊﾟｽ", 5, 20, 45, 10, 0},
                 {IDC_LOG_PATH, ControlKind::Edit, "", 5, 30, 175, 12,
                  CF_AUTOHSCROLL | CF_ACCEPTFILES | CF_BORDER | CF_TABSTOP},
                 {IDC_LOG_BROWSE, ControlKind::PushButton, "参照...", 182, 28, 25, 15, CF_TABSTOP},
             }),
        // Directory input dialog; the caller gives the title.
        {IDD_DIRINPUT,
         {IDD_DIRINPUT,
          "",
          219,
          45,
          kDialogFont,
          9,
          DS_VISIBLE | DS_CAPTION | DS_MODALFRAME | DS_3DLOOK | DS_SETFOREGROUND | DS_ACCEPTFILES,
          {
              {IDC_DIRINPUT_PATH, ControlKind::Edit, "", 5, 7, 180, 12, CF_AUTOHSCROLL | CF_BORDER | CF_TABSTOP},
              {IDOK, ControlKind::DefPushButton, "OK", 110, 26, 50, 14, CF_TABSTOP},
              {IDCANCEL, ControlKind::PushButton, "ｷｬﾝｾﾙ", 165, 26, 50, 14, CF_TABSTOP},
              {IDC_DIRINPUT_BROWSE, ControlKind::PushButton, "参照...", 190, 5, 25, 15, CF_TABSTOP},
          }}},
        // Base page of the options sheet.
        Page(IDD_OPT_BASE, "基本設定",
             {
                 {IDC_OPT_TASKTRAY, ControlKind::CheckBox, "ﾀｽｸﾄﾚｲに常駐", 5, 50, 60, 8,
                  CF_HIDDEN | CF_DISABLED | CF_TABSTOP},
                 {IDC_OPT_DEFSETREAD, ControlKind::CheckBox, "起動時にﾃﾞﾌｫﾙﾄのﾊﾞｯｸｱｯﾌﾟ設定を読みこむ", 5, 5, 150, 8,
                  CF_TABSTOP},
                 {IDC_OPT_DEFSETFILE, ControlKind::Edit, "", 5, 30, 175, 12, CF_AUTOHSCROLL | CF_BORDER | CF_TABSTOP},
                 {IDC_OPT_DEFSETBROWSE, ControlKind::PushButton, "参照...", 182, 28, 25, 15, CF_TABSTOP},
                 {IDC_STATIC, ControlKind::Label, "ﾃﾞﾌｫﾙﾄのﾊﾞｯｸｱｯﾌﾟ設定ﾌｧｲﾙのﾊﾟｽ", 5, 20, 115, 10, 0},
             }),
        // Extensions page of the entry detail sheet.
        Page(IDD_DIRPROP_FILE, "ﾌｧｲﾙ設定",
             {
                 {IDC_EXT_LIST, ControlKind::ListView, "", 5, 35, 160, 115,
                  CF_LV_REPORT | CF_LV_NOCOLUMNHEADER | CF_LV_SINGLESEL | CF_LV_SORTASCENDING | CF_BORDER |
                      CF_TABSTOP},
                 {IDC_EXT_EDIT, ControlKind::Edit, "", 5, 15, 160, 12, CF_AUTOHSCROLL | CF_BORDER | CF_TABSTOP},
                 {IDC_EXT_ADD, ControlKind::DefPushButton, "追加(&A)", 170, 5, 35, 15, CF_TABSTOP},
                 {IDC_EXT_DELETE, ControlKind::PushButton, "削除(&D)", 170, 25, 35, 15, CF_TABSTOP},
                 {IDC_STATIC, ControlKind::Label, "ﾊﾞｯｸｱｯﾌﾟを行わないﾌｧｲﾙの拡張子", 5, 5, 110, 10, 0},
             }),
        // Compression page of the entry detail sheet.
        Page(IDD_DIRPROP_PRESS, "圧縮設定",
             {
                 {IDC_PRESS_PRESSBKUP, ControlKind::CheckBox, "圧縮してﾊﾞｯｸｱｯﾌﾟする", 5, 5, 80, 8, CF_TABSTOP},
                 {IDC_PRESS_FILENAME, ControlKind::Edit, "", 48, 17, 80, 12, CF_AUTOHSCROLL | CF_BORDER | CF_TABSTOP},
                 {IDC_STATIC, ControlKind::Label, "圧縮ﾌｧｲﾙ名", 5, 20, 40, 8, 0},
                 // Blanks around "+" are ideographic spaces; the parentheses are full-width.
                 {IDC_PRESS_AUTOFILENAME, ControlKind::CheckBox,
                  "ﾌｧｲﾙ名を自動生成する （圧縮ﾌｧｲﾙ名\u3000+\u3000YYYYMMDDhhmmss）", 5, 35, 200, 8, CF_TABSTOP},
             }),
        // Base page of the entry detail sheet.
        Page(IDD_DIRPROP_BASE, "基本設定",
             {
                 {IDC_STATIC, ControlKind::Label, "ﾊﾞｯｸｱｯﾌﾟ元ﾃﾞｨﾚｸﾄﾘ", 5, 4, 60, 8, 0},
                 {IDC_BASE_FROMDIR, ControlKind::Edit, "", 5, 14, 170, 12, CF_AUTOHSCROLL | CF_BORDER | CF_TABSTOP},
                 {IDC_BASE_FROMBROWSE, ControlKind::PushButton, "参照...", 179, 13, 25, 15, CF_TABSTOP},
                 {IDC_STATIC, ControlKind::Label, "ﾊﾞｯｸｱｯﾌﾟ先ﾃﾞｨﾚｸﾄﾘ", 5, 31, 60, 8, 0},
                 {IDC_BASE_TODIR, ControlKind::Edit, "", 5, 41, 170, 12, CF_AUTOHSCROLL | CF_BORDER | CF_TABSTOP},
                 {IDC_BASE_TOBROWSE, ControlKind::PushButton, "参照...", 179, 40, 25, 15, CF_TABSTOP},
                 {IDC_BASE_CMPFILETIME, ControlKind::CheckBox, "ﾊﾞｯｸｱｯﾌﾟ先に新しいﾌｧｲﾙがある時、ｺﾋﾟｰを行わない", 5, 61,
                  165, 8, CF_TABSTOP},
                 {IDC_BASE_SUBDIR, ControlKind::CheckBox, "ｻﾌﾞﾃﾞｨﾚｸﾄﾘのﾊﾞｯｸｱｯﾌﾟを行う", 5, 77, 100, 8, CF_TABSTOP},
                 {IDC_STATIC, ControlKind::Label, "階層", 120, 77, 20, 8, 0},
                 {IDC_BASE_DEPTH, ControlKind::Edit, "", 140, 77, 35, 12,
                  CF_NUMBER | CF_AUTOHSCROLL | CF_BORDER | CF_TABSTOP},
                 {IDC_BASE_MKDIR, ControlKind::CheckBox, "ﾊﾞｯｸｱｯﾌﾟ先のﾊﾟｽが存在しない時、ﾃﾞｨﾚｸﾄﾘを作成する", 5, 97, 175,
                  8, CF_TABSTOP},
             }),
        // Schedule dialog: the TASK settings, the file the schedule runs, the tray icon.
        {IDD_SCHEDULE,
         {IDD_SCHEDULE,
          "ｽｹｼﾞｭｰﾙ設定 - Brennick for Windows",
          230,
          190,
          kDialogFont,
          9,
          DS_MODALFRAME | DS_CAPTION | DS_SYSMENU | DS_3DLOOK,
          {
              {IDC_SCHED_AUTOSTART, ControlKind::CheckBox, "自動的にバックアップを開始する", 7, 7, 150, 10, CF_TABSTOP},
              {IDC_STATIC, ControlKind::Label, "開始時刻", 17, 24, 36, 8, 0},
              {IDC_SCHED_HOUR, ControlKind::Edit, "", 55, 22, 20, 12, CF_NUMBER | CF_BORDER | CF_TABSTOP},
              {IDC_STATIC, ControlKind::Label, "時", 78, 24, 10, 8, 0},
              {IDC_SCHED_MINUTE, ControlKind::Edit, "", 90, 22, 20, 12, CF_NUMBER | CF_BORDER | CF_TABSTOP},
              {IDC_STATIC, ControlKind::Label, "分", 113, 24, 10, 8, 0},
              {IDC_STATIC, ControlKind::Label, "曜日", 17, 42, 36, 8, 0},
              {IDC_SCHED_SUN, ControlKind::CheckBox, "日", 55, 41, 22, 10, CF_TABSTOP},
              {IDC_SCHED_SUN + 1, ControlKind::CheckBox, "月", 79, 41, 22, 10, CF_TABSTOP},
              {IDC_SCHED_SUN + 2, ControlKind::CheckBox, "火", 103, 41, 22, 10, CF_TABSTOP},
              {IDC_SCHED_SUN + 3, ControlKind::CheckBox, "水", 127, 41, 22, 10, CF_TABSTOP},
              {IDC_SCHED_SUN + 4, ControlKind::CheckBox, "木", 151, 41, 22, 10, CF_TABSTOP},
              {IDC_SCHED_SUN + 5, ControlKind::CheckBox, "金", 175, 41, 22, 10, CF_TABSTOP},
              {IDC_SCHED_SAT, ControlKind::CheckBox, "土", 199, 41, 22, 10, CF_TABSTOP},
              {IDC_STATIC, ControlKind::Label, "対象", 17, 58, 36, 8, 0},
              {IDC_SCHED_ONLYSELECTED, ControlKind::RadioButton, "選択項目のみ", 55, 57, 70, 10, CF_GROUP | CF_TABSTOP},
              {IDC_SCHED_ALL, ControlKind::RadioButton, "すべて", 130, 57, 60, 10, 0},
              {IDC_STATIC, ControlKind::Label, "実行するﾊﾞｯｸｱｯﾌﾟ設定ﾌｧｲﾙ", 7, 76, 150, 8, 0},
              {IDC_SCHED_FILE, ControlKind::Edit, "", 7, 86, 216, 12, CF_READONLY | CF_AUTOHSCROLL | CF_BORDER | CF_TABSTOP},
              {IDC_SCHED_FILENOTE, ControlKind::Label, "", 7, 101, 216, 18, 0},
              {IDC_SCHED_TASKTRAY, ControlKind::CheckBox, "タスクトレイに常駐する", 7, 124, 150, 10, CF_TABSTOP},
              {IDC_SCHED_STATE, ControlKind::Label, "", 7, 141, 216, 8, 0},
              {IDC_SCHED_NEXT, ControlKind::Label, "", 7, 152, 216, 8, 0},
              {IDOK, ControlKind::DefPushButton, "OK", 118, 169, 50, 14, CF_TABSTOP},
              {IDCANCEL, ControlKind::PushButton, "ｷｬﾝｾﾙ", 173, 169, 50, 14, CF_TABSTOP},
          }}},
        // Stop dialog of a run: no system menu, so no close box. The button
        // stays where it was; the progress of the entry in hand is below it.
        {IDD_ABORT,
         {IDD_ABORT,
          "Brennick",
          250,
          78,
          kDialogFont,
          9,
          DS_VISIBLE | DS_CAPTION | DS_CENTER | DS_SETFOREGROUND,
          {
              {IDCANCEL, ControlKind::DefPushButton, "バックアップを中断", 4, 5, 75, 14, CF_TABSTOP},
              {IDC_ABORT_ENTRY, ControlKind::Label, "", 4, 25, 242, 8, 0},
              {IDC_ABORT_BAR, ControlKind::Progress, "", 4, 36, 242, 9, 0},
              {IDC_ABORT_FILES, ControlKind::Label, "", 4, 50, 118, 8, 0},
              {IDC_ABORT_BYTES, ControlKind::Label, "", 126, 50, 120, 8, 0},
              {IDC_ABORT_RATE, ControlKind::Label, "", 4, 63, 118, 8, 0},
              {IDC_ABORT_LEFT, ControlKind::Label, "", 126, 63, 120, 8, 0},
          }}},
        // In the stop dialog's place while a compressed entry's archiver works:
        // no button, no system menu, nothing that takes a key.
        {IDD_PACKING,
         {IDD_PACKING,
          "圧縮中...",
          250,
          66,
          kDialogFont,
          9,
          DS_CAPTION | DS_CENTER,
          {
              {IDC_STATIC, ControlKind::Label, "圧縮中...", 4, 5, 242, 8, 0},
              {IDC_PACKING_ENTRY, ControlKind::Label, "", 4, 16, 242, 8, 0},
              {IDC_PACKING_BAR, ControlKind::Progress, "", 4, 27, 242, 9, 0},
              {IDC_PACKING_FILES, ControlKind::Label, "", 4, 41, 118, 8, 0},
              {IDC_PACKING_BYTES, ControlKind::Label, "", 126, 41, 120, 8, 0},
              {IDC_PACKING_TIME, ControlKind::Label, "", 4, 53, 242, 8, 0},
          }}},
        // The log window: resizable; the list of the log's lines is made by
        // the window itself between the search row and the state line.
        {IDD_LOGVIEW,
         {IDD_LOGVIEW,
          "ﾊﾞｯｸｱｯﾌﾟﾛｸﾞ",
          540,
          300,
          kDialogFont,
          9,
          DS_CAPTION | DS_SYSMENU | DS_CENTER,
          {
              {IDC_LOG_FINDLABEL, ControlKind::Label, "検索(&S):", 4, 7, 34, 8, 0},
              {IDC_LOG_FIND, ControlKind::Edit, "", 40, 5, 170, 12, CF_AUTOHSCROLL | CF_BORDER | CF_TABSTOP},
              {IDC_LOG_FINDNEXT, ControlKind::DefPushButton, "次を検索(&N)", 214, 4, 56, 14, CF_TABSTOP},
              {IDC_LOG_FAILURES, ControlKind::CheckBox, "失敗のみ表示(&F)", 280, 7, 80, 10, CF_TABSTOP},
              {IDC_LOG_RELOAD, ControlKind::PushButton, "最新の状態に更新(&R)", 456, 4, 80, 14, CF_TABSTOP},
              {IDC_LOG_STATE, ControlKind::Label, "", 4, 286, 476, 8, 0},
              {IDCANCEL, ControlKind::PushButton, "閉じる", 486, 283, 50, 14, CF_TABSTOP},
          }}},
    };
    // Some positions follow a pattern that an edit has to keep. The weekday boxes step by 24 from
    // x 55, so Saturday, the seventh, is at 55 + 6 * 24 = 199; Monday to Friday take the ids
    // IDC_SCHED_SUN + 1 to + 5, which no other control there may use. The stop and packing dialogs
    // share two columns, 4 to 122 and 126 to 246, inside a width of 250. In the log window the
    // search row ends at y 18 and the close button starts at 283, and the list has to fit between
    // them.
    return table;
}

}  // namespace

// The one way out of this file for a template. The pointer leads into the shared table, so the
// caller must not delete it. It stays good until static objects are destroyed at exit, since the
// map is const and its nodes do not move. Callers can therefore hold it for as long as a dialog is
// open, and several threads can read through it without a lock. A caller that needs another
// caption or size, such as a title for IDD_DIRINPUT, has to apply it to its own copy or window, as
// the template is const.
const DialogTemplate* FindDialog(int id) {
    // find leaves the map as it is when the id is missing. operator[] would insert an empty
    // template, and does not compile on a const map anyway. The first lookup in the process also
    // pays for building the whole table; later ones only walk the tree.
    auto it = Table().find(id);
    // Comparing with a second Table() call is valid only because both calls return the same object
    // by reference. If Table returned a copy, the iterator and the end would belong to different
    // maps, and the address handed back would point into a destroyed one. IDD_PACKING gives the
    // 250 x 66 template with six controls. An id with no entry gives nullptr, which the caller has
    // to check before reading the size or the controls.
    return it == Table().end() ? nullptr : &it->second;
}

}  // namespace res
