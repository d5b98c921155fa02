/*
 * Carries the schedule settings from an AppSettings through the dialog and back. SetTaskData loads
 * the members before the dialog runs, DoDataExchange moves them between members and controls, and
 * GetTaskData copies them out afterwards. OnOK closes the dialog only when the exchange accepts
 * the values and, if an automatic start is set for some day, the settings file can be scheduled.
 */
#include "ui/dialogs/ScheduleDlg.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "platform/FileSystem.h"
#include "platform/ScheduleText.h"
#include "res/ResourceIds.h"
#include "settings/AppSettings.h"
#include "ui/framework/DataExchange.h"
#include "ui/framework/MessageBox.h"
#include "ui/framework/Text.h"

namespace {

const char kNoFile[] =
    "ｽｹｼﾞｭｰﾙで実行するﾊﾞｯｸｱｯﾌﾟ設定ﾌｧｲﾙがありません。\n先にﾊﾞｯｸｱｯﾌﾟ設定を保存してください。";
const char kUnschedulable[] =
    "このﾊﾞｯｸｱｯﾌﾟ設定ﾌｧｲﾙのﾊﾟｽはｽｹｼﾞｭｰﾙに登録できません。\n"
    "制御文字を含まない絶対ﾊﾟｽの名前で保存してください。";

}  // namespace

ScheduleDlg::ScheduleDlg(QWidget* parent) : fw::CDialog(IDD_SCHEDULE, parent) {
    MapCommand(IDC_SCHED_AUTOSTART, [this]() { ApplyAutoStartRule(); });
}

void ScheduleDlg::SetTaskData(const AppSettings& s) {
    TASK_AutoStart = s.TASK_AutoStart;
    const int t = s.TASK_StartTime;
    // A time outside the day is shown as its hours, which OK refuses until corrected.
    hour = t < 0 ? 0 : static_cast<std::uint32_t>(t / 3600);
    minute = t < 0 ? 0 : static_cast<std::uint32_t>(t / 60 % 60);
    // The edits hold no seconds, so they wait here for GetTaskData: 30630 becomes 8, 30 and 30
    // kept, and comes back as 30630. A time outside the day keeps none, and a negative one starts
    // at 0:00.
    keptSeconds_ = t >= 0 && t < 86400 ? t % 60 : 0;
    // The order, Sunday first, must match the table in GetTaskData and the control ids counted up
    // from IDC_SCHED_SUN.
    const int* flags[7] = {&s.TASK_Sun, &s.TASK_Mon, &s.TASK_Tue, &s.TASK_Wed, &s.TASK_Thu, &s.TASK_Fri, &s.TASK_Sat};
    for (int d = 0; d < 7; ++d) days[d] = *flags[d];
    TASK_OnlySelectedItemBackup = s.TASK_OnlySelectedItemBackup;
    BASE_TaskTray = s.BASE_TaskTray;
}

void ScheduleDlg::GetTaskData(AppSettings& s) const {
    s.TASK_AutoStart = TASK_AutoStart;
    // With hour and minute inside the exchange's ranges the sum stays within the day: 23:59 with
    // 59 kept seconds gives 86399.
    s.TASK_StartTime = static_cast<int>(hour * 3600 + minute * 60) + keptSeconds_;
    int* flags[7] = {&s.TASK_Sun, &s.TASK_Mon, &s.TASK_Tue, &s.TASK_Wed, &s.TASK_Thu, &s.TASK_Fri, &s.TASK_Sat};
    for (int d = 0; d < 7; ++d) *flags[d] = days[d];
    s.TASK_OnlySelectedItemBackup = TASK_OnlySelectedItemBackup;
    s.BASE_TaskTray = BASE_TaskTray;
}

void ScheduleDlg::DoDataExchange(fw::CDataExchange& dx) {
    dx.Check(IDC_SCHED_AUTOSTART, TASK_AutoStart);
    dx.Number(IDC_SCHED_HOUR, hour, 0, 23);
    dx.Number(IDC_SCHED_MINUTE, minute, 0, 59);
    for (int d = 0; d < 7; ++d) dx.Check(IDC_SCHED_SUN + d, days[d]);
    // Two radio buttons, one value: the second box shows the other choice.
    int all = TASK_OnlySelectedItemBackup == 1 ? 0 : 1;
    dx.Check(IDC_SCHED_ONLYSELECTED, TASK_OnlySelectedItemBackup);
    // What a save puts into all is dropped; the choice travels in TASK_OnlySelectedItemBackup
    // alone.
    dx.Check(IDC_SCHED_ALL, all);
    dx.Check(IDC_SCHED_TASKTRAY, BASE_TaskTray);
}

bool ScheduleDlg::OnInitDialog() {
    UpdateData(false);
    if (auto* file = Item<QLineEdit>(IDC_SCHED_FILE)) file->setText(fw::PathToQ(settingsFile));
    const std::pair<int, const std::string*> labels[] = {
        {IDC_SCHED_FILENOTE, &noteText}, {IDC_SCHED_STATE, &stateText}, {IDC_SCHED_NEXT, &nextText}};
    for (const auto& [id, text] : labels)
        if (auto* label = Item<QLabel>(id)) label->setText(fw::ToQ(*text));
    // Tab enters the pair of choices at the one chosen, as a group of option
    // buttons does; the arrows move between them.
    auto* only = Item<QRadioButton>(IDC_SCHED_ONLYSELECTED);
    auto* all = Item<QRadioButton>(IDC_SCHED_ALL);
    if (only && all) {
        auto follow = [only, all]() {
            // ClickFocus takes the button that is not chosen out of the Tab order but still lets
            // the mouse reach it.
            only->setFocusPolicy(only->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
            all->setFocusPolicy(all->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
        };
        // The first exchange ran before the connection below, so the policies are set once by
        // hand.
        follow();
        connect(only, &QRadioButton::toggled, this, follow);
    }
    ApplyAutoStartRule();
    if (QWidget* first = GetDlgItem(IDC_SCHED_AUTOSTART)) first->setFocus();
    return true;
}

void ScheduleDlg::ApplyAutoStartRule() {
    // Read the box alone: a refused time must not stop the rule.
    const auto* box = Item<QCheckBox>(IDC_SCHED_AUTOSTART);
    const bool on = box && box->isChecked();
    // Only the enabled state changes, so the time and ticks stay as entered. The tray box is left
    // out because it applies without a schedule too.
    for (int id : {IDC_SCHED_HOUR, IDC_SCHED_MINUTE, IDC_SCHED_ONLYSELECTED, IDC_SCHED_ALL})
        if (QWidget* w = GetDlgItem(id)) w->setEnabled(on);
    for (int d = 0; d < 7; ++d)
        if (QWidget* w = GetDlgItem(IDC_SCHED_SUN + d)) w->setEnabled(on);
}

bool ScheduleDlg::AnyDay() const {
    for (int d : days)
        if (d == 1) return true;
    return false;
}

void ScheduleDlg::OnOK() {
    if (!UpdateData(true)) return;
    // With the box off or no day ticked the file is not looked at, so OK works even before any
    // settings are saved.
    if (TASK_AutoStart == 1 && AnyDay()) {
        platform::Attributes attributes;
        // An empty path is refused before the file system is asked; a directory counts as no file.
        if (settingsFile.empty() || !platform::GetAttributes(settingsFile, attributes) || attributes.isDirectory) {
            fw::ErrorBox(this, kNoFile);
            return;
        }
        if (!platform::IsSchedulablePath(settingsFile)) {
            fw::ErrorBox(this, kUnschedulable);
            return;
        }
    }
    EndDialog(IDOK);
}
