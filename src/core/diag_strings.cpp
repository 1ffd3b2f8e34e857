#include "core/diag_strings.h"

#include "framework/core/string_table.h"

void core::AddDiagStrings() {
    framework::AddStrings({
        {IDS_REGISTER_FAILED, "Fail to access registers."},
        {IDS_EEPROM_FAILED, "Fail to read or write on the EEPROM."},
        {IDS_LOOPBACK_FAILED, "Fail to perform lookback action."},
        {IDS_CABLE_PROBLEM, "The cable may not be plugged properly."},
        {IDS_NO_ERRORS, "No hardware errors occur."},
        {IDS_ONE_ERROR, "An hardware error occurs, try again please."},
        {IDS_ERRORS, "Hardware errors occur, try again please."},
        {IDS_RELOAD_FAILED, "The driver could not be reloaded."},
    });
}
