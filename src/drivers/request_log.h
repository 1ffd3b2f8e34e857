// What a driver received: each request with its input bytes, so that tests can check exactly
// what a channel sends.
#pragma once

#include "platform/win_types.h"

#include <mutex>
#include <string>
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

    void Add(LoggedRequest request);
    std::vector<LoggedRequest> Entries() const;
    void Clear();

private:
    mutable std::mutex m_mutex;
    std::vector<LoggedRequest> m_entries;
};

// The log of the driver registered under that service name (one per process, kept across
// restarts of the service).
RequestLog& RequestLogOf(const std::string& serviceName);

} // namespace drivers
