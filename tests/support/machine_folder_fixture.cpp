/*
 * Gives each test a private machine folder and clock, and runs command lines with their output
 * captured. The folder and clock are settings of the whole process, so the constructor sets them
 * and the destructor puts them back, and two such folders must not be alive at once.
 */
#include "support/machine_folder_fixture.h"

#include "platform/clock.h"
#include "platform/machine_folder.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace testsupport {

TempMachineFolder::TempMachineFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "probix-test-XXXXXX").string();
    char* made = ::mkdtemp(pattern.data());
    // Only the parent directory is made here; "machine" is just a path inside it, which is why the
    // destructor removes the parent.
    m_root = std::filesystem::path(made ? made : pattern) / "machine";
    platform::SetMachineFolder(m_root);
    platform::UseVirtualClock();
}

TempMachineFolder::~TempMachineFolder() {
    platform::SetMachineFolder({});
    // The next test, or code after this one, finds the clock as a program does.
    platform::UseRealClock();
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_root.parent_path(), ec);
}

std::string MachineFolderTest::ReadText(const std::filesystem::path& path) const {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

CommandResult RunCommand(const std::string& commandLine) {
    char outName[] = "/tmp/probix-cmd-out-XXXXXX";
    char errName[] = "/tmp/probix-cmd-err-XXXXXX";
    int outFd = ::mkstemp(outName);
    int errFd = ::mkstemp(errName);
    ::close(outFd);
    ::close(errFd);
    // The redirections bind to the last command of the line, so a compound script must be wrapped
    // in sh -c. Input from /dev/null keeps a program from waiting for a terminal.
    const std::string full = commandLine + " >" + outName + " 2>" + errName + " </dev/null";
    int status = std::system(full.c_str());
    CommandResult result;
    // The raw status packs the exit code: 25344 decodes to 99. A shell killed by a signal gives
    // -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    auto slurp = [](const char* name) {
        std::ifstream in(name);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    result.out = slurp(outName);
    result.err = slurp(errName);
    std::remove(outName);
    std::remove(errName);
    return result;
}

} // namespace testsupport
