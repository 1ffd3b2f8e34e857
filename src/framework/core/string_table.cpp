/*
 * Holds one process-wide table of texts by id, guarded by a mutex and starting with just the
 * application title.
 */
#include "framework/core/string_table.h"

#include <mutex>

namespace framework {
namespace {

std::mutex g_mutex;
std::map<UINT, std::string>& Table() {
    static std::map<UINT, std::string> table = {{AFX_IDS_APP_TITLE, "Probix4420"}};
    return table;
}

} // namespace

void AddStrings(const std::map<UINT, std::string>& strings) {
    // A repeated id replaces the earlier text, the built-in title included.
    std::lock_guard lock(g_mutex);
    for (const auto& [id, text] : strings)
        Table()[id] = text;
}

std::string LoadString(UINT id) {
    std::lock_guard lock(g_mutex);
    auto it = Table().find(id);
    return it == Table().end() ? std::string() : it->second;
}

} // namespace framework
