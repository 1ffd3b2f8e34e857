// Every test gets its own machine folder in a temporary directory and the virtual clock.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace testsupport {

class TempMachineFolder {
public:
    TempMachineFolder();
    ~TempMachineFolder();
    TempMachineFolder(const TempMachineFolder&) = delete;
    TempMachineFolder& operator=(const TempMachineFolder&) = delete;
    const std::filesystem::path& Root() const { return m_root; }

private:
    std::filesystem::path m_root;
};

class MachineFolderTest : public ::testing::Test {
protected:
    const std::filesystem::path& Root() const { return m_folder.Root(); }
    std::string ReadText(const std::filesystem::path& path) const;

private:
    TempMachineFolder m_folder;
};

// Runs a command line through the shell; returns its exit code and what it printed.
struct CommandResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};
CommandResult RunCommand(const std::string& commandLine);

} // namespace testsupport
