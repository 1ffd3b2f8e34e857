// A start of probix on this machine's own adapters beside `ip -j link`, in the same run: the wall
// time and the CPU (the child's user and system time) of `probix --host list --json` and of
// `ip -j link`, on this machine's interfaces and, as root, with 2 and with 64 interfaces (veth
// pairs, all listed as adapters, in a network namespace the benchmark makes, with its own sysfs).
// Every start but the first finds what the one before found. The drivers' fixed wait is taken
// out by the clock's scale. Goals: at most 8 ms of CPU; a wall time at most 3 times ip's; with 64
// interfaces at most twice the time with 2.
#include <benchmark/benchmark.h>

#include <sched.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct ChildCost {
    double wallSeconds = 0;
    double cpuMs = 0;
    bool ok = false;
};

// Runs a program with its output thrown away and says what it cost.
ChildCost Run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    ChildCost cost;
    const auto begin = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return cost;
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid)
        return cost;
    cost.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    cost.cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                 (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    cost.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return cost;
}

bool Shell(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

// A network namespace of the benchmark's own with that many veth interfaces (0: this machine's
// own interfaces, untouched), with sysfs showing it; false when that cannot be made.
bool UseInterfaces(int interfaces) {
    static int current = 0;
    if (interfaces == current)
        return true;
    static const bool privateMounts =
        ::unshare(CLONE_NEWNS) == 0 &&
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    if (!privateMounts || ::unshare(CLONE_NEWNET) != 0 ||
        ::mount("sysfs", "/sys", "sysfs", 0, nullptr) != 0)
        return false;
    current = interfaces;
    std::string batch;
    for (int pair = 0; pair < interfaces / 2; ++pair)
        batch += "link add pbxs" + std::to_string(pair) + " type veth peer name pbxt" +
                 std::to_string(pair) + "\n";
    return Shell("ip link set lo up") &&
           (batch.empty() || Shell("printf '" + batch + "' | ip -batch -"));
}

// A machine folder for the starts, made by the first of them and removed at the end.
const std::string& MachineFolder() {
    struct Folder {
        Folder() {
            std::string pattern =
                (std::filesystem::temp_directory_path() / "probix-host-start-XXXXXX").string();
            root = ::mkdtemp(pattern.data());
        }
        ~Folder() {
            std::error_code ec;
            std::filesystem::remove_all(root, ec);
        }
        std::string root;
        std::string machine = root + "/machine";
    };
    static const Folder folder;
    return folder.machine;
}

void Measure(benchmark::State& state, const std::vector<std::string>& command) {
    const int interfaces = static_cast<int>(state.range(0));
    if (!UseInterfaces(interfaces)) {
        state.SkipWithError("a network namespace needs root");
        return;
    }
    ::setenv("PROBIX_PREFIX", MachineFolder().c_str(), 1);
    ::setenv("PROBIX_TIME_SCALE", "1000", 1);
    ::setenv("PROBIX_HOST_VIRTUAL", state.range(1) != 0 ? "1" : "0", 1);
    if (!Run(command).ok) { // the first start after a change brings the keys in line
        state.SkipWithError("the command failed");
        return;
    }
    double cpuMs = 0;
    for (auto _ : state) {
        const ChildCost cost = Run(command);
        state.SetIterationTime(cost.wallSeconds);
        cpuMs += cost.cpuMs;
    }
    state.counters["cpu_ms"] = benchmark::Counter(cpuMs, benchmark::Counter::kAvgIterations);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Each case runs probix and ip beside each other. Arguments: how many interfaces (0: this
    // machine's own, first, since a namespace once entered stays) and whether veths are listed as
    // adapters (PROBIX_HOST_VIRTUAL=1) or, as by default, are hidden devices.
    for (const auto& [interfaces, listed] :
         std::vector<std::pair<int, int>>{{0, 0}, {2, 0}, {2, 1}, {64, 0}, {64, 1}}) {
        const std::vector<std::pair<const char*, std::vector<std::string>>> commands = {
            {"BM_ProbixList", {PROBIX_PATH, "--host", "list", "--json"}},
            {"BM_IpLink", {"ip", "-j", "link"}}};
        for (const auto& [name, command] : commands)
            benchmark::RegisterBenchmark(
                name, [command](benchmark::State& state) { Measure(state, command); })
                ->ArgNames({"interfaces", "veths_listed"})
                ->Args({interfaces, listed})
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
