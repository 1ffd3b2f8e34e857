/*
 * Registers the engine's message texts under their IDs, so that the run code can load them by
 * number when it writes its summary lines.
 */
#include "core/diag_strings.h"

#include "framework/core/string_table.h"

void core::AddDiagStrings() {
    // A text with %s is used as a printf format by the host run, so its placeholders must match
    // the arguments in number and order: IDS_GREW_DURING takes the counter names first, then the
    // test's name.
    framework::AddStrings({
        {IDS_REGISTER_FAILED, "Fail to access registers."},
        {IDS_EEPROM_FAILED, "Fail to read or write on the EEPROM."},
        {IDS_LOOPBACK_FAILED, "Fail to perform lookback action."},
        {IDS_CABLE_PROBLEM, "The cable may not be plugged properly."},
        {IDS_NO_ERRORS, "No hardware errors occur."},
        {IDS_ONE_ERROR, "An hardware error occurs, try again please."},
        {IDS_ERRORS, "Hardware errors occur, try again please."},
        {IDS_RELOAD_FAILED, "The driver could not be reloaded."},
        {IDS_SELF_TESTS_NOT_RUN, "The driver's self-tests did not run: %s"},
        {IDS_OTHER_TEST_FAILED, "The driver's test \"%s\" failed."},
        {IDS_LEFT_OUT_OFFLINE, "Left out, as they take the adapter off the network: %s"},
        {IDS_GREW_DURING, "%s during the %s."},
        {IDS_NOT_EVERY_TEST_RAN, "Not every test could run: no verdict on the others."},
        {IDS_LOOPBACK_NOT_RUN, "The loopback test did not run: %s"},
    });
}
