// What probix and prefixctl answer to each command line a script or a person may type: the
// exit code and the text that says why. Each row runs on a machine folder of its own ($P).
#include "support/machine_folder_fixture.h"

#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

// Rows are filled positionally, so the field order matters to every table below. The last four
// fields have defaults and a row may stop after says, but one that needs noFolder must also spell
// out before, after and asAnotherAccount.
struct Row {
    int exitCode;
    std::string args;  // $P is the row's machine folder
    std::string says;  // found in what the program printed, $P replaced
    std::string before = {};  // shell lines run first, with PROBIX_PREFIX=$P set up by init
    std::string after = {};   // a shell check that must pass afterwards
    bool asAnotherAccount = false;  // run without the folder owner's rights
    bool noFolder = false;          // $P is not made first
};

class CommandLineContractTest : public testsupport::MachineFolderTest {
protected:
    // Turns each row into one shell script: environment, init, the row's before lines, then the
    // program with its args. The args go in unquoted so that the shell parses them, which is why
    // rows carry their own quotes, $P and $(...). The checks are EXPECT, so one failing row does
    // not stop the rest.
    void Check(const char* program, const std::vector<Row>& rows) {
        // Another account reaches the rows' folders, but may write none of them.
        std::filesystem::permissions(Root().parent_path(), std::filesystem::perms(0755));
        int number = 0;
        for (const Row& row : rows) {
            // The counter is raised before use, so the first row gets row1, next to Root().
            // Inserting a row shifts the later folder names, which does no harm because rows write
            // $P and not the name.
            const std::string folder =
                (Root().parent_path() / ("row" + std::to_string(++number))).string();
            // P is a plain shell variable, so $P in args, before and after is expanded by the
            // shell. The closing semicolon is needed because further commands are appended
            // directly behind this text.
            const std::string setUp = "P='" + folder + "'; export PROBIX_PREFIX=\"$P\" " +
                                      "PROBIX_TIME_SCALE=1000 PREFIXCTL='" + PREFIXCTL_PATH +
                                      "';";
            // No row expects exit code 99, so a failed init shows up as a wrong exit code instead
            // of passing for the program's own error 1.
            std::string script = setUp;
            if (!row.noFolder)
                script += " \"$PREFIXCTL\" init >/dev/null || exit 99;";
            // Braces rather than parentheses keep these lines in the same shell, so an export made
            // here still reaches the program, as the PROBIX_TIME_SCALE=0 row needs. Their output
            // is discarded so that it cannot satisfy says, and their exit status is not checked.
            if (!row.before.empty())
                script += " { " + row.before + "; } >/dev/null 2>&1;";
            // Root is not held back by permission bits, so under root the program has to run as
            // another user id. Any other user gets the same effect by losing the write bits on the
            // folder.
            const bool dropRights = row.asAnotherAccount && ::geteuid() == 0;
            // This has to come after init and the before lines, which still need to write in the
            // folder.
            if (row.asAnotherAccount && !dropRights)
                script += " chmod -R a-w \"$P\" 2>/dev/null;";
            // The program is the last command, so its exit code becomes that of the whole script.
            // setpriv covers this command alone; init and the before lines keep the full rights.
            script += std::string(dropRights ? " setpriv --reuid=65534 --regid=65534 "
                                               "--clear-groups "
                                             : " ") +
                      program + " " + row.args;
            const auto result = testsupport::RunCommand("sh -c " + Quoted(script));
            std::string says = row.says;
            // Replaces every $P in the expected text, since no shell ever sees it: "$P.reg:3:"
            // becomes the folder's path followed by ".reg:3:". The loop ends only because the
            // folder's path does not itself contain $P.
            for (size_t at; (at = says.find("$P")) != std::string::npos;)
                says.replace(at, 2, folder);
            EXPECT_EQ(result.exitCode, row.exitCode)
                << program << " " << row.args << "\n" << result.out << result.err;
            // Both output streams are joined, so a row does not tell which one carried the text.
            // An empty says is found at position 0, which leaves such a row to its exit code and
            // its after check.
            EXPECT_NE((result.out + result.err).find(says), std::string::npos)
                << program << " " << row.args << "\nexpected: " << says << "\n"
                << result.out << result.err;
            if (!row.after.empty()) {
                // This is a new shell, so setUp is repeated to define P and PREFIXCTL again.
                // Exports from the before lines are gone here, and the check runs with the test's
                // own rights even when the program's were dropped.
                const auto check = testsupport::RunCommand("sh -c " + Quoted(setUp + " " + row.after));
                EXPECT_EQ(check.exitCode, 0)
                    << program << " " << row.args << ": afterwards " << row.after;
            }
            // Gives back the write bits taken above, without which the folder's contents could not
            // be deleted by its owner. After setpriv there is nothing to undo.
            if (row.asAnotherAccount && !dropRights)
                testsupport::RunCommand("chmod -R u+w '" + folder + "'");
        }
    }

