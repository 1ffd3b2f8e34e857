#include "hardware/linux/changes/change_journal.h"

#include "hardware/linux/changes/change_files.h"

#include "hardware/mac_address.h"
#include "hardware/registry_writer.h"

#include "platform/machine_folder.h"
#include "platform/shared_file.h"

#include <fcntl.h>
#include <net/if.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;

namespace hardware::linuxhost {
namespace {

constexpr const char* kFirstLine = "probix-interface-change 1";
constexpr const char* kJournalSuffix = ".journal";
// A journal holds a few addresses and routes; a larger file is no journal of ours.
constexpr size_t kLargestJournal = 8u << 20;

// The machine's journals when root may keep them there, else the machine folder's.
fs::path JournalFolder() {
    const fs::path machine = InterfaceChangeFolder();
    return machine.empty() ? MachineFolderChangeFiles() : machine / "changes";
}

bool FromHex(const std::string& text, std::vector<std::uint8_t>& bytes) {
    if (text.size() % 2 != 0)
        return false;
    bytes.clear();
    for (size_t at = 0; at < text.size(); at += 2) {
        std::uint8_t byte = 0;
        if (std::from_chars(text.data() + at, text.data() + at + 2, byte, 16).ptr !=
            text.data() + at + 2)
            return false;
        bytes.push_back(byte);
    }
    return true;
}

bool IsInterfaceName(const std::string& name) {
    return !name.empty() && name.size() < IFNAMSIZ && name != "." && name != ".." &&
           name.find_first_of("/ \t\n:") == std::string::npos;
}

} // namespace

ChangeJournal::ChangeJournal(int lockFd, std::string file)
    : m_lockFd(lockFd), m_file(std::move(file)) {}

ChangeRecord RecordOf(const std::string& interface, const LinkLayer& layer) {
    ChangeRecord record;
    record.interface = interface;
    record.index = layer.index;
    record.wasUp = layer.up;
    record.netns = CurrentNetworkNamespace().value_or(NetworkNamespace{});
    record.permanent = layer.permanent;
    record.addresses = {layer.address};
    return record;
}

ChangeJournal::~ChangeJournal() {
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

std::unique_ptr<ChangeJournal> ChangeJournal::Begin(int index, std::string& error) {
    std::error_code ec;
    const fs::path folder = JournalFolder();
    if (!platform::MakePrivateFolders(folder, ec)) {
        error = "cannot create " + folder.string() + ": " + ec.message();
        return nullptr;
    }
    const fs::path base = folder / InterfaceFileName(index);
    const int fd = LockChangeFile(base.string() + ".lock", LOCK_EX);
    if (fd < 0) {
        error = "cannot lock " + base.string() + ".lock: " + std::strerror(errno);
        return nullptr;
    }
    return std::unique_ptr<ChangeJournal>(new ChangeJournal(fd, base.string() + kJournalSuffix));
}

std::vector<std::unique_ptr<ChangeJournal>> ChangeJournal::Abandoned() {
    std::vector<std::unique_ptr<ChangeJournal>> journals;
    std::error_code ec;
    std::vector<fs::path> folders = {MachineFolderChangeFiles()};
    if (const fs::path machine = InterfaceChangeFolder(); !machine.empty())
        folders.push_back(machine / "changes");
    for (const auto& folder : folders)
        for (const auto& entry : fs::directory_iterator(folder, ec)) {
            const fs::path file = entry.path();
            if (file.extension() != kJournalSuffix || !entry.is_regular_file(ec))
                continue;
            // A running change holds its lock; one that can be taken has nobody behind it.
            const int fd =
                LockChangeFile(fs::path(file).replace_extension(".lock"), LOCK_EX | LOCK_NB);
            if (fd < 0)
                continue;
            // Its owner may have finished between the listing and the lock.
            if (!fs::exists(file, ec)) {
                ::close(fd);
                continue;
            }
            journals.push_back(
                std::unique_ptr<ChangeJournal>(new ChangeJournal(fd, file.string())));
        }
    return journals;
}

Outcome ChangeJournal::Write(const ChangeRecord& record) {
    std::ostringstream text;
    text << kFirstLine << "\ninterface " << record.interface << "\nindex " << record.index
         << "\nkey " << record.keyPath << "\nup " << (record.wasUp ? 1 : 0) << "\ndown "
         << (record.goingDown ? 1 : 0) << "\nnetns " << record.netns.Text() << "\n";
    if (!record.folder.empty())
        text << "folder " << record.folder << "\n";
    if (record.permanent)
        text << "permanent " << HexDigits(*record.permanent) << "\n";
    for (const auto& address : record.addresses)
        text << "mac " << HexDigits(address) << "\n";
    for (const auto& [name, value] : record.values)
        text << "value " << name << "=" << value << "\n";
    for (const auto& message : record.snapshot.addresses)
        text << "address " << HexDigits(message) << "\n";
    for (const auto& message : record.snapshot.routes)
        text << "route " << HexDigits(message) << "\n";
    const DWORD written = platform::ReplaceFileDurably(m_file, text.str(), 0, nullptr);
    if (written == ERROR_SUCCESS)
        return Outcome::Done();
    return Outcome::Failed(written, "the change's journal could not be written: " +
                                        platform::DescribeError(written));
}

bool ChangeJournal::Read(ChangeRecord& record) const {
    const auto text = ReadChangeFile(m_file, kLargestJournal, kFirstLine);
    if (!text)
        return false;
    std::istringstream lines(*text);
    std::string line;
    record = ChangeRecord{};
    bool hasIndex = false;
    while (std::getline(lines, line)) {
        const size_t space = line.find(' ');
        const std::string word = line.substr(0, space);
        const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
        std::vector<std::uint8_t> message;
        if (word == "interface")
            record.interface = rest;
        else if (word == "index")
            hasIndex = std::from_chars(rest.data(), rest.data() + rest.size(), record.index).ptr ==
                           rest.data() + rest.size() &&
                       record.index > 0;
        else if (word == "key")
            record.keyPath = rest;
        else if (word == "netns" && NetworkNamespace::Parse(rest))
            record.netns = *NetworkNamespace::Parse(rest);
        else if (word == "folder" && !rest.empty())
            record.folder = rest;
        else if (word == "permanent" && ParseMac(rest))
            record.permanent = ParseMac(rest);
        else if (word == "mac" && ParseMac(rest))
            record.addresses.push_back(*ParseMac(rest));
        else if (word == "up" || word == "down")
            (word == "up" ? record.wasUp : record.goingDown) = rest == "1";
        else if (word == "value" && rest.find('=') != std::string::npos && rest.front() != '=')
            record.values[rest.substr(0, rest.find('='))] = rest.substr(rest.find('=') + 1);
        else if ((word == "address" || word == "route") && FromHex(rest, message))
            (word == "address" ? record.snapshot.addresses : record.snapshot.routes)
                .push_back(std::move(message));
        else
            return false;
    }
    record.snapshot.index = record.index;
    // What a damaged or planted file could make this program send is refused whole.
    const std::string classKey = DriverKeyPath("");
    const auto ofThisInterface = [&](const auto& messages) {
        return std::all_of(messages.begin(), messages.end(),
                           [&](const auto& m) { return IsSnapshotMessage(m, record.index); });
    };
    return hasIndex && IsInterfaceName(record.interface) && record.netns.inode != 0 &&
           (record.permanent || !record.addresses.empty()) &&
           record.keyPath.compare(0, classKey.size(), classKey) == 0 &&
           record.keyPath.size() > classKey.size() &&
           record.keyPath.find('\\', classKey.size()) == std::string::npos &&
           ofThisInterface(record.snapshot.addresses) && ofThisInterface(record.snapshot.routes);
}

void ChangeJournal::Remove() {
    RemoveChangeFile(m_file);
}

} // namespace hardware::linuxhost
