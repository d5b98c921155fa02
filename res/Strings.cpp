// The string table: the entries the program loads by number.

#include <map>

#include "res/Resources.h"

namespace res {
namespace {

// The map is made on the first lookup, so it is ready whenever that comes, even during static
// initialisation. Keep ids unique: a map holds one entry for a number, and a second one would be
// dropped without a message.
const std::map<int, std::string>& Table() {
    static const std::map<int, std::string> table{
        // Template string: window title, document name, new-document name, filter name,
        // extension, registry type name, registry description.
        {IDR_MAINFRAME, "Brennick for Windows\n\nBrennick\n\n\nBrennick.Document\nBrennick Document"},
        {IDP_OLE_INIT_FAILED,
         "OLE の初期化に失敗しました。 OLE ﾗｲﾌﾞﾗﾘのﾊﾞｰｼﾞｮﾝが正しいことを確認してください。"},
        {AFX_IDS_APP_TITLE, "Brennick"},
        {AFX_IDS_IDLEMESSAGE, "ﾚﾃﾞｨ"},

        {ID_SETTINGS_OPEN, "バックアップ設定を開きます"},
        {ID_SETTINGS_SAVE, "バックアップ設定を上書き保存します"},
        {ID_SETTINGS_SAVE_AS, "バックアップ設定を名前を付けて保存します"},
        {ID_RUN_CHECKED, "チェックボックスが選択されているディレクトリのバックアップを実行します"},
        {ID_RUN_ALL, "すべてのディレクトリのバックアップを実行します"},
        {ID_OPEN_LOG, "ﾊﾞｯｸｱｯﾌﾟﾛｸﾞを表示します"},
        {ID_APP_EXIT, "ｱﾌﾟﾘｹｰｼｮﾝを終了します\n終了"},
        {ID_ENTRY_ADD, "バックアップ対象ディレクトリを追加します"},
        {ID_ENTRY_DELETE, "バックアップ対象ディレクトリを削除します"},
        {ID_ENTRY_COPY, "バックアップ対象ディレクトリのコピーを作成します"},
        {ID_ENTRY_EDIT, "バックアップ対象ディレクトリを編集します"},
        {ID_ENTRY_UP, "バックアップ対象ディレクトリの順序を上へ移動します"},
        {ID_ENTRY_DOWN, "バックアップ対象ディレクトリの順序を下へ移動します"},
        {ID_VIEW_TOOLBAR, "ﾂｰﾙ ﾊﾞｰの 表示/非表示を変更します\nﾂｰﾙ ﾊﾞｰの表示切り替え"},
        {ID_VIEW_STATUS_BAR, "ｽﾃｰﾀｽ ﾊﾞｰの 表示/非表示を変更します\nｽﾃｰﾀｽ ﾊﾞｰの表示切り替え"},
        {ID_OPTIONS, "ｵﾌﾟｼｮﾝを変更します"},
        {ID_SCHEDULE, "自動ﾊﾞｯｸｱｯﾌﾟのｽｹｼﾞｭｰﾙとﾀｽｸﾄﾚｲへの常駐を設定します"},
        {ID_TRAY_SHOWHIDE, "ﾒｲﾝ ｳｨﾝﾄﾞｳを表示または非表示にします"},
        {ID_MANUAL, "Brennickの操作マニュアルを表示します"},
        {ID_VIEW_LOG, "ﾊﾞｯｸｱｯﾌﾟﾛｸﾞをこのﾌﾟﾛｸﾞﾗﾑで表示します"},
        {ID_APP_ABOUT, "ﾌﾟﾛｸﾞﾗﾑの情報、ﾊﾞｰｼﾞｮﾝそして著作権を表示します\nﾊﾞｰｼﾞｮﾝ情報"},

        {ID_INDICATOR_KANA, "ｶﾅ"},
        {ID_INDICATOR_CAPS, "CAP"},
        {ID_INDICATOR_NUM, "NUM"},
        {ID_INDICATOR_SCRL, "SCRL"},
    };
    return table;
}

}  // namespace

// The text is assigned only after a hit; String() relies on this to return "" for an unknown id.
bool LoadString(int id, std::string& text) {
    auto it = Table().find(id);
    if (it == Table().end()) return false;
    text = it->second;
    return true;
}

// An id without an entry and an entry with empty text look the same here; LoadString() tells them
// apart.
std::string String(int id) {
    std::string text;
    LoadString(id, text);
    return text;
}

// Without a line break find() gives npos, and substr() then returns the whole string.
std::string PromptOf(int id) {
    std::string text = String(id);
    return text.substr(0, text.find('\n'));
}

// The test for npos is needed: npos + 1 wraps to 0, and the whole prompt would come back as the
// tooltip. For ID_APP_EXIT the result is "終了".
std::string TooltipOf(int id) {
    std::string text = String(id);
    auto nl = text.find('\n');
    return nl == std::string::npos ? std::string() : text.substr(nl + 1);
}

}  // namespace res