    // Wraps text as a single shell word. A single quote cannot be escaped inside single quotes, so
    // each one closes the string, adds an escaped quote and reopens it: a'b becomes 'a'\''b'.
    static std::string Quoted(const std::string& text) {
        std::string quoted = "'";
        for (char c : text)
            quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return quoted + "'";
    }
};

// The list row below shows this address as adapter 0, so faults set through it are met by the
// "diag 0" rows.
const std::string kMac = "00:1D:9A:44:20:01";
// Ends after the address so that a row can append a setting such as " fault=register". It calls
// $PREFIXCTL, which setUp defines, and so works only inside before or after. It must stay below
// kMac, from which it is built.
const std::string kLab = "\"$PREFIXCTL\" lab set " + kMac;

TEST_F(CommandLineContractTest, Probix) {
    // Some rows work in pairs. NetworkAddress with 128 characters is refused and with 127 is
    // stored, which pins the limit from both sides. A register fault gives exit code 2 because the
    // hardware failed the test, while a restart-call fault gives 1 because the driver did not come
    // back.
    const std::vector<Row> rows = {
        // Exit codes: 0, 1 an error, 2 hardware errors found by diag, 64 usage.
        {0, "--help", "Exit codes: 0 success, 1 an error (said on standard error), 2 hardware "
                      "errors found by probix diag, 64 a command line that is not understood."},
        {64, "", "A subcommand is required"},
        {64, "list --bogus", "--bogus"},
        {64, "diag 0 --repeat 0", "--repeat: the count starts at 1 (got 0)"},
        {64, "diag 0 --repeat 1 --until-stopped", "excludes"},
        {64, "set 0 RegVlanid", "RegVlanid: a value is missing (write RegVlanid=VALUE)"},
        {0, "list", "* 0  00:1D:9A:44:20:01  io 0xE800  flags 0x09  VNL4420"},
        {0, "list", "  2  00:1B:21:3A:4F:10  io 0x0000  flags 0x01  Intel"},
        {1, "show 9", "no adapter 9 (there are 3; see probix list)"},
        // The advanced properties.
        {1, "set 0 NoSuch=1", "NoSuch: no such property (known: DuplexMode"},
        {1, "set 0 NumRxDesc=9999", "NumRxDesc: \"9999\" is refused; it takes range 64..512"},
        {1, "set 0 NetworkAddress=" + std::string(128, 'A'),
         "it takes any text of at most 127 characters"},
        {0, "set 0 NetworkAddress=" + std::string(127, 'A'), "",
         "", "\"$PREFIXCTL\" reg export | grep -q '\"NetworkAddress\"=\"" + std::string(127, 'A') +
             "\"'"},
        {1, "params 2",
         "adapter 2 is not a VNL4420/4410 controller and its driver describes no advanced "
         "properties"},
        {1, "set 2 DuplexMode=1", "describes no advanced properties"},
        // The hardware tests.
        {1, "diag 2", "adapter 2 has no VNL4420/4410 PCI function matched to it (flags 0x01)"},
        {1, "diag 0", "adapter 0 has no VNL4420/4410 PCI function matched to it (flags 0x01)",
         kLab + " fault=config-read"},
        {0, "diag 0 --tests register --json", "\"device_restarted\": true"},
        {2, "diag 0 --tests register", "An hardware error occurs, try again please.",
         kLab + " fault=register"},
        {1, "diag 0 --tests register --json", "\"device_restarted\": false",
         kLab + " fault=restart-call"},
        {1, "diag 0 --tests register", "The driver could not be reloaded.",
         kLab + " fault=restart-call"},
        // The environment and the machine folder.
        {1, "list", "PROBIX_HARDWARE=bogus: takes sim (the lab, the default) or linux",
         "export PROBIX_HARDWARE=bogus"},
        {1, "list", "PROBIX_TIME_SCALE=0: not a positive number", "export PROBIX_TIME_SCALE=0"},
        {1, "list", "PROBIX_TIME_SCALE=fast: not a positive number",
         "export PROBIX_TIME_SCALE=fast"},
        {1, "list", "error 1009: $P/Registry/HKLM.reg:",
         "echo '\"orphan\"=dword:xyz' >> \"$P/Registry/HKLM.reg\""},
        {1, "list", "error 5: cannot write in $P: Permission denied", "", "", true},
        {1, "list",
         "error 1060: Fail to load VNL4420 protocol driver. Please uninstall and then install "
         "this program again.",
         "\"$PREFIXCTL\" sc delete NetXfr"},
    };
    Check(PROBIX_PATH, rows);
}

