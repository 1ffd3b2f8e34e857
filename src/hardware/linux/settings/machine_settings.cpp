/*
 * Keeps a small text file of interface, property and value, parsed into nested maps on each call
 * rather than held in memory. Reading opens the file, checks its type, owner and mode on the open
 * descriptor, and only then parses it. Recording reads the same way, merges one interface's
 * changes into the map and replaces the whole file, so the other interfaces' lines are carried
 * over from what was parsed.
 */
#include "hardware/linux/settings/machine_settings.h"

#include "platform/shared_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

namespace fs = std::filesystem;

namespace hardware::linuxhost {
namespace {

constexpr const char* kFirstLine = "probix-machine-settings 1";
// A few properties of a few dozen interfaces; a larger file is none of ours.
constexpr size_t kLargestFile = 1u << 20;

using Recorded = std::map<std::string, std::map<std::string, std::string>>; // by interface

// Root's file, not a link, written by root alone; nothing when it is missing or not such a file.
std::optional<std::string> ReadOwnText(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    std::string text;
    // Checked on the open descriptor rather than the path, so the file examined is the file read
    // even if the path is replaced meanwhile. 022 covers the write bits of group and others: mode
    // 0644 passes, 0664 does not.
    const bool ours =
        ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == 0 && (st.st_mode & 022) == 0;
    const bool read = ours && platform::ReadWholeFile(fd, text, kLargestFile);
    ::close(fd);
    return read ? std::optional<std::string>(text) : std::nullopt;
}

Recorded Parse(const std::string& text) {
    Recorded recorded;
    std::istringstream lines(text);
    std::string line;
    if (!std::getline(lines, line) || line != kFirstLine)
        return recorded;
    while (std::getline(lines, line)) {
        const size_t space = line.find(' ');
        // The search starts at the space, so an interface name may hold '=' itself, and only the
        // first '=' after the space divides. "eth0 Speed=a=b" gives property "Speed" with value
        // "a=b"; "eth0 Speed=" gives an empty value.
        const size_t equals = line.find('=', space == std::string::npos ? 0 : space);
        if (space == 0 || space == std::string::npos || equals == std::string::npos ||
            equals == space + 1)
            continue; // a line of no form of ours is passed over
        recorded[line.substr(0, space)][line.substr(space + 1, equals - space - 1)] =
            line.substr(equals + 1);
    }
    return recorded;
}

// A line break inside a name or value would split one record into two lines when the file is
// parsed again.
bool Writable(const std::string& text) {
    return text.find_first_of("\n\r") == std::string::npos;
}

} // namespace

fs::path MachineSettingsFile() {
    const char* moved = std::getenv("PROBIX_MACHINE_SETTINGS");
    return moved && *moved ? fs::path(moved) : fs::path("/var/lib/probix4420/settings");
}

std::map<std::string, std::string> RecordedSettings(const std::string& interface) {
    const auto text = ReadOwnText(MachineSettingsFile());
    if (!text)
        return {};
    Recorded recorded = Parse(*text);
    const auto found = recorded.find(interface);
    return found == recorded.end() ? std::map<std::string, std::string>() : found->second;
}

Outcome RecordSettings(const std::string& interface,
                       const std::map<std::string, std::optional<std::string>>& taken) {
    if (::geteuid() != 0 || taken.empty())
        return Outcome::Done();
    const fs::path file = MachineSettingsFile();
    // A missing or refused file counts as empty text, which parses to no records, so the first
    // recording starts from nothing.
    Recorded recorded = Parse(ReadOwnText(file).value_or(""));
    auto& values = recorded[interface];
    for (const auto& [name, value] : taken) {
        // An '=' in a property name would move the place where Parse divides the line; in a value
        // it does no harm. An entry that cannot be written is passed over while the others are
        // still recorded.
        if (!Writable(name) || name.find('=') != std::string::npos || (value && !Writable(*value)))
            continue;
        if (value)
            values[name] = *value;
        else
            values.erase(name);
    }
    // The lookup above creates the interface's entry even when nothing ends up in it. The
    // reference to its values is dead after this erase.
    if (values.empty())
        recorded.erase(interface);
    std::ostringstream text;
    text << kFirstLine << "\n";
    for (const auto& [name, settings] : recorded)
        for (const auto& [property, value] : settings)
            text << name << ' ' << property << '=' << value << "\n";
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    // Mode 0644 keeps the file within what ReadOwnText accepts. Only this status decides the
    // outcome; the error code from making the folder is not looked at.
    if (const DWORD written = platform::ReplaceFileDurably(file, text.str(), 0, nullptr,
                                                           platform::Durability::kDurable, 0644);
        written != ERROR_SUCCESS)
        return Outcome::Failed(written, "the machine's settings could not be kept: " +
                                            platform::DescribeError(written));
    return Outcome::Done();
}

} // namespace hardware::linuxhost
