// probix diag on a host adapter of any make: the tests its driver offers, the cable test, and
// probix identify, which blinks the port's LED.
#pragma once

#include "probix/diag_test_names.h"
#include "probix/document_session.h"

#include <CLI/CLI.hpp>

namespace probix {

struct HostDiagOptions {
    TestSelection selected{};
    int cycles = 1; // 0 until stopped
    bool json = false;
    bool offline = false; // tests that take the adapter off the network may run
    bool cable = false;   // the cable test alone
};

// Runs the chosen tests on the host adapter; the exit code.
int RunHostDiag(DocumentSession& session, CNdisAdaper& adapter, int index,
                const HostDiagOptions& options);

void AddIdentifyCommand(CLI::App& app, int& exitCode);

} // namespace probix
