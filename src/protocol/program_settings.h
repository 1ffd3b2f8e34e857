// Where the program keeps its settings and its start-up launch in the registry, and each
// setting's value name and default: the installation writes them, the document reads them and
// the General page changes one.
#pragma once

#include <cstddef>

namespace protocol::settings {

constexpr const char* kApplicationName = "Probix4420";
constexpr const char* kSettingsKey = "SOFTWARE\\Probix4420";
constexpr const char* kRunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

// The values under kSettingsKey.
enum class Setting { kShowTrayIcon, kAppDir, kNotifyLinkChanges };

struct SettingValue {
    Setting setting;
    const char* name;
    // What a missing value means; the installation writes it too, but for AppDir, which is the
    // folder of the program that made the machine folder.
    const char* defaultText;
};
inline constexpr SettingValue kSettingValues[] = {
    {Setting::kShowTrayIcon, "ShowTrayIcon", "1"},
    {Setting::kAppDir, "AppDir", ""},
    // Whether the tray says when the current adapter's link goes down or comes up.
    {Setting::kNotifyLinkChanges, "NotifyLinkChanges", "1"},
};

constexpr const SettingValue& Value(Setting setting) {
    return kSettingValues[static_cast<std::size_t>(setting)];
}
static_assert(Value(Setting::kAppDir).setting == Setting::kAppDir &&
                  Value(Setting::kNotifyLinkChanges).setting == Setting::kNotifyLinkChanges,
              "kSettingValues is looked up by the setting's number");

} // namespace protocol::settings
