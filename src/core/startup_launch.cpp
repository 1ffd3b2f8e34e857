#include "core/startup_launch.h"

#include "platform/machine_folder.h"
#include "platform/registry/registry.h"

#include <cstdlib>
#include <fstream>
#include <system_error>

namespace shell {
namespace {

using settings::kApplicationName;
using settings::kRunKey;

class RunKey {
public:
    RunKey() : m_open(RegOpenKeyA(HKEY_LOCAL_MACHINE, kRunKey, &m_key) == ERROR_SUCCESS) {}
    ~RunKey() {
        if (m_open)
            RegCloseKey(m_key);
    }
    RunKey(const RunKey&) = delete;
    RunKey& operator=(const RunKey&) = delete;
    bool IsOpen() const { return m_open; }
    HKEY Get() const { return m_key; }

private:
    HKEY m_key = nullptr;
    bool m_open;
};

// A desktop entry's argument: quoted, with the characters that quoting keeps special escaped.
std::string DesktopQuote(const std::string& text) {
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

bool WriteAutostartFile(const std::string& appDir) {
    const std::filesystem::path file = AutostartFile();
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    if (error)
        return false;
    const std::filesystem::path temporary = file.string() + ".new";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << "[Desktop Entry]\n"
               "Type=Application\n"
               "Name=Probix4420\n"
               "Comment=VNL4420/4410 LAN utility, started hidden in the tray\n"
               "Icon=probix4420\n"
               "Exec=env "
            << DesktopQuote("PROBIX_PREFIX=" + platform::MachineFolder().string()) << ' '
            << DesktopQuote(ProgramFile(appDir).string())
            << " /hw\n"
               "Terminal=false\n"
               "X-GNOME-Autostart-enabled=true\n";
        if (!out.flush())
            return false;
    }
    std::filesystem::rename(temporary, file, error);
    return !error;
}

} // namespace

std::string StartupLaunchCommand(const std::string& appDir) {
    return "\"" + appDir + "\\" + kApplicationName + "\" /hw";
}

std::filesystem::path ProgramFile(const std::string& appDir) {
    return std::filesystem::path(appDir) / kApplicationName;
}

std::filesystem::path AutostartFile() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::filesystem::path base;
    if (config && *config)
        base = config;
    else if (const char* home = std::getenv("HOME"))
        base = std::filesystem::path(home) / ".config";
    return base / "autostart" / "probix4420.desktop";
}

bool CanSwitchStartupLaunch(const std::string& appDir) {
    RunKey key;
    std::error_code error;
    return key.IsOpen() && !appDir.empty() &&
           std::filesystem::is_regular_file(ProgramFile(appDir), error);
}

bool EnableStartupLaunch(const std::string& appDir) {
    RunKey key;
    if (!key.IsOpen() || !WriteAutostartFile(appDir))
        return false;
    const std::string command = StartupLaunchCommand(appDir);
    if (RegSetValueExA(key.Get(), kApplicationName, 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(command.c_str()),
                       static_cast<DWORD>(command.size() + 1)) == ERROR_SUCCESS)
        return true;
    std::error_code error;
    std::filesystem::remove(AutostartFile(), error);
    return false;
}

bool DisableStartupLaunch() {
    RunKey key;
    if (!key.IsOpen() || RegDeleteValueA(key.Get(), kApplicationName) != ERROR_SUCCESS)
        return false;
    std::error_code error;
    std::filesystem::remove(AutostartFile(), error);
    return true;
}

} // namespace shell
