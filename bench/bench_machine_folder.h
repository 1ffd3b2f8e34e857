// A machine folder in a temporary directory for one benchmark program.
#pragma once

#include <filesystem>

namespace benchsupport {

class BenchMachineFolder {
public:
    BenchMachineFolder();
    ~BenchMachineFolder();
    BenchMachineFolder(const BenchMachineFolder&) = delete;
    BenchMachineFolder& operator=(const BenchMachineFolder&) = delete;

private:
    std::filesystem::path m_root;
};

} // namespace benchsupport
