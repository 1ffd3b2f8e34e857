#include "resources/resource_ids.h"

#include "framework/resources.h"

#include <QtGlobal>

static void InitResourceFile() {
    Q_INIT_RESOURCE(probix);
}

void RegisterProgramResources() {
    InitResourceFile();
    framework::AddResource(IDR_MAINFRAME, ":/probix/program.svg");
    framework::AddResource(IDB_LOGO, ":/probix/logo.svg");
    framework::AddResource(IDI_ADAPTER, ":/probix/adapter.svg");
    framework::AddResource(IDI_TRAY, ":/probix/tray.svg");
    // Named in the icon theme, so that a StatusNotifier host finds them by name (and a panel
    // that wants symbolic icons their -symbolic twins); found here when not installed.
    framework::AddIconSearchPath(":/probix/status");
    framework::AddThemedIcon(IDI_TRAY_CONNECTED, "probix4420-connected");
    framework::AddThemedIcon(IDI_TRAY_DISCONNECTED, "probix4420-disconnected");
    framework::AddThemedIcon(IDI_TRAY_NO_ADAPTER, "probix4420-no-adapter");
}
