// The values probix's shell completion offers: adapters, test lists, properties and choices.
#pragma once

#include "command_line/completion.h"

namespace probix {

std::vector<std::string> CompletionValues(const command_line::CompletionPlace& place);

} // namespace probix
