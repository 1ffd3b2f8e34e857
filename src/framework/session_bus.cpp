#include "framework/session_bus.h"

#include <cstdlib>
#include <string>

#include <sys/stat.h>

namespace framework {

void KeepSessionBusFromAutolaunching() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        struct stat st {};
        if (stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode))
            return;
    }
    // libdbus's transport that refuses to connect, rather than its default "autolaunch:".
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
}

} // namespace framework
