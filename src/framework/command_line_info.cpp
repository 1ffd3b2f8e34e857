/*
 * Sorts the program's arguments into switches and file names by their first character.
 */
#include "framework/command_line_info.h"

namespace framework {

void CCommandLineInfo::ParseParam(const char* param, BOOL bFlag, BOOL) {
    if (bFlag)
        m_strFlags.emplace_back(param);
    else
        m_strFileNames.emplace_back(param);
}

void ParseCommandLine(int argc, char** argv, CCommandLineInfo& info) {
    for (int i = 1; i < argc; ++i) {
        const char* param = argv[i];
        // Just one character is stripped: "--x" arrives as the flag "-x", and a lone "-" as an
        // empty flag.
        const BOOL flag = param[0] == '/' || param[0] == '-';
        info.ParseParam(flag ? param + 1 : param, flag, i == argc - 1);
    }
}

} // namespace framework
