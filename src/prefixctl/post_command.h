// prefixctl post: what another program may post to a window of the machine folder.
#pragma once

#include <CLI/CLI.hpp>

namespace prefixctl {

void AddPostCommand(CLI::App& app, int& exitCode);

} // namespace prefixctl
