/*
 * Switches the program's launch at log-on by keeping two records in step: a registry Run value and
 * an XDG autostart desktop entry. Enabling writes the desktop entry first and the Run value
 * second, taking the entry away again if the value fails; disabling goes by the Run value first.
 * The entry's Exec line is put together from the program's name or path, the machine folder and
 * the host choice, then passes through two layers of desktop-entry escaping. No state is kept
 * between calls, so each one opens the key and works out the paths afresh.
 */
#include "core/startup_launch.h"

#include "hardware/selection/hardware_selection.h"

#include "platform/machine_folder.h"
#include "platform/registry/opened_key.h"
#include "platform/registry/registry.h"
#include "platform/shared_file.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string_view>
#include <system_error>

namespace core {
namespace {

using protocol::settings::kApplicationName;
using protocol::settings::kRunKey;

// The key of the programs started at log-on; none when it does not open.
platform::OpenedKey OpenRunKey() {
    platform::OpenedKey key;
    // The result code is dropped here because callers test the returned key itself before using
    // it.
    RegOpenKeyA(HKEY_LOCAL_MACHINE, kRunKey, key.Receive());
    return key;
}

// The program as the entry starts it: by name alone when PATH finds this very file.
std::string ProgramArgument(const std::filesystem::path& program) {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "";
    // The bound is <= so that the last folder, which no colon follows, is still tried. With
    // "/usr/bin:/opt" the passes take 0 to 8, then 9 to 13, and start becomes 14, which ends the
    // loop.
    for (size_t start = 0; start <= folders.size();) {
        const size_t end = std::min(folders.find(':', start), folders.size());
        const std::filesystem::path found =
            std::filesystem::path(folders.substr(start, end - start)) / kApplicationName;
        std::error_code error;
        // Empty PATH entries are skipped by end > start. The comparison is of files, not of path
        // texts, so a link to the program counts as a match; a missing file only sets error and
        // the search goes on.
        if (end > start && std::filesystem::equivalent(found, program, error))
            return kApplicationName;
        if (end > start && std::filesystem::exists(found, error))
            break; // PATH finds another Probix4420 first
        start = end + 1;
    }
    return program.string();
}

// Writes the whole entry to a ".new" file beside the target and then renames it, so a launcher
// finds either the old entry or the complete new one.
bool WriteAutostartFile(const std::string& appDir) {
    const std::filesystem::path file = AutostartFile();
    std::error_code error;
    if (!platform::MakePrivateFolders(file.parent_path(), error))
        return false;
    const std::filesystem::path temporary = file.string() + ".new";
    const std::filesystem::path folder = platform::MachineFolder();
    // This one flag decides both the PROBIX_PREFIX part of Exec and the Path line. They must
    // agree, as the "." in Exec means the folder that Path names.
    const bool defaultFolder = folder == platform::DefaultMachineFolder();
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << "[Desktop Entry]\n"
               "Type=Application\n"
               "Name=Probix4420\n"
               "Comment=VNL4420/4410 LAN utility, started hidden in the tray\n"
               "Icon=probix4420\n"
               "Exec="
            << AutostartExec(ProgramArgument(ProgramFile(appDir)), defaultFolder,
                             hardware::HostChosen())
            << "\n";
        if (!defaultFolder)
            out << "Path=" << DesktopStringValue(folder.string()) << "\n";
        out << "Terminal=false\n"
               "X-GNOME-Autostart-enabled=true\n";
        // Flushing brings out write errors while they can still be reported; a file that did not
        // open fails here too. The scope then closes the stream before the rename.
        if (!out.flush())
            return false;
    }
    std::filesystem::rename(temporary, file, error);
    return !error;
}

} // namespace

