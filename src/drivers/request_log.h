// What a driver received: each request with its input bytes, so that tests can check exactly
// what a channel sends. A log keeps nothing until a test asks it to: a start sends hundreds of
// requests, and nothing else reads them.
#pragma once

#include "platform/win_types.h"

#include <atomic>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace drivers {

struct LoggedRequest {
    enum class Kind { IoControl, Read, Write };
    Kind kind = Kind::IoControl;
    std::string device;
    DWORD code = 0;
    std::vector<BYTE> input;
    DWORD outputSize = 0;
    DWORD error = ERROR_SUCCESS;
};

class RequestLog {
public:
    static constexpr size_t kCapacity = 4096;

    // Records a request, when the log keeps them.
    void Add(LoggedRequest::Kind kind, std::string_view device, DWORD code,
             std::span<const BYTE> input, DWORD outputSize, DWORD error);
    std::vector<LoggedRequest> Entries() const;
    // From now on the log keeps what its driver receives; what it held is dropped.
    void Keep();

private:
    std::atomic<bool> m_keeping = false;
    mutable std::mutex m_mutex;
    std::vector<LoggedRequest> m_entries;
};

// The log of the driver registered under that service name (one per process, kept across
// restarts of the service).
RequestLog& RequestLogOf(const std::string& serviceName);

} // namespace drivers
