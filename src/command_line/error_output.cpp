#include "command_line/error_output.h"

#include "platform/last_error.h"

#include <cstdio>

namespace command_line {

int ReportError(DWORD error) {
    return ReportError(error, platform::DescribeError(error));
}

int ReportError(DWORD error, const std::string& text) {
    std::fprintf(stderr, "%s\n", platform::NumberedErrorText(error, text).c_str());
    return kExitError;
}

int ReportProblem(const std::string& sentence) {
    std::fprintf(stderr, "%s\n", sentence.c_str());
    return kExitError;
}

int ReportUsage(const std::string& sentence) {
    std::fprintf(stderr, "%s\n", sentence.c_str());
    return kExitUsage;
}

} // namespace command_line