TEST_F(CommandLineContractTest, Prefixctl) {
    // A REGEDIT4 file as Windows tools write it: Windows-1252, "é" is the byte 0xE9.
    const std::string windowsFile =
        "printf 'REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Win]\r\n"
        "\"Name\"=\"caf\351\"\r\n' > \"$P.reg\"";
    // The double quotes are part of the value, so the shell expands $P when this is pasted behind
    // a redirection or grep.
    const std::string hive = "\"$P/Registry/HKLM.reg\"";
    const std::vector<Row> rows = {
        {0, "--help", "Exit codes: 0 success, 1 an error (said on standard error)"},
        {64, "", "A subcommand is required"},
        {64, "reg", "A subcommand is required"},
        {64, "reg add 'HKLM\\SOFTWARE\\X' v", "DATA is required"},
        {64, "lab set", "DEVICE is required"},
        // The machine folder.
        {1, "init", "error 183: $P is a machine folder already"},
        {1, "init", "error 145: $P is not empty and is not a machine folder",
         "mkdir -p \"$P\" && echo mine > \"$P/notes.txt\"", "[ \"$(ls -A \"$P\")\" = notes.txt ]", false, true},
        {1, "--prefix \"$P/inner\" init", "error 5: cannot create $P/inner: Permission denied",
         "mkdir -p \"$P\"", "[ ! -e \"$P/inner\" ]", true, true},
        {0, "init", "", "", "[ -f \"$P/lab.json\" ]", false, true},
        // The lab.
        {1, "lab set " + kMac + " ipv4=300.1.1.1",
         "error 87: ipv4 takes a dotted IPv4 address (192.168.1.10), or nothing to remove it"},
        {1, "lab set " + kMac + " ipv4=10.0.0", "error 87: ipv4 takes a dotted IPv4 address"},
        {0, "lab set " + kMac + " ipv4=10.0.0.7", "", "",
         "\"$PREFIXCTL\" lab show | grep -q 'ipv4 10.0.0.7'"},
        {0, "lab set " + kMac + " ipv4=", "", "", "\"$PREFIXCTL\" lab show | grep -q 'ipv4 none'"},
        // The registry: refused values leave nothing behind.
        {1, "reg add 'HKLM\\SOFTWARE\\New\\Deeper' \"$(printf 'a\\nb')\" x", "error 87: ", "",
         "! \"$PREFIXCTL\" reg query 'HKLM\\SOFTWARE\\New'"},
        {1, "reg add 'HKLM\\SOFTWARE\\New' v notanumber --dword",
         "error 87: not a 32-bit number: notanumber", "",
         "! \"$PREFIXCTL\" reg query 'HKLM\\SOFTWARE\\New'"},
        {1, "reg query 'HKLM\\SOFTWARE\\Probix4420'", "error 1009: $P/Registry/HKLM.reg:",
         "echo '\"orphan\"=dword:xyz' >> " + hive},
        // Text encoding: the hives hold UTF-8; --ansi converts from and to Windows-1252.
        {0, "reg add 'HKLM\\SOFTWARE\\Enc' Name 'caf\xC3\xA9'", "", "",
         "grep -q \"$(printf '\"Name\"=\"caf\\303\\251\"')\" " + hive},
        {0, "reg export --ansi 'HKLM\\SOFTWARE\\Enc'", "\"Name\"=\"caf\xE9\"",
         "\"$PREFIXCTL\" reg add 'HKLM\\SOFTWARE\\Enc' Name 'caf\xC3\xA9'"},
        {0, "reg export 'HKLM\\SOFTWARE\\Enc'", "\"Name\"=\"caf\xC3\xA9\"",
         "\"$PREFIXCTL\" reg add 'HKLM\\SOFTWARE\\Enc' Name 'caf\xC3\xA9'"},
        {1, "reg export --ansi 'HKLM\\SOFTWARE\\Enc'",
         "error 1113: the text holds a character that Windows-1252 lacks",
         "\"$PREFIXCTL\" reg add 'HKLM\\SOFTWARE\\Enc' Name '\xCE\xA9'"},
        {0, "reg import --ansi \"$P.reg\"", "", windowsFile,
         "\"$PREFIXCTL\" reg query 'HKLM\\SOFTWARE\\Win' Name | grep -q 'caf\xC3\xA9$'"},
        {1, "reg import \"$P.reg\"", "error 1113: $P.reg is not UTF-8 text; give --ansi",
         windowsFile, "! \"$PREFIXCTL\" reg query 'HKLM\\SOFTWARE\\Win'"},
        {1, "reg import \"$P.reg\"", "error 13: $P.reg:3:",
         "printf 'REGEDIT4\\n\\n\"loose\"=\"value\"\\n' > \"$P.reg\""},
        {1, "reg import \"$P.missing\"", "error 2: cannot read $P.missing: No such file"},
    };
    // The program under test is also the one Check uses for init, so if init breaks, every row
    // without noFolder fails with 99.
    Check(PREFIXCTL_PATH, rows);
}

} // namespace
