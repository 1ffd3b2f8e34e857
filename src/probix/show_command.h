// probix show ADAPTER [--json] [--watch SECONDS]: what the General, Driver and Details views
// show of an adapter, with the pages' own values and formats.
#pragma once

#include "core/general_status.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

class CProbix4420Doc;

namespace probix {

// The General page's status lines and counters; with rates, each counter's change per second.
nlohmann::json GeneralJson(const core::GeneralStatus& status, const std::vector<CStatItem>& rows,
                           const std::vector<std::optional<double>>* rates = nullptr);
// Everything show prints of the adapter at that index (its device open for the reading).
nlohmann::json ShowJson(CProbix4420Doc& doc, int index);

void AddShowCommand(CLI::App& app, int& exitCode);

} // namespace probix
