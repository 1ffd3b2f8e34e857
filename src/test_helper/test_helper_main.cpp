// probix4420-test: the privileged helper that polkit's pkexec runs for a desktop user who tests a
// host adapter. It takes a verb and an interface, checks them, and runs the driver's self-tests,
// the cable test or the port's blink; an offline run keeps the interface's configuration as a
// live change does. It reads no file of the user's; its answer goes to standard output.
#include "hardware/linux/changes/helper_process.h"
#include "hardware/linux/diagnostics/host_test_actions.h"
#include "hardware/linux/diagnostics/test_request.h"
#include "hardware/linux/kernel/kernel_requests.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    std::string why;
    const auto request = hardware::linuxhost::ParseTestRequest(arguments, why);
    if (!request) {
        std::fprintf(stderr, "probix4420-test: %s\n", why.c_str());
        return hardware::linuxhost::kHelperNotUnderstood;
    }
    hardware::linuxhost::EnterHelperFolder();
    const auto kernel = hardware::linuxhost::SystemKernelRequests();
    std::string output;
    const hardware::Outcome done =
        hardware::linuxhost::CarryOutTestRequest(*kernel, *request, output);
    std::fputs(output.c_str(), stdout);
    if (done)
        return hardware::linuxhost::kHelperDone;
    std::fprintf(stderr, "%s\n", done.Text().c_str());
    return hardware::linuxhost::kHelperNotDone;
}
