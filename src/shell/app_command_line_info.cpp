#include "shell/app_command_line_info.h"

#include <cstring>

void CAppCommandLineInfo::ParseParam(const char* param, BOOL bFlag, BOOL bLast) {
    // Only the last parameter counts; any switch that begins with "hw" is taken.
    m_bStartHidden = FALSE;
    if (bFlag && std::strncmp(param, "hw", 2) == 0) {
        m_bStartHidden = TRUE;
        return;
    }
    framework::CCommandLineInfo::ParseParam(param, bFlag, bLast);
}
