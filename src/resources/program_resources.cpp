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
}
