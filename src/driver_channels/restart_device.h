// The restart of one device through the device installer, so that its driver takes up the
// values stored in its driver key.
#pragma once

#include "platform/setup/device_installation.h"

// TRUE when both installations of the property-change request and the installer call
// succeeded; after a failure it has told the user itself.
BOOL RestartDevice(HDEVINFO hDevInfo, SP_DEVINFO_DATA* pDevInfoData, DWORD stateChange);
