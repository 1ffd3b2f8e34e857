// probix4420-change: the privileged helper that polkit's pkexec runs for a desktop user who
// changes an adapter. It takes an interface and property settings, checks them, and changes
// the running device by the same rules as probix set (live, all or nothing, one change at a time
// per interface); it reads no file of the user's and keeps no driver key.
#include "hardware/linux/changes/change_request.h"
#include "hardware/linux/changes/helper_process.h"
#include "hardware/linux/changes/host_restart.h"
#include "hardware/linux/kernel/kernel_requests.h"
#include "hardware/linux/settings/machine_settings.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    std::string why;
    const auto request = hardware::linuxhost::ParseChangeRequest(arguments, why);
    if (!request) {
        std::fprintf(stderr, "probix4420-change: %s\n", why.c_str());
        return hardware::linuxhost::kHelperNotUnderstood;
    }
    hardware::linuxhost::EnterHelperFolder();
    const auto kernel = hardware::linuxhost::SystemKernelRequests();
    const hardware::Outcome changed =
        hardware::linuxhost::ChangeInterface(*kernel, request->interface, request->values, "");
    if (changed) {
        // Kept for the machine, so that a boot or a replug gives the device the value again.
        if (const hardware::Outcome kept =
                hardware::linuxhost::RecordSettings(request->interface, request->values);
            !kept)
            std::fprintf(stderr, "%s\n", kept.Text().c_str());
        return hardware::linuxhost::kHelperDone;
    }
    std::fprintf(stderr, "%s\n", changed.Text().c_str());
    return hardware::linuxhost::kHelperNotDone;
}
