// The schedule command and the tray icon it switches on. The command shows the
// dialog with what the system's timer holds now; OK stores the TASK settings
// and BASE/TaskTray in the document, writes the application settings at once so
// that the file and the timer agree, and installs, replaces or removes ours.

#include <cstdlib>
#include <ctime>

#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/ScheduleInstaller.h"
#include "platform/ScheduleText.h"
#include "settings/CBrennickDoc.h"
#include "ui/dialogs/ScheduleDlg.h"
#include "ui/frame/CMainFrame.h"
#include "ui/frame/ResidentIcon.h"
#include "ui/framework/MessageBox.h"
#include "ui/list/CBrennickView.h"

namespace {

platform::WeekSchedule ScheduleOf(const AppSettings& s) {
    platform::WeekSchedule w;
    const int flags[7] = {s.TASK_Sun, s.TASK_Mon, s.TASK_Tue, s.TASK_Wed, s.TASK_Thu, s.TASK_Fri, s.TASK_Sat};
    for (int d = 0; d < 7; ++d) w.days[d] = flags[d] == 1;
    w.startTime = s.TASK_StartTime;
    return w;
}

bool AsksForSchedule(const AppSettings& s) { return s.TASK_AutoStart == 1 && ScheduleOf(s).AnyDay(); }

std::string StateText(const platform::InstalledSchedule& installed) {
    switch (installed.backend) {
    case platform::ScheduleBackend::SystemdUser:
        return "登録状況: systemd ﾕｰｻﾞｰ ﾀｲﾏｰ (" + installed.when + ")";
    case platform::ScheduleBackend::Crontab: return "登録状況: crontab (" + installed.when + ")";
    case platform::ScheduleBackend::None: break;
    }
    if (!installed.error.empty()) return "登録状況: 確認できません (" + installed.error + ")";
    return "登録状況: 登録されていません";
}

std::string NextText(const platform::InstalledSchedule& installed) {
    if (installed.backend == platform::ScheduleBackend::None || !installed.known) return "次回の実行: -";
    const long long next = platform::NextRunTime(installed.schedule, static_cast<long long>(std::time(nullptr)));
    return "次回の実行: " + (next < 0 ? std::string("-") : platform::LocalTimeText(next));
}

// The XDG directories of this session, so that the run reads the same
// Brennick.ini and leaves its record where the window looks.
std::vector<std::pair<std::string, std::string>> SessionDirectories() {
    std::vector<std::pair<std::string, std::string>> env;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_STATE_HOME"}) {
        const char* value = std::getenv(name);
        if (value && value[0] == '/' && platform::IsSchedulablePath(value)) env.emplace_back(name, value);
    }
    return env;
}

// brennick-cli beside this program, so that a scheduled run loads no Qt; a
// copy of the program without it runs the schedule itself.
std::string ScheduledProgram() {
    const std::string dir = platform::ExecutableDir();
    platform::Attributes attributes;
    if (platform::GetAttributes(dir + "/brennick-cli", attributes) && !attributes.isDirectory)
        return dir + "/brennick-cli";
    return dir + "/brennick";
}

}  // namespace

void CMainFrame::OnSchedule() {
    CBrennickDoc* doc = doc_.get();
    if (!doc) return;
    const platform::ScheduleInstaller installer = platform::ScheduleInstaller::ForThisUser();
    const platform::InstalledSchedule installed = installer.Query();

    ScheduleDlg dlg(this);
    dlg.SetTaskData(*doc);
    dlg.settingsFile = doc->currentSettingsFile;
    dlg.stateText = StateText(installed);
    dlg.nextText = NextText(installed);
    const CBrennickView* view = GetActiveView();
    if (doc->currentSettingsFile.empty())
        dlg.noteText = "ﾊﾞｯｸｱｯﾌﾟ設定が保存されていません。ｽｹｼﾞｭｰﾙを設定する前に保存してください。";
    else if (view && view->listModified == 1)
        dlg.noteText = "ﾊﾞｯｸｱｯﾌﾟ設定の変更が保存されていません。ｽｹｼﾞｭｰﾙは保存されている内容で実行されます。";
    else if (AsksForSchedule(*doc) && installed.backend == platform::ScheduleBackend::None)
        // A file from elsewhere asks for a schedule: nothing runs until OK here.
        dlg.noteText = "設定ではｽｹｼﾞｭｰﾙが有効ですが、まだ登録されていません。OK で登録します。";
    if (dlg.DoModal() != IDOK) return;

    dlg.GetTaskData(*doc);
    doc->WriteAppSettings();
    UpdateResidentIcon();

    std::string error;
    bool done = false;
    if (AsksForSchedule(*doc)) {
        platform::ScheduledCommand command;
        command.program = ScheduledProgram();
        command.checkedOnly = doc->TASK_OnlySelectedItemBackup == 1;
        command.settingsFile = doc->currentSettingsFile;
        command.environment = SessionDirectories();
        done = installer.Install(ScheduleOf(*doc), command, error);
    } else {
        done = installer.Remove(error);
    }
    if (!done) fw::ErrorBox(this, "ｽｹｼﾞｭｰﾙの登録に失敗しました。\n" + error);
}

void CMainFrame::UpdateResidentIcon() {
    const bool wanted = doc_ && doc_->BASE_TaskTray == 1 && ResidentIcon::TrayAvailable();
    if (wanted && !resident_) {
        resident_ = new ResidentIcon(this);
    } else if (!wanted && resident_) {
        delete resident_;
        resident_ = nullptr;
        // Without the icon nothing could bring a hidden window back.
        if (isHidden()) ShowFromTray();
    }
}

void CMainFrame::ShowFromTray() {
    show();
    setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
}

void CMainFrame::OnTrayShowHide() {
    if (isHidden() || isMinimized()) ShowFromTray();
    else hide();
}
