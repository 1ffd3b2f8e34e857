#include "core/adapter_test_claim.h"

#include "platform/machine_folder.h"
#include "platform/shared_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace core {

namespace {

std::filesystem::path ClaimFile(const std::string& mac) {
    std::string name = mac;
    name.erase(std::remove(name.begin(), name.end(), ':'), name.end());
    return platform::RunFolder() / "tests" / (name + ".lock");
}

std::string HolderOf(int fd) {
    char text[128] = {};
    const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
    std::string holder = got > 0 ? std::string(text, static_cast<size_t>(got)) : std::string();
    while (!holder.empty() && holder.back() == '\n')
        holder.pop_back();
    return holder.empty() ? "another program" : holder;
}

} // namespace

std::unique_ptr<AdapterTestClaim>
AdapterTestClaim::Take(const std::string& mac, const std::string& who, std::string& holder) {
    const auto file = ClaimFile(mac);
    std::error_code ec;
    platform::MakePrivateFolders(file.parent_path(), ec);
    const int fd = platform::OpenPrivateFile(file, O_RDWR | O_CREAT);
    // A machine folder that holds no claims (read only) cannot be shared for tests either; the
    // run goes on as it did before there were claims.
    if (fd < 0)
        return std::unique_ptr<AdapterTestClaim>(new AdapterTestClaim(-1));
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        holder = HolderOf(fd);
        ::close(fd);
        return nullptr;
    }
    const std::string text = who + " (process " + std::to_string(::getpid()) + ")\n";
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, text.data(), text.size(), 0) < 0)
        holder.clear(); // the claim holds all the same; only its name is missing
    return std::unique_ptr<AdapterTestClaim>(new AdapterTestClaim(fd));
}

AdapterTestClaim::~AdapterTestClaim() {
    if (m_fd >= 0)
        ::close(m_fd);
}

} // namespace core
