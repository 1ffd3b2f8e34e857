#include "hardware/linux/changes/polkit_change.h"

#include "platform/program_folder.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <vector>

extern char** environ;

namespace hardware::linuxhost {
namespace {

// pkexec's own ends: not authorized (or no authority to ask), and the dialog dismissed.
constexpr int kPkexecNotAuthorized = 127;
constexpr int kPkexecDismissed = 126;
// What the helper says is read up to this much; the rest is not a message any more.
constexpr size_t kMessageLimit = 4096;

std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

} // namespace

std::filesystem::path ChangeHelperPath() {
    const std::filesystem::path programs = platform::ProgramFolder();
    // Where the install put it beside the programs, as the installed policy names it.
    const std::filesystem::path installed =
        (programs / PROBIX_HELPER_FROM_PROGRAMS / kChangeHelperName).lexically_normal();
    std::error_code ec;
    return std::filesystem::exists(installed, ec) ? installed : programs / kChangeHelperName;
}

Outcome ChangeThroughPolkit(const std::string& interface, const AskedValues& values) {
    const std::string helper = ChangeHelperPath().string();
    // pkexec's own agent asks on a terminal when there is one; a desktop's agent asks otherwise.
    std::vector<std::string> arguments{"pkexec", helper, interface};
    // A value taken out of the key goes as the name alone.
    for (const auto& [name, value] : values)
        arguments.push_back(value ? name + "=" + *value : name);
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        return Outcome::Failed(ERROR_ACCESS_DENIED,
                               std::string("polkit could not be asked: ") + std::strerror(errno));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], STDERR_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, "pkexec", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    std::string message;
    std::array<char, 512> chunk{};
    ssize_t got = 0;
    while (spawned == 0 && (got = ::read(pipe[0], chunk.data(), chunk.size())) != 0) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        if (message.size() < kMessageLimit)
            message.append(chunk.data(), static_cast<size_t>(got));
    }
    ::close(pipe[0]);
    if (spawned != 0) {
        return Outcome::Failed(ERROR_ACCESS_DENIED,
                               "polkit cannot be asked: pkexec is not installed");
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    message = Trimmed(message.substr(0, kMessageLimit));
    if (code == 0)
        return Outcome::Done();
    if (code == kPkexecNotAuthorized || code == kPkexecDismissed || code < 0) {
        // pkexec's first line says why; the rest is its notice to the administrator.
        message = message.substr(0, message.find('\n'));
        return Outcome::Failed(ERROR_ACCESS_DENIED,
                               std::string("polkit did not grant ") + kChangeAction +
                                   (message.empty() ? "" : " (" + message + ")"));
    }
    return Outcome::Failed(ERROR_INVALID_PARAMETER,
                           message.empty() ? interface + " was not changed" : message);
}

} // namespace hardware::linuxhost
