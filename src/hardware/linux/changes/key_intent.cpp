#include "hardware/linux/changes/key_intent.h"

#include "hardware/linux/changes/change_files.h"
#include "hardware/registry_reader.h"
#include "hardware/registry_writer.h"
#include "protocol/driver_key.h"

#include "platform/shared_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

namespace fs = std::filesystem;

namespace hardware::linuxhost {
namespace {

namespace dk = protocol::driver_key;

constexpr const char* kFirstLine = "probix-key-intent 1";
constexpr const char* kSuffix = ".intent";
// An intent names a key and a few dozen properties; a larger file is none of ours.
constexpr size_t kLargestIntent = 64u << 10;

// The driver key's own name ("0003"): one intent per key at a time, as one set at a time.
std::string KeyName(const std::string& keyPath) {
    return keyPath.substr(keyPath.rfind('\\') + 1);
}

// A driver key of the network class and nothing else, with property names that are names.
bool IsOurs(const std::string& keyPath, const std::vector<std::string>& names) {
    const std::string classKey = dk::ClassKeyPath() + "\\";
    const auto plain = [](const std::string& name) {
        return !name.empty() && name.size() <= 255 &&
               name.find_first_of("\\\n") == std::string::npos;
    };
    return keyPath.size() > classKey.size() && keyPath.compare(0, classKey.size(), classKey) == 0 &&
           plain(keyPath.substr(classKey.size())) && std::all_of(names.begin(), names.end(), plain);
}

bool ReadIntent(const fs::path& file, std::string& keyPath, std::vector<std::string>& names) {
    const auto text = ReadChangeFile(file, kLargestIntent, kFirstLine);
    if (!text)
        return false;
    std::istringstream lines(*text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("key ", 0) == 0 && keyPath.empty())
            keyPath = line.substr(4);
        else if (line.rfind("name ", 0) == 0)
            names.push_back(line.substr(5));
        else
            return false;
    }
    return IsOurs(keyPath, names);
}

} // namespace

KeyIntent::KeyIntent(int lockFd, std::string file) : m_lockFd(lockFd), m_file(std::move(file)) {}

KeyIntent::~KeyIntent() {
    RemoveChangeFile(m_file);
    ::close(m_lockFd);
}

std::unique_ptr<KeyIntent> KeyIntent::Begin(const std::string& keyPath,
                                            const std::vector<std::string>& names,
                                            Outcome& refusal) {
    if (!IsOurs(keyPath, names)) {
        refusal = Outcome::Failed(ERROR_INVALID_PARAMETER, keyPath + " is no driver key");
        return nullptr;
    }
    std::error_code ec;
    if (!platform::MakePrivateFolders(MachineFolderChangeFiles(), ec)) {
        refusal = Outcome::Failed(ERROR_WRITE_FAULT, "cannot create " +
                                                         MachineFolderChangeFiles().string() +
                                                         ": " + ec.message());
        return nullptr;
    }
    const fs::path file = MachineFolderChangeFiles() / ("key" + KeyName(keyPath) + kSuffix);
    // Another set of the same key waits for this one's end.
    const int fd = LockChangeFile(file.string() + ".lock", LOCK_EX);
    if (fd < 0) {
        refusal = Outcome::Failed(ERROR_WRITE_FAULT, "cannot lock " + file.string() + ".lock");
        return nullptr;
    }
    std::ostringstream text;
    text << kFirstLine << "\nkey " << keyPath << "\n";
    for (const auto& name : names)
        text << "name " << name << "\n";
    if (const DWORD written = platform::ReplaceFileDurably(file, text.str(), 0, nullptr);
        written != ERROR_SUCCESS) {
        ::close(fd);
        refusal = Outcome::Failed(written, "the set's intent could not be written: " +
                                               platform::DescribeError(written));
        return nullptr;
    }
    return std::unique_ptr<KeyIntent>(new KeyIntent(fd, file.string()));
}

Outcome KeyIntent::RepairAbandoned() {
    Outcome problems;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(MachineFolderChangeFiles(), ec)) {
        const fs::path file = entry.path();
        if (file.extension() != kSuffix || !entry.is_regular_file(ec))
            continue;
        // A running set holds its lock; one that can be taken has nobody behind it.
        const int fd = LockChangeFile(file.string() + ".lock", LOCK_EX | LOCK_NB);
        if (fd < 0)
            continue;
        std::string keyPath;
        std::vector<std::string> names;
        if (fs::exists(file, ec) && ReadIntent(file, keyPath, names)) {
            // Each value the set was writing goes back to what the device held at the last
            // refresh; one without such a record is left as it is.
            RegistryWriter reg;
            for (const auto& name : names)
                if (const auto inEffect = KeyText(dk::ParamPath(keyPath, name), dk::kParamInEffect);
                    inEffect && KeyText(keyPath, name) != inEffect)
                    reg.Text(keyPath, name, *inEffect);
            if (reg.Status() != ERROR_SUCCESS) {
                // Kept for the next start to try again.
                problems.Add(Outcome::Failed(static_cast<DWORD>(reg.Status()),
                                             "the values a killed set left in " + keyPath +
                                                 " could not be set back"));
                ::close(fd);
                continue;
            }
        }
        RemoveChangeFile(file);
        ::close(fd);
    }
    return problems;
}

} // namespace hardware::linuxhost
