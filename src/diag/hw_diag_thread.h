// The hardware test engine: the worker thread that runs the selected tests on the current
// adapter, counts passes and failures, restarts the device and gives a verdict.
#pragma once

#include "diag/diag_run_state.h"

constexpr DWORD IOCTL_REGISTER_SELF_TEST = 0x83032140;
constexpr DWORD IOCTL_EEPROM_SELF_TEST = 0x83032144;

// The thread procedure; param is the run state (the Diagnostic page). Returns 0.
UINT HwDiagThread(LPVOID param);
