/*
 * Starts a helper through pkexec, collects what it prints and turns a failed run into an outcome.
 * RunThroughPkexec spawns the process with two pipes, drains both until they end, and only then
 * waits for the exit. HelperRefusal reads the resulting HelperRun and tells a polkit refusal from
 * the helper's own complaint. It is meant for runs that did not succeed, as it has no answer for
 * success.
 */
#include "hardware/linux/changes/pkexec_run.h"

#include "platform/program_folder.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>

extern char** environ;

namespace hardware::linuxhost {
namespace {

// pkexec's own ends: not authorized (or no authority to ask), and the dialog dismissed.
constexpr int kPkexecNotAuthorized = 127;
constexpr int kPkexecDismissed = 126;
// What the helper says is read up to this much; the rest is not a message any more.
constexpr size_t kReadLimit = 65536;

// Only the end is trimmed; line breaks inside stay, since HelperRefusal cuts at the first one.
std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// Reads both pipes to their ends, keeping up to the limit of each.
void ReadBoth(int outFd, int errFd, std::string& out, std::string& err) {
    // Both pipes are polled together: reading one to its end first could block forever while the
    // child waits on the other, full pipe.
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string* into[2] = {&out, &err};
    std::array<char, 4096> chunk{};
    int open = 2;
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const ssize_t got = ::read(fds[i].fd, chunk.data(), chunk.size());
            if (got < 0 && errno == EINTR)
                continue;
            // End of file and a read error both retire the pipe. poll skips an entry with a
            // negative descriptor, and the loop ends once both are retired.
            if (got <= 0) {
                fds[i].fd = -1;
                --open;
                continue;
            }
            // Output past the limit is still read but dropped, so that the helper never stalls on
            // a full pipe. The size is checked before the append, so a text of 65535 bytes can
            // still grow by one chunk, to 69631.
            if (into[i]->size() < kReadLimit)
                into[i]->append(chunk.data(), static_cast<size_t>(got));
        }
    }
}

} // namespace

std::filesystem::path HelperPath(const std::string& name) {
    const std::filesystem::path programs = platform::ProgramFolder();
    // Where the install put it beside the programs, as the installed policy names it.
    const std::filesystem::path installed =
        (programs / PROBIX_HELPER_FROM_PROGRAMS / name).lexically_normal();
    // The error code overload keeps exists from throwing; a path that cannot be examined counts as
    // not installed.
    std::error_code ec;
    return std::filesystem::exists(installed, ec) ? installed : programs / name;
}

HelperRun RunThroughPkexec(const std::filesystem::path& helper,
                           const std::vector<std::string>& arguments) {
    HelperRun run;
    std::vector<std::string> words{"pkexec", helper.string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    // These pointers lead into the strings of words, which must not be changed or moved until the
    // spawn is done.
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    int out[2], err[2];
    // Close-on-exec keeps the pipes' own descriptors out of the helper; it gets only the
    // duplicates made as its standard output and error.
    if (::pipe2(out, O_CLOEXEC) != 0)
        return run;
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    pid_t pid = -1;
    run.spawned = posix_spawnp(&pid, "pkexec", &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    // This process has closed its write ends by now. With one still open here, the read would
    // never see the end of the pipe.
    if (run.spawned)
        ReadBoth(out[0], err[0], run.output, run.message);
    ::close(out[0]);
    ::close(err[0]);
    if (!run.spawned)
        return run;
    int status = 0;
    // A signal can interrupt the wait; it is repeated so that the child is reaped and status is
    // filled.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal has no exit code and gives -1, which HelperRefusal handles
    // together with pkexec's own codes.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.message = Trimmed(run.message);
    return run;
}

Outcome HelperRefusal(const HelperRun& run, const std::string& action,
                      const std::string& otherwise) {
    if (!run.spawned)
        return Outcome::Failed(ERROR_ACCESS_DENIED,
                               "polkit cannot be asked: pkexec is not installed");
    if (run.exitCode == kPkexecNotAuthorized || run.exitCode == kPkexecDismissed ||
        run.exitCode < 0) {
        // pkexec's first line says why; the rest is its notice to the administrator.
        const std::string first = run.message.substr(0, run.message.find('\n'));
        return Outcome::Failed(ERROR_ACCESS_DENIED, "polkit did not grant " + action +
                                                        (first.empty() ? "" : " (" + first + ")"));
    }
    return Outcome::Failed(ERROR_INVALID_PARAMETER, run.message.empty() ? otherwise : run.message);
}

} // namespace hardware::linuxhost
