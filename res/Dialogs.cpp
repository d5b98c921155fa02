// Dialog templates. Sizes and positions in dialog units, as the resources give them.

#include <map>

#include "res/Resources.h"

namespace res {
namespace {

// The resources name the Windows Japanese Gothic; ui/framework maps it to ours.
const char* const kDialogFont = "ＭＳ Ｐゴシック";

const std::map<int, DialogTemplate>& Table() {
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
    };
    return table;
}

}  // namespace

const DialogTemplate* FindDialog(int id) {
    auto it = Table().find(id);
    return it == Table().end() ? nullptr : &it->second;
}

}  // namespace res
