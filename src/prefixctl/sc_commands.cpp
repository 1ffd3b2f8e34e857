/*
 * Registers the sc subcommands with CLI11 and carries them out through the service control manager
 * calls. Each subcommand's callback stores its result in the caller's exitCode. Query, start, stop
 * and delete go through WithService, which opens the service with just the right the action needs,
 * while Create opens the manager itself because there is no service to open yet. A failing call
 * ends in Failed, which reports the last error and gives the exit code.
 */
#include "prefixctl/sc_commands.h"

#include "platform/last_error.h"
#include "platform/services/services.h"
#include "prefixctl/tool_output.h"

#include <cstdio>
#include <functional>

namespace prefixctl {
namespace {

// Reads the last error at once, so it has to run before any further call that could overwrite it.
int Failed() {
    return ReportError(GetLastError());
}

// Opens the manager and the named service with the right, runs act, closes both.
int WithService(const std::string& name, DWORD access, const std::function<int(SC_HANDLE)>& act) {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (!manager)
        return Failed();
    SC_HANDLE service = OpenServiceA(manager, name.c_str(), access);
    // Failed runs ahead of the closing calls below, so the error reported is the one from opening
    // the service and not one left by CloseServiceHandle.
    int result = service ? act(service) : Failed();
    if (service)
        CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return result;
}

int Query(const std::string& name) {
    return WithService(name, SERVICE_QUERY_STATUS, [&](SC_HANDLE service) {
        SERVICE_STATUS status{};
        if (!QueryServiceStatus(service, &status))
            return Failed();
        std::printf("SERVICE_NAME: %s\n", name.c_str());
        std::printf("STATE: %s\n",
                    status.dwCurrentState == SERVICE_RUNNING ? "RUNNING" : "STOPPED");
        return 0;
    });
}

// With SERVICE_DEMAND_START this only registers the driver; it runs after a later sc start. The
// name doubles as the display name.
int Create(const std::string& name, const std::string& file) {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (!manager)
        return Failed();
    SC_HANDLE service =
        CreateServiceA(manager, name.c_str(), name.c_str(), SERVICE_ALL_ACCESS,
                       SERVICE_KERNEL_DRIVER, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                       file.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
    int result = service ? 0 : Failed();
    if (service)
        CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return result;
}

} // namespace

void AddScCommands(CLI::App& app, int& exitCode) {
    auto* sc = app.add_subcommand("sc", "create, start, stop, query and delete services");
    // Exactly one action per call, which lets the five subcommands share a single name string.
    sc->require_subcommand(1);
    // CLI11 writes into these strings while parsing, after this function has returned; the copies
    // of the pointers in the callbacks keep them alive. exitCode is captured by reference, so it
    // must outlive the parse too.
    auto name = std::make_shared<std::string>();
    auto file = std::make_shared<std::string>();

    auto* query = sc->add_subcommand("query", "print STATE: RUNNING or STATE: STOPPED");
    query->add_option("NAME", *name)->required();
    query->callback([name, &exitCode] { exitCode = Query(*name); });

    auto* create = sc->add_subcommand("create", "register a kernel-driver service");
    create->add_option("NAME", *name)->required();
    create->add_option("FILE", *file, "driver file, as System32\\Drivers\\X.sys")->required();
    create->callback([name, file, &exitCode] { exitCode = Create(*name, *file); });

    auto* start = sc->add_subcommand("start", "start a service");
    start->add_option("NAME", *name)->required();
    start->callback([name, &exitCode] {
        exitCode = WithService(*name, SERVICE_START, [](SC_HANDLE s) {
            return StartServiceA(s, 0, nullptr) ? 0 : Failed();
        });
    });

    auto* stop = sc->add_subcommand("stop", "stop a service");
    stop->add_option("NAME", *name)->required();
    stop->callback([name, &exitCode] {
        exitCode = WithService(*name, SERVICE_STOP, [](SC_HANDLE s) {
            SERVICE_STATUS status{};
            return ControlService(s, SERVICE_CONTROL_STOP, &status) ? 0 : Failed();
        });
    });

    auto* del = sc->add_subcommand("delete", "delete a service (a running one when it stops)");
    del->add_option("NAME", *name)->required();
    del->callback([name, &exitCode] {
        exitCode = WithService(*name, DELETE_ACCESS,
                               [](SC_HANDLE s) { return DeleteService(s) ? 0 : Failed(); });
    });
}

} // namespace prefixctl
