#include "command_line/error_output.h"

#include "platform/last_error.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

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

namespace {
int g_flushError = 0; // why an earlier flush of standard output failed
} // namespace

void FlushOutput() {
    if (std::fflush(stdout) != 0 && g_flushError == 0)
        g_flushError = errno;
}

int FinishOutput(int exitCode) {
    // A write that failed earlier left its reason with FlushOutput, or in errno unless a later
    // call replaced it.
    const int earlier = g_flushError ? g_flushError : errno;
    const bool failedBefore = std::ferror(stdout) != 0;
    errno = 0;
    // Closing flushes what is buffered and says whether the last of it was written.
    const bool closed = std::fclose(stdout) == 0;
    if (closed && !failedBefore)
        return exitCode;
    const int reason = !closed && errno ? errno : earlier;
    std::fprintf(stderr, "write error: %s\n",
                 reason ? std::strerror(reason) : "the output was cut");
    return kExitError;
}

} // namespace command_line
