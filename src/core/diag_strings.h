// The test engine's texts: progress lines, and the summary lines of the string table.
#pragma once

#include "platform/win_types.h"

constexpr UINT IDS_REGISTER_FAILED = 61447;
constexpr UINT IDS_EEPROM_FAILED = 61448;
constexpr UINT IDS_LOOPBACK_FAILED = 61449;
constexpr UINT IDS_CABLE_PROBLEM = 61450;
constexpr UINT IDS_NO_ERRORS = 61452;
constexpr UINT IDS_ONE_ERROR = 61453;
constexpr UINT IDS_ERRORS = 61454;
// Said when the device could not be restarted at the end of a run.
constexpr UINT IDS_RELOAD_FAILED = 61460;
// A host adapter's run: what its driver's own tests said, what did not run and why.
constexpr UINT IDS_SELF_TESTS_NOT_RUN = 61461;
constexpr UINT IDS_OTHER_TEST_FAILED = 61462;
constexpr UINT IDS_LEFT_OUT_OFFLINE = 61463;
constexpr UINT IDS_GREW_DURING = 61464;
constexpr UINT IDS_NOT_EVERY_TEST_RAN = 61465;
constexpr UINT IDS_LOOPBACK_NOT_RUN = 61466;

constexpr const char* kRegisterProgress = "Testing on Register Access.  Please wait...";
constexpr const char* kEepromProgress = "Testing on EEPROM Access.  Please wait...";
constexpr const char* kLoopbackProgress = "Testing on Loopback.  Please wait...";
constexpr const char* kLinkProgress = "Testing on Link.  Please wait...";
constexpr const char* kReloadProgress = "Reloading driver.  Please wait...";
constexpr const char* kSelfTestsProgress = "Running the driver's self-tests.  Please wait...";
constexpr const char* kRestoreProgress = "Checking the adapter's configuration.  Please wait...";

namespace core {

// Puts the engine's texts into the string table.
void AddDiagStrings();

} // namespace core
