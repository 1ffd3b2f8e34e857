// The tests as the command line names them: --tests, its help, the JSON and the printed counts.
#pragma once

#include "core/diag_run_state.h"

#include <array>
#include <string>

namespace probix {

struct TestName {
    core::DiagTest test;
    const char* name;
};
inline constexpr TestName kTestNames[] = {
    {core::DiagTest::kRegister, "register"},
    {core::DiagTest::kEeprom, "eeprom"},
    {core::DiagTest::kLoopback, "loopback"},
    {core::DiagTest::kLink, "link"},
};

using TestSelection = std::array<bool, core::kDiagTests.size()>;

} // namespace probix
