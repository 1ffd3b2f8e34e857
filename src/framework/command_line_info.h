// The framework's command-line record: each parameter is handed to ParseParam in order.
#pragma once

#include "platform/win_types.h"

#include <string>
#include <vector>

namespace framework {

class CCommandLineInfo {
public:
    virtual ~CCommandLineInfo() = default;
    // param comes without its leading "/" or "-" when bFlag is set.
    virtual void ParseParam(const char* param, BOOL bFlag, BOOL bLast);

    std::vector<std::string> m_strFileNames; // what the standard parsing took as file names
    std::vector<std::string> m_strFlags;     // switches the standard parsing did not know
};

// Hands every parameter after the program name to info.ParseParam.
void ParseCommandLine(int argc, char** argv, CCommandLineInfo& info);

} // namespace framework
