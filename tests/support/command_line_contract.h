// What probix and prefixctl answer to each command line a script or a person may type: the
// exit code and the text that says why. Each row runs on a machine folder of its own ($P).
#pragma once

#include "support/machine_folder_fixture.h"

#include <unistd.h>

#include <filesystem>
#include <string>

namespace testsupport {

struct Row {
    int exitCode;
    std::string args;                // $P is the row's machine folder
    std::string says;                // found in what the program printed, $P replaced
    std::string before = {};         // shell lines run first, with PROBIX_PREFIX=$P set up by init
    std::string after = {};          // a shell check that must pass afterwards
    bool withoutWriteRights = false; // run by the folder's owner, who may not write in it
    bool noFolder = false;           // $P is not made first
};

class CommandLineContractTest : public MachineFolderTest {
protected:
    void Check(const char* built, const std::vector<Row>& rows) {
        // Another account reaches the rows' folders, but may write none of them.
        std::filesystem::permissions(Root().parent_path(), std::filesystem::perms(0755));
        // Nor, maybe, the build tree (a checkout under /root): it runs a copy beside them.
        const std::filesystem::path copy =
            Root().parent_path() / std::filesystem::path(built).filename();
        std::filesystem::copy_file(built, copy, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::permissions(copy, std::filesystem::perms(0755));
        const std::string programPath = copy.string();
        const char* program = programPath.c_str();
        int number = 0;
        for (const Row& row : rows) {
            const std::string folder =
                (Root().parent_path() / ("row" + std::to_string(++number))).string();
            const std::string setUp = "P='" + folder + "'; export PROBIX_PREFIX=\"$P\" " +
                                      "PROBIX_TIME_SCALE=1000 PREFIXCTL='" + PREFIXCTL_PATH + "';";
            std::string script = setUp;
            if (!row.noFolder)
                script += " \"$PREFIXCTL\" init >/dev/null || exit 99;";
            if (!row.before.empty())
                script += " { " + row.before + "; } >/dev/null 2>&1;";
            // Root writes anywhere: the owner is then an ordinary account.
            const bool dropRights = row.withoutWriteRights && ::geteuid() == 0;
            if (dropRights)
                script += " chown -R 65534:65534 \"$P\" 2>/dev/null;";
            if (row.withoutWriteRights)
                script += " chmod -R a-w \"$P\" 2>/dev/null;";
            script += std::string(dropRights ? " setpriv --reuid=65534 --regid=65534 "
                                               "--clear-groups "
                                             : " ") +
                      program + " " + row.args;
            const auto result = testsupport::RunCommand("sh -c " + Quoted(script));
            std::string says = row.says;
            for (size_t at; (at = says.find("$P")) != std::string::npos;)
                says.replace(at, 2, folder);
            EXPECT_EQ(result.exitCode, row.exitCode) << program << " " << row.args << "\n"
                                                     << result.out << result.err;
            EXPECT_NE((result.out + result.err).find(says), std::string::npos)
                << program << " " << row.args << "\nexpected: " << says << "\n"
                << result.out << result.err;
            if (!row.after.empty()) {
                const auto check =
                    testsupport::RunCommand("sh -c " + Quoted(setUp + " " + row.after));
                EXPECT_EQ(check.exitCode, 0)
                    << program << " " << row.args << ": afterwards " << row.after;
            }
            if (row.withoutWriteRights && !dropRights)
                testsupport::RunCommand("chmod -R u+w '" + folder + "'");
        }
    }

    static std::string Quoted(const std::string& text) {
        std::string quoted = "'";
        for (char c : text)
            quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return quoted + "'";
    }
};

} // namespace testsupport
