/*
 * Keeps each thread's last error number and, beside it, one detail sentence with the number it
 * explains. Failing calls set the number, with or without a detail, and the describing functions
 * turn a number into text, preferring a detail that matches over the generic sentence. The rest is
 * stateless: it prefixes a text with its number and maps POSIX errno values to Windows errors. As
 * the state is thread-local it needs no lock, but a failure has to be read on the thread that met
 * it.
 */
#include "platform/last_error.h"

#include <cerrno>
#include <cstdio>

namespace {

thread_local DWORD t_lastError = ERROR_SUCCESS;
thread_local std::string t_detail;
// Ties t_detail to one error number, so that a sentence recorded for one failure is not shown for
// a different one.
thread_local DWORD t_detailError = ERROR_SUCCESS;

} // namespace

DWORD GetLastError() {
    return t_lastError;
}

void SetLastError(DWORD error) {
    t_lastError = error;
}

namespace platform {

// Replaces the thread's previous detail, as only one is kept. An empty detail counts as none, and
// DescribeError then gives the generic text.
void SetErrorDetail(DWORD error, std::string detail) {
    t_detail = std::move(detail);
    t_detailError = error;
}

void SetLastErrorDetail(DWORD error, std::string detail) {
    SetErrorDetail(error, std::move(detail));
    t_lastError = error;
}

std::string DescribeError(DWORD error) {
    // With a detail recorded for error 5, asking about 5 returns that detail, while asking about 2
    // falls through to the generic text.
    if (!t_detail.empty() && t_detailError == error)
        return t_detail;
    return ErrorNumberText(error);
}

std::string LastErrorText() {
    return DescribeError(t_lastError);
}

std::string NumberedErrorText(DWORD error, const std::string& text) {
    // A text that carries its own number already (the cause, passed up) keeps that one alone.
    const size_t digits =
        text.rfind("error ", 0) == 0 ? text.find_first_not_of("0123456789", 6) : 0;
    // The digits start at index 6, just after "error ". For "error 5: Access is denied." the first
    // non-digit is at 7 and ": " follows, so the text is returned as it is, whatever the error
    // argument says. "error : x" stops at 6, and "error 5" has no non-digit at all (npos), so both
    // get a prefix.
    if (digits > 6 && digits != std::string::npos && text.compare(digits, 2, ": ") == 0)
        return text;
    return "error " + std::to_string(error) + ": " + text;
}

std::string ErrorNumberText(DWORD error) {
    switch (error) {
    case ERROR_SUCCESS:
        return "The operation completed successfully.";
    case ERROR_INVALID_FUNCTION:
        return "Incorrect function.";
    case ERROR_FILE_NOT_FOUND:
        return "The system cannot find the file specified.";
    case ERROR_PATH_NOT_FOUND:
        return "The system cannot find the path specified.";
    case ERROR_ACCESS_DENIED:
        return "Access is denied.";
    case ERROR_INVALID_HANDLE:
        return "The handle is invalid.";
    case ERROR_NOT_ENOUGH_MEMORY:
        return "Not enough memory resources are available.";
    case ERROR_INVALID_DATA:
        return "The data is invalid.";
    case ERROR_GEN_FAILURE:
        return "A device attached to the system is not functioning.";
    case ERROR_NOT_SUPPORTED:
        return "The request is not supported.";
    case ERROR_INVALID_PARAMETER:
        return "The parameter is incorrect.";
    case ERROR_INSUFFICIENT_BUFFER:
        return "The data area passed to a system call is too small.";
    case ERROR_INVALID_NAME:
        return "The filename, directory name, or volume label syntax is incorrect.";
    case ERROR_DIR_NOT_EMPTY:
        return "The directory is not empty.";
    case ERROR_ALREADY_EXISTS:
        return "Cannot create a file when that file already exists.";
    case ERROR_MORE_DATA:
        return "More data is available.";
    case ERROR_NO_MORE_ITEMS:
        return "No more data is available.";
    case ERROR_OPERATION_ABORTED:
        return "The I/O operation has been aborted.";
    case ERROR_IO_INCOMPLETE:
        return "Overlapped I/O event is not in a signaled state.";
    case ERROR_IO_PENDING:
        return "Overlapped I/O operation is in progress.";
    case ERROR_BADDB:
        return "The configuration registry database is corrupt.";
    case ERROR_NO_UNICODE_TRANSLATION:
        return "No mapping for the Unicode character exists in the target multi-byte code page.";
    case ERROR_KEY_DELETED:
        return "Illegal operation attempted on a registry key that has been marked for deletion.";
    case ERROR_SERVICE_ALREADY_RUNNING:
        return "An instance of the service is already running.";
    case ERROR_SERVICE_DOES_NOT_EXIST:
        return "The specified service does not exist as an installed service.";
    case ERROR_INVALID_SERVICE_CONTROL:
        return "The requested control is not valid for this service.";
    case ERROR_SERVICE_NOT_ACTIVE:
        return "The service has not been started.";
    case ERROR_SERVICE_MARKED_FOR_DELETE:
        return "The specified service has been marked for deletion.";
    case ERROR_SERVICE_EXISTS:
        return "The specified service already exists.";
    case ERROR_INVALID_WINDOW_HANDLE:
        return "Invalid window handle.";
    // A number without a sentence here is shown in hexadecimal, padded to eight digits: 1460 gives
    // "Error 0x000005B4.". That is 17 characters, well within the buffer.
    default: {
        char text[48];
        std::snprintf(text, sizeof text, "Error 0x%08X.", static_cast<unsigned>(error));
        return text;
    }
    }
}

// Several errno values share one Windows error, so the cause cannot be read back from the result;
// callers that want it in a message add the strerror text themselves. Pass a saved errno if other
// calls come in between, since they may change it.
DWORD ErrorFromErrno(int err) {
    switch (err) {
    case 0:
        return ERROR_SUCCESS;
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
        return ERROR_ACCESS_DENIED;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case EEXIST:
        return ERROR_ALREADY_EXISTS;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    case ENAMETOOLONG:
        return ERROR_INVALID_NAME;
    case ENOSPC:
        return ERROR_WRITE_FAULT;
    // An unlisted errno still becomes a failure: only 0 maps to ERROR_SUCCESS, so callers may test
    // the result for nonzero.
    default:
        return ERROR_GEN_FAILURE;
    }
}

} // namespace platform
