#pragma once
// The program's resources as plain data: menus, string table, dialog templates,
// toolbar and icon pictures. No toolkit here; ui/framework turns them into windows.

#include <string>
#include <vector>

#include "res/ResourceIds.h"

namespace res {

// One menu item. A separator has id 0 and no text; a submenu has items.
struct MenuItem {
    int id = 0;
    std::string text;
    std::vector<MenuItem> items;
    bool IsSeparator() const { return id == 0 && text.empty(); }
    bool IsPopup() const { return !items.empty(); }
};

struct Menu {
    int id = 0;
    std::vector<MenuItem> items;  // the bar's (or popup resource's) top-level items
};

// nullptr when there is no such menu.
const Menu* FindMenu(int id);

// The string table. Returns false and leaves text alone when id has no entry.
bool LoadString(int id, std::string& text);
// The string, or "" when there is none.
std::string String(int id);
// A command's status-bar prompt: its string up to the first "\n".
std::string PromptOf(int id);
// A command's tooltip: the part after "\n", or "" when it has none.
std::string TooltipOf(int id);

// Dialog templates, positions and sizes in dialog units.
enum class ControlKind {
    PushButton,
    DefPushButton,
    CheckBox,     // automatic check box
    RadioButton,  // automatic radio button
    Edit,
    Label,        // static text
    GroupBox,
    Icon,         // static icon; text holds the icon's id in decimal
    ListBox,
    ComboBox,
    ListView,     // the system list view; its styles are the CF_LV_ flags
    Progress,     // the system progress bar, 0 to 100
};

// Control flags.
enum : unsigned {
    CF_HIDDEN = 1u << 0,
    CF_DISABLED = 1u << 1,
    CF_NUMBER = 1u << 2,       // edit: digits only
    CF_AUTOHSCROLL = 1u << 3,  // edit: scrolls horizontally
    CF_READONLY = 1u << 4,
    CF_GROUP = 1u << 5,
    CF_TABSTOP = 1u << 6,
    CF_RIGHT = 1u << 7,        // label: right-aligned
    CF_CENTER = 1u << 8,       // label: centred
    CF_BORDER = 1u << 9,
    CF_ACCEPTFILES = 1u << 10, // files may be dropped on it
    CF_LV_REPORT = 1u << 11,   // list view: report view (rows and columns)
    CF_LV_NOCOLUMNHEADER = 1u << 12,
    CF_LV_SINGLESEL = 1u << 13,
    CF_LV_SORTASCENDING = 1u << 14,
};

// Dialog style flags.
enum : unsigned {
    DS_CAPTION = 1u << 0,
    DS_SYSMENU = 1u << 1,      // system menu, and with it the close box
    DS_MODALFRAME = 1u << 2,
    DS_CHILD = 1u << 3,        // a property page
    DS_CENTER = 1u << 4,       // centred on the screen
    DS_DISABLED = 1u << 5,
    DS_SETFOREGROUND = 1u << 6,
    DS_VISIBLE = 1u << 7,      // shown as soon as it is made
    DS_3DLOOK = 1u << 8,
    DS_ACCEPTFILES = 1u << 9,  // files may be dropped on the dialog
};

// The style of a property page's template: a child window with a caption, made
// disabled (the sheet enables it).
constexpr unsigned DS_PROPERTY_PAGE = DS_CHILD | DS_CAPTION | DS_DISABLED;

struct ControlTemplate {
    int id = IDC_STATIC;
    ControlKind kind = ControlKind::Label;
    std::string text;
    int x = 0, y = 0, w = 0, h = 0;
    unsigned flags = 0;
};

struct DialogTemplate {
    int id = 0;
    std::string caption;
    int w = 0, h = 0;               // client area
    std::string fontFace;           // as the resource names it
    int pointSize = 9;
    unsigned style = 0;
    std::vector<ControlTemplate> controls;  // in tab order
};

// nullptr when there is no such dialog.
const DialogTemplate* FindDialog(int id);

// Toolbar: button commands in order, 0 for a separator; one picture per button.
struct Toolbar {
    int id = 0;
    int buttonWidth = 16;
    int buttonHeight = 15;
    std::vector<int> buttons;
    // XPM pictures of the buttons that are not separators, in button order.
    std::vector<const char* const*> pictures;
};

const Toolbar* FindToolbar(int id);

// XPM picture of an icon; nullptr when there is none.
const char* const* IconXpm(int id);

}  // namespace res
