// The program's command line: the switch /hw starts it hidden in the tray.
#pragma once

#include "framework/command_line_info.h"

class CAppCommandLineInfo : public framework::CCommandLineInfo {
public:
    void ParseParam(const char* param, BOOL bFlag, BOOL bLast) override;

    BOOL m_bStartHidden = FALSE;
};
