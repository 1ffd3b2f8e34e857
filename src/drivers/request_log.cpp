#include "drivers/request_log.h"

#include <map>
#include <memory>

namespace drivers {

void RequestLog::Add(LoggedRequest request) {
    std::lock_guard lock(m_mutex);
    if (m_entries.size() >= kCapacity)
        m_entries.erase(m_entries.begin(), m_entries.begin() + kCapacity / 2);
    m_entries.push_back(std::move(request));
}

std::vector<LoggedRequest> RequestLog::Entries() const {
    std::lock_guard lock(m_mutex);
    return m_entries;
}

void RequestLog::Clear() {
    std::lock_guard lock(m_mutex);
    m_entries.clear();
}

RequestLog& RequestLogOf(const std::string& serviceName) {
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<RequestLog>> logs;
    std::lock_guard lock(mutex);
    auto& log = logs[serviceName];
    if (!log)
        log = std::make_unique<RequestLog>();
    return *log;
}

} // namespace drivers
