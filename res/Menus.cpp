// Main menu 128, the entry list's context menu 133 and the tray icon's menu 151.

#include "res/Resources.h"

namespace res {
namespace {

// Leaves items empty, so IsPopup() is false. Give it an id other than 0 or a text: with neither,
// IsSeparator() would take the item for a separator.
MenuItem Item(int id, const char* text) { return MenuItem{id, text, {}}; }
// The defaults, id 0 and empty text, are exactly what IsSeparator() tests for.
MenuItem Separator() { return MenuItem{}; }
// A popup has id 0 like a separator, so its text must not be empty: the text alone keeps
// IsSeparator() false. The list must not be empty either, or IsPopup() is false too.
MenuItem Popup(const char* text, std::vector<MenuItem> items) {
    return MenuItem{0, text, std::move(items)};
}

// The menus keep one item a line, nested as they show.
// clang-format off
const Menu& MainMenu() {
    // Built on the first call and kept until the program ends, so the pointer FindMenu() hands out
    // stays valid. The letters after "&" differ within each popup and along the bar; keep it so
    // when adding items.
    static const Menu menu{
        IDR_MAINFRAME,
        {
            Popup("ﾌｧｲﾙ(&F)",
                  {
                      Item(ID_SETTINGS_OPEN, "設定を開く(&O)..."),
                      Item(ID_SETTINGS_SAVE, "設定を上書き保存(&S)..."),
                      Item(ID_SETTINGS_SAVE_AS, "設定を名前を付けて保存(&A)..."),
                      Separator(),
                      Item(ID_RUN_CHECKED, "選択項目のみﾊﾞｯｸｱｯﾌﾟを実行(&C)"),
                      Item(ID_RUN_ALL, "すべてのﾊﾞｯｸｱｯﾌﾟを実行(&E)"),
                      Separator(),
                      Item(ID_OPEN_LOG, "ﾊﾞｯｸｱｯﾌﾟﾛｸﾞを開く(&L)..."),
                      Separator(),
                      Item(ID_APP_EXIT, "ｱﾌﾟﾘｹｰｼｮﾝの終了(&X)"),
                  }),
            Popup("編集(&E)",
                  {
                      Item(ID_ENTRY_ADD, "追加(&A)..."),
                      Item(ID_ENTRY_DELETE, "削除(&D)"),
                      Item(ID_ENTRY_COPY, "コピー作成(&C)..."),
                      Separator(),
                      Item(ID_ENTRY_EDIT, "詳細設定(&E)..."),
                      Separator(),
                      Item(ID_ENTRY_UP, "上へ移動"),
                      Item(ID_ENTRY_DOWN, "下へ移動"),
                  }),
            Popup("表示(&V)",
                  {
                      Item(ID_VIEW_TOOLBAR, "ﾂｰﾙ ﾊﾞｰ(&T)"),
                      Item(ID_VIEW_STATUS_BAR, "ｽﾃｰﾀｽ ﾊﾞｰ(&S)"),
                      Separator(),
                      Item(ID_VIEW_LOG, "ﾛｸﾞの表示(&L)"),
                  }),
            Popup("ﾂｰﾙ(&T)",
                  {
                      Item(ID_OPTIONS, "ｵﾌﾟｼｮﾝ(&O)..."),
                      Item(ID_SCHEDULE, "ｽｹｼﾞｭｰﾙ設定(&S)..."),
                  }),
            Popup("ﾍﾙﾌﾟ(&H)",
                  {
                      Item(ID_MANUAL, "ﾍﾙﾌﾟ(&H)..."),
                      Separator(),
                      Item(ID_APP_ABOUT, "ﾊﾞｰｼﾞｮﾝ情報(&A)..."),
                  }),
        }};
    return menu;
}

const Menu& ListPopupMenu() {
    // The commands sit one level down, in the single popup "Menu". They have the ids and order of
    // the main menu's edit popup, so a change to one list usually belongs in the other.
    static const Menu menu{
        IDR_LIST_POPUP,
        {
            Popup("Menu",
                  {
                      Item(ID_ENTRY_ADD, "追加"),
                      Item(ID_ENTRY_DELETE, "削除"),
                      Item(ID_ENTRY_COPY, "コピー作成"),
                      Separator(),
                      Item(ID_ENTRY_EDIT, "詳細設定"),
                      Separator(),
                      Item(ID_ENTRY_UP, "上へ移動"),
                      Item(ID_ENTRY_DOWN, "下へ移動"),
                  }),
        }};
    return menu;
}

const Menu& TrayPopupMenu() {
    // Running and exiting use the same ids as in the main menu; only ID_TRAY_SHOWHIDE appears in
    // this menu alone.
    static const Menu menu{
        IDR_TRAY_POPUP,
        {
            Popup("Tray",
                  {
                      Item(ID_TRAY_SHOWHIDE, "ｳｨﾝﾄﾞｳの表示/非表示(&W)"),
                      Separator(),
                      Item(ID_RUN_CHECKED, "選択項目のみﾊﾞｯｸｱｯﾌﾟを実行(&C)"),
                      Item(ID_RUN_ALL, "すべてのﾊﾞｯｸｱｯﾌﾟを実行(&E)"),
                      Separator(),
                      Item(ID_APP_EXIT, "ｱﾌﾟﾘｹｰｼｮﾝの終了(&X)"),
                  }),
        }};
    return menu;
}
// clang-format on

}  // namespace

// Builds only the menu asked for. Ids are unique only within a kind of resource: 133 is the list's
// menu here, but also the dialog IDD_DIRPROP_PRESS.
const Menu* FindMenu(int id) {
    if (id == IDR_MAINFRAME) return &MainMenu();
    if (id == IDR_LIST_POPUP) return &ListPopupMenu();
    if (id == IDR_TRAY_POPUP) return &TrayPopupMenu();
    return nullptr;
}

}  // namespace res
