/*
 * Gives a benchmark its own machine folder under a fresh temporary directory and switches to the
 * virtual clock, which stays on after the destructor clears the folder setting and deletes the
 * directory.
 */
#include "bench_machine_folder.h"

#include "platform/clock.h"
#include "platform/machine_folder.h"

#include <cstdlib>
#include <string>

namespace benchsupport {

BenchMachineFolder::BenchMachineFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "probix-bench-XXXXXX").string();
    m_root = ::mkdtemp(pattern.data());
    platform::SetMachineFolder(m_root / "machine");
    platform::UseVirtualClock();
}

BenchMachineFolder::~BenchMachineFolder() {
    platform::SetMachineFolder({});
    std::error_code ec;
    std::filesystem::remove_all(m_root, ec);
}

} // namespace benchsupport
