// probix4420-change: the privileged helper that polkit's pkexec runs for a desktop user who
// changes an adapter. It takes an interface and property settings, checks them, and changes
// the running device by the same rules as probix set (live, all or nothing, one change at a time
// per interface); it reads no file of the user's and keeps no driver key.
#include "hardware/linux/changes/change_request.h"
#include "hardware/linux/changes/host_restart.h"
#include "hardware/linux/kernel/kernel_requests.h"
#include "hardware/linux/settings/machine_settings.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The helper's own exits; pkexec keeps 126 and 127 for its refusals.
constexpr int kChanged = 0;
constexpr int kNotChanged = 1;
constexpr int kNotUnderstood = 2;

// Its journal of changes lives with the interface locks, root's own and gone at a reboot, as the
// interfaces' state is.
constexpr const char* kHelperFolder = "/run/probix4420/change-helper";

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    std::string why;
    const auto request = hardware::linuxhost::ParseChangeRequest(arguments, why);
    if (!request) {
        std::fprintf(stderr, "probix4420-change: %s\n", why.c_str());
        return kNotUnderstood;
    }
    ::setenv("PROBIX_PREFIX", kHelperFolder, 1);
    ::unsetenv("PROBIX_MACHINE_SETTINGS"); // the machine's own file, whatever the caller says
    const auto kernel = hardware::linuxhost::SystemKernelRequests();
    const hardware::Outcome changed =
        hardware::linuxhost::ChangeInterface(*kernel, request->interface, request->values, "");
    if (changed) {
        // Kept for the machine, so that a boot or a replug gives the device the value again.
        if (const hardware::Outcome kept =
                hardware::linuxhost::RecordSettings(request->interface, request->values);
            !kept)
            std::fprintf(stderr, "%s\n", kept.Text().c_str());
        return kChanged;
    }
    std::fprintf(stderr, "%s\n", changed.Text().c_str());
    return kNotChanged;
}
