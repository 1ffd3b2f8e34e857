/*
 * Keeps a bounded record of driver requests for each service name; it fills only once Keep has
 * been called, and readers get a copy.
 */
#include "drivers/request_log.h"

#include <map>
#include <memory>

namespace drivers {

void RequestLog::Add(LoggedRequest::Kind kind, std::string_view device, DWORD code,
                     std::span<const BYTE> input, DWORD outputSize, DWORD error) {
    if (!m_keeping)
        return;
    LoggedRequest request{kind,       std::string(device),
                          code,       std::vector<BYTE>(input.begin(), input.end()),
                          outputSize, error};
    std::lock_guard lock(m_mutex);
    // At 4096 entries the oldest 2048 go in one erase, so the remaining ones are shifted once per
    // 2048 adds, not on each.
    if (m_entries.size() >= kCapacity)
        m_entries.erase(m_entries.begin(), m_entries.begin() + kCapacity / 2);
    m_entries.push_back(std::move(request));
}

std::vector<LoggedRequest> RequestLog::Entries() const {
    std::lock_guard lock(m_mutex);
    return m_entries;
}

void RequestLog::Keep() {
    std::lock_guard lock(m_mutex);
    m_entries.clear();
    m_keeping = true;
}

RequestLog& RequestLogOf(const std::string& serviceName) {
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<RequestLog>> logs;
    std::lock_guard lock(mutex);
    // A new name gets a null pointer here, filled below; map entries are not removed, so returned
    // references stay valid.
    auto& log = logs[serviceName];
    if (!log)
        log = std::make_unique<RequestLog>();
    return *log;
}

} // namespace drivers
