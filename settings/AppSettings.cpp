/*
 * Ties each AppSettings member to one INI key through a single table, which the load and the save
 * both walk, so a key added there is both read and written. A load replaces every listed member,
 * using the table's fallback where the key is missing, so earlier values do not survive it.
 */
#include "settings/AppSettings.h"

#include "settings/IniFields.h"

namespace {

using settings::FieldKind;
using Field = settings::IniField<AppSettings>;

// The nullptr fills IniField's text slot, so that m lands in number.
Field Flag(const char* section, const char* key, int AppSettings::*m) {
    return {section, key, "0", FieldKind::Flag, nullptr, m};
}
Field Text(const char* section, const char* key, std::string AppSettings::*m) {
    return {section, key, "", FieldKind::Text, m};
}

// The section is set in every row, so the empty section name passed by ReadFrom and WriteTo is not
// used.
const Field kFields[] = {
    Flag("BASE", "DefSetRead", &AppSettings::BASE_DefSetRead),
    Text("BASE", "DefSetFile", &AppSettings::BASE_DefSetFile),
    Flag("BASE", "TaskTray", &AppSettings::BASE_TaskTray),
    Flag("LOG", "Enabled", &AppSettings::LOG_Enabled),
    Text("LOG", "Path", &AppSettings::LOG_Path),
    // Kept at 1000 or more, though nothing enforces the size.
    {"LOG", "MaxSize", "1000", FieldKind::Number, nullptr, &AppSettings::LOG_MaxSize, nullptr, 1000},
    Flag("TASK", "AutoStart", &AppSettings::TASK_AutoStart),
    Flag("TASK", "Sun", &AppSettings::TASK_Sun),
    Flag("TASK", "Mon", &AppSettings::TASK_Mon),
    Flag("TASK", "Tue", &AppSettings::TASK_Tue),
    Flag("TASK", "Wed", &AppSettings::TASK_Wed),
    Flag("TASK", "Thu", &AppSettings::TASK_Thu),
    Flag("TASK", "Fri", &AppSettings::TASK_Fri),
    Flag("TASK", "Sat", &AppSettings::TASK_Sat),
    Flag("TASK", "OnlySelectedItemBackup", &AppSettings::TASK_OnlySelectedItemBackup),
    {"TASK", "StartTime", "", FieldKind::Number, nullptr, &AppSettings::TASK_StartTime},
};

}  // namespace

void AppSettings::ReadFrom(const platform::IniFile& ini) {
    for (const Field& f : kFields) settings::ReadField(ini, std::string(), f, *this);
}

// A key that fails to write does not stop the ones after it.
void AppSettings::WriteTo(platform::IniFile& ini) const {
    for (const Field& f : kFields) (void)settings::WriteField(ini, std::string(), f, *this);
}