// Applies two layers in a fixed order, since a reader undoes them in reverse. For a$b, quoting
// gives "a\$b" and the string-value rules then double the backslash: "a\\$b". An empty argument
// becomes a pair of quotes, so it still counts as an argument.
std::string DesktopExecArgument(const std::string& argument) {
    static constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
    const bool plain = !argument.empty() && argument.find_first_of(kReserved) == std::string::npos;
    // Quoting first: inside double quotes ", `, $ and \ take a backslash.
    std::string quoted = plain ? argument : "\"";
    if (!plain) {
        for (char c : argument) {
            if (c == '"' || c == '`' || c == '$' || c == '\\')
                quoted += '\\';
            quoted += c;
        }
        quoted += '"';
    }
    // Then the rules of every string value, which a reader undoes first, and field codes.
    std::string escaped;
    // A percent sign would start a field code in Exec, so 50% is written 50%%. It is not a
    // reserved character and causes no quoting by itself.
    for (char c : DesktopStringValue(quoted))
        escaped += c == '%' ? std::string("%%") : std::string(1, c);
    return escaped;
}

std::string DesktopStringValue(const std::string& text) {
    std::string escaped;
    for (size_t i = 0; i < text.size(); ++i) {
        switch (text[i]) {
        case '\\':
            escaped += "\\\\";
            break;
        case '\n':
            escaped += "\\n";
            break;
        case '\t':
            escaped += "\\t";
            break;
        case '\r':
            escaped += "\\r";
            break;
        case ' ':
            // Only a space at index 0 needs the escape, because readers drop blanks after the
            // equals sign: " a b" becomes "\sa b".
            escaped += i == 0 ? "\\s" : " ";
            break;
        default:
            escaped += text[i];
        }
    }
    return escaped;
}

// For /opt/my app/x with another folder and the host's adapters, the result is: env
// PROBIX_PREFIX=. "/opt/my app/x" --host /hw
std::string AutostartExec(const std::string& program, bool defaultFolder, bool host) {
    // The folder itself is the entry's working directory (Path=): a plain string value that
    // launchers take as it stands, where an argument's quoting rules differ from one launcher
    // to the next.
    return (defaultFolder ? "" : "env PROBIX_PREFIX=. ") + DesktopExecArgument(program) +
           (host ? " --host /hw" : " /hw");
}

std::string StartupLaunchCommand(const std::string& appDir) {
    return "\"" + appDir + "\\" + kApplicationName + "\" /hw";
}

std::filesystem::path ProgramFile(const std::string& appDir) {
    return std::filesystem::path(appDir) / kApplicationName;
}

std::filesystem::path AutostartFile() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::filesystem::path base;
    // A variable that is set but empty counts as unset and falls through to HOME.
    if (config && *config)
        base = config;
    else if (const char* home = std::getenv("HOME"))
        base = std::filesystem::path(home) / ".config";
    return base / "autostart" / "probix4420.desktop";
}

bool CanSwitchStartupLaunch(const std::string& appDir) {
    const platform::OpenedKey key = OpenRunKey();
    std::error_code error;
    return key && !appDir.empty() && std::filesystem::is_regular_file(ProgramFile(appDir), error);
}

bool EnableStartupLaunch(const std::string& appDir) {
    const platform::OpenedKey key = OpenRunKey();
    // The entry goes first because it can be taken back by deleting one file if the registry write
    // then fails.
    if (!key || !WriteAutostartFile(appDir))
        return false;
    const std::string command = StartupLaunchCommand(appDir);
    // The size counts the terminating null, which REG_SZ data has to include.
    if (RegSetValueExA(key.Get(), kApplicationName, 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(command.c_str()),
                       static_cast<DWORD>(command.size() + 1)) == ERROR_SUCCESS)
        return true;
    std::error_code error;
    std::filesystem::remove(AutostartFile(), error);
    return false;
}

bool DisableStartupLaunch() {
    const platform::OpenedKey key = OpenRunKey();
    // A Run value that is already absent also makes the delete fail, and the autostart entry is
    // then left in place. Once the value is gone, the result is true whatever happens to the file.
    if (!key || RegDeleteValueA(key.Get(), kApplicationName) != ERROR_SUCCESS)
        return false;
    std::error_code error;
    std::filesystem::remove(AutostartFile(), error);
    return true;
}

} // namespace core
