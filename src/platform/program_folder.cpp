/*
 * Takes the parent of the path that the /proc/self/exe link names, whatever the working directory.
 */
#include "platform/program_folder.h"

#include <system_error>

namespace platform {

std::filesystem::path ProgramFolder() {
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : program.parent_path();
}

} // namespace platform
