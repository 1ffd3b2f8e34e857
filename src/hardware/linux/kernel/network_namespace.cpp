/*
 * Identifies a network namespace by the device and inode that stat gives for its file, and looks
 * for a living holder of a given one. NetworkNamespaceLives searches the named namespaces and then
 * every process, both through AnyIn. The answer has three states: a match wins over everything,
 * and an entry that could not be looked into turns a "no" into "not known".
 */
#include "hardware/linux/kernel/network_namespace.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>

namespace hardware::linuxhost {
namespace {

std::optional<NetworkNamespace> NamespaceOf(const std::string& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0)
        return std::nullopt;
    return NetworkNamespace{static_cast<unsigned long long>(st.st_dev),
                            static_cast<unsigned long long>(st.st_ino)};
}

// Whether any entry of the folder whose name passes named() stands for the namespace.
std::optional<bool> AnyIn(const char* folder, bool (*named)(const char*), const char* inside,
                          const NetworkNamespace& wanted) {
    DIR* dir = ::opendir(folder);
    if (!dir)
        return false;
    bool found = false, unknown = false;
    while (const dirent* entry = ::readdir(dir)) {
        if (!named(entry->d_name))
            continue;
        const std::string file = std::string(folder) + "/" + entry->d_name + inside;
        const auto held = NamespaceOf(file);
        if (held && *held == wanted) {
            found = true;
            break;
        }
        // errno is still that of the stat in NamespaceOf. Other failures, such as a process that
        // ended during the walk, count as not holding the namespace.
        if (!held && errno == EACCES)
            unknown = true;
    }
    ::closedir(dir);
    if (found)
        return true;
    return unknown ? std::nullopt : std::optional<bool>(false);
}

// In /proc a name of digits alone is a process: "1234" passes, "self" and "net" do not.
bool IsProcess(const char* name) {
    return *name && std::all_of(name, name + std::strlen(name),
                                [](unsigned char c) { return std::isdigit(c); });
}

// Leaves out "." and "..", which readdir lists too.
bool IsNamed(const char* name) {
    return *name && *name != '.';
}

} // namespace

std::string NetworkNamespace::Text() const {
    return std::to_string(device) + ":" + std::to_string(inode);
}

// Both numbers must fill their side of the colon: "4:4026531840" gives device 4 and that inode,
// while "4:", "4:12x" and an inode of 0 give nothing.
std::optional<NetworkNamespace> NetworkNamespace::Parse(const std::string& text) {
    const size_t colon = text.find(':');
    NetworkNamespace parsed;
    const char* end = text.data() + text.size();
    if (colon == std::string::npos ||
        std::from_chars(text.data(), text.data() + colon, parsed.device).ptr !=
            text.data() + colon ||
        std::from_chars(text.data() + colon + 1, end, parsed.inode).ptr != end || parsed.inode == 0)
        return std::nullopt;
    return parsed;
}

std::optional<NetworkNamespace> CurrentNetworkNamespace() {
    return NamespaceOf("/proc/self/ns/net");
}

std::optional<bool> NetworkNamespaceLives(const NetworkNamespace& wanted) {
    const auto named = AnyIn("/run/netns", IsNamed, "", wanted);
    if (named.value_or(false))
        return true;
    // The longer walk, one stat per process, is spared when a named namespace has matched already.
    const auto held = AnyIn("/proc", IsProcess, "/ns/net", wanted);
    if (held.value_or(false))
        return true;
    if (!named || !held)
        return std::nullopt;
    return false;
}

} // namespace hardware::linuxhost
