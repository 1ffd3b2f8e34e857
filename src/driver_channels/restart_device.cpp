/*
 * Stores a property-change request on the device element, then has the class installer carry it
 * out, stopping with a message box at the first failure.
 */
#include "driver_channels/restart_device.h"

#include "framework/core/message_box.h"

BOOL RestartDevice(HDEVINFO hDevInfo, SP_DEVINFO_DATA* pDevInfoData, DWORD stateChange) {
    SP_PROPCHANGE_PARAMS params{};
    params.ClassInstallHeader.cbSize = sizeof(SP_CLASSINSTALL_HEADER);
    params.ClassInstallHeader.InstallFunction = DIF_PROPERTYCHANGE;
    params.StateChange = stateChange;
    params.Scope = DICS_FLAG_GLOBAL;
    params.HwProfile = 0;
    if (!SetupDiSetClassInstallParamsA(hDevInfo, pDevInfoData, &params.ClassInstallHeader,
                                       sizeof params)) {
        AfxMessageBox("SetClassInstallParams1", MB_OK);
        return FALSE;
    }
    // Replaces the request stored above; profile 0 means the current hardware profile. The
    // installer acts on what is stored, so it is called only once this succeeded.
    params.Scope = DICS_FLAG_CONFIGSPECIFIC;
    if (!SetupDiSetClassInstallParamsA(hDevInfo, pDevInfoData, &params.ClassInstallHeader,
                                       sizeof params) ||
        !SetupDiCallClassInstaller(DIF_PROPERTYCHANGE, hDevInfo, pDevInfoData)) {
        AfxMessageBox("SetClassInstallParams2", MB_OK);
        return FALSE;
    }
    return TRUE;
}
