#pragma once
// The schedule dialog (template 150): whether and when backups start by
// themselves, what they take, the settings file they run, and whether the
// program stays in the tray. It only exchanges values; the schedule command
// stores them and puts them on the system's timer.

#include <cstdint>
#include <string>

#include "ui/framework/CDialog.h"

struct AppSettings;

class ScheduleDlg : public fw::CDialog {
    Q_OBJECT
public:
    explicit ScheduleDlg(QWidget* parent = nullptr);

    // The TASK settings and BASE/TaskTray in and out. The dialog shows hours
    // and minutes; the seconds of a stored start time are kept.
    void SetTaskData(const AppSettings& settings);
    void GetTaskData(AppSettings& settings) const;

    int TASK_AutoStart = 0;
    std::uint32_t hour = 0;
    std::uint32_t minute = 0;
    int days[7] = {0, 0, 0, 0, 0, 0, 0};  // Sunday first
    int TASK_OnlySelectedItemBackup = 0;
    int BASE_TaskTray = 0;

    std::string settingsFile;  // the file the schedule runs; "" when none is saved
    std::string noteText;      // said under the file: unsaved, not yet installed
    std::string stateText;     // what is installed now
    std::string nextText;      // its next start

protected:
    void DoDataExchange(fw::CDataExchange& dx) override;
    bool OnInitDialog() override;
    void OnOK() override;

private:
    // The time, days and choice of entries follow the automatic-start box.
    void ApplyAutoStartRule();
    bool AnyDay() const;

    int keptSeconds_ = 0;
};
