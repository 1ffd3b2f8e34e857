// What prefixctl answers to each command line a script or a person may type.
#include "support/command_line_contract.h"

namespace {

using testsupport::CommandLineContractTest;
using testsupport::Row;

// Goes into the command lines without quotes, so it must stay free of spaces and shell characters.
const std::string kMac = "00:1D:9A:44:20:01";
const std::string kLab = "\"$PREFIXCTL\" lab set " + kMac;

// Each row reads from left to right as exit code, arguments, expected text, then optional shell
// commands that prepare the case and others that check what it left behind. The texts pass through
// C++ first and the shell second, and some through printf third, so backslashes are doubled once
// per stage: four in the source become two for printf, which prints one. Exit code 64 stands for a
// command line that cannot be parsed, 1 for a command that was understood but failed.
TEST_F(CommandLineContractTest, Prefixctl) {
    // A REGEDIT4 file as Windows tools write it: Windows-1252, "é" is the byte 0xE9.
    const std::string windowsFile =
        "printf 'REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Win]\r\n"
        "\"Name\"=\"caf\351\"\r\n' > \"$P.reg\"";
    // The quotes belong to the text, so a folder name with spaces stays one word when the shell
    // expands $P. Rows append broken lines straight to this file, since the tool itself would
    // refuse to write them.
    const std::string hive = "\"$P/Registry/HKLM.reg\"";
    // Limits are tested on both sides where it matters: SOFTWARE is level 1, so 511 keys below it
    // make 512 and pass, while 600 make 601 and fail. The printf format with %.0s prints no
    // argument, so seq merely sets how often the text repeats. Failed changes are followed by a
    // query that must find nothing, as with the import whose fifth line names a bad root: the key
    // from its third line must not exist either. In the encoding rows é is the two bytes C3 A9 in
    // UTF-8 and the single byte E9 in Windows-1252.
    const std::vector<Row> rows = {
        {0, "--help", "Exit codes: 0 success, 1 an error (said on standard error)"},
        {64, "", "A subcommand is required"},
        {64, "reg", "A subcommand is required"},
        {64, "reg add 'HKLM\\SOFTWARE\\X' v", "DATA is required"},
        {64, "lab set", "DEVICE is required"},
        // The machine folder.
        {1, "init", "error 183: $P is a machine folder already"},
        {1, "init", "error 145: $P is not empty and is not a machine folder",
         "mkdir -p \"$P\" && echo mine > \"$P/notes.txt\"", "[ \"$(ls -A \"$P\")\" = notes.txt ]",
         false, true},
        {1, "--prefix \"$P/inner\" init", "error 5: cannot create $P/inner: Permission denied",
         "mkdir -p \"$P\"", "[ ! -e \"$P/inner\" ]", true, true},
        {0, "init", "", "", "[ -f \"$P/lab.json\" ]", false, true},
        // A backup to a full disk is no success.
        {1, "reg export >/dev/full", "write error: No space left on device"},
        // The lab.
        {1, "lab set " + kMac + " ipv4=300.1.1.1",
         "error 87: ipv4 takes a dotted IPv4 address (192.168.1.10), or nothing to remove it"},
        {1, "lab set " + kMac + " ipv4=10.0.0", "error 87: ipv4 takes a dotted IPv4 address"},
        {0, "lab set " + kMac + " ipv4=10.0.0.7", "", "",
         "\"$PREFIXCTL\" lab show | grep -q 'ipv4 10.0.0.7'"},
        {0, "lab set " + kMac + " ipv4=", "", "", "\"$PREFIXCTL\" lab show | grep -q 'ipv4 none'"},
        // The registry's limits, each named; a deeper key would grow the hive with its square.
        {1, "reg add \"HKLM\\SOFTWARE$(printf '\\\\k%.0s' $(seq 600))\" v x",
         "error 87: a key lies at most 512 levels below its root", "",
         "! \"$PREFIXCTL\" reg query 'HKLM\\SOFTWARE\\k'"},
        {0, "reg add \"HKLM\\SOFTWARE$(printf '\\\\k%.0s' $(seq 511))\" v x", ""},
        {1, "reg add \"HKLM\\SOFTWARE\\\\$(printf 'a%.0s' $(seq 256))\" v x",
         "error 87: a key name is at most 255 characters (one has 256)"},
        {1, "reg add 'HKLM\\SOFTWARE\\X' \"$(printf 'v%.0s' $(seq 16384))\" x",
         "error 87: a value name is at most 16383 characters"},
        {1, "reg query 'HKLM\\SOFTWARE'", "a key lies at most 512 levels below its root",
         "printf '[HKEY_LOCAL_MACHINE%s]\\n' \"$(printf '\\\\k%.0s' $(seq 50000))\" >> " + hive},
        // The registry: refused values leave nothing behind.
        {1, "reg add 'HKLM\\SOFTWARE\\New\\Deeper' \"$(printf 'a\\nb')\" x", "error 87: ", "",
         "! \"$PREFIXCTL\" reg query 'HKLM\\SOFTWARE\\New'"},
        {1, "reg add 'HKLM\\SOFTWARE\\New' v notanumber --dword",
         "error 87: not a 32-bit number: notanumber", "",
         "! \"$PREFIXCTL\" reg query 'HKLM\\SOFTWARE\\New'"},
        {1, "reg query 'HKLM\\SOFTWARE\\Probix4420'",
         "error 1009: $P/Registry/HKLM.reg:", "echo '\"orphan\"=dword:xyz' >> " + hive},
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
        {1, "reg import \"$P.reg\"",
         "error 13: $P.reg:3:", "printf 'REGEDIT4\\n\\n\"loose\"=\"value\"\\n' > \"$P.reg\""},
        {1, "reg import \"$P.missing\"", "error 2: cannot read $P.missing: No such file"},
        // What other tools' files ask, deletions too, in their order and as one change.
        {0, "reg import \"$P.reg\"", "",
         "\"$PREFIXCTL\" reg add 'HKLM\\SOFTWARE\\Old\\Deep' v x && "
         "\"$PREFIXCTL\" reg add 'HKLM\\SOFTWARE\\Keep' gone x && "
         "\"$PREFIXCTL\" reg add 'HKLM\\SOFTWARE\\Keep' stays x && "
         "printf 'REGEDIT4\\n\\n[-HKEY_LOCAL_MACHINE\\\\SOFTWARE\\\\Old]\\n\\n"
         "[HKEY_LOCAL_MACHINE\\\\SOFTWARE\\\\Keep]\\n\"gone\"=-\\n\"new\"=dword:00000002\\n' "
         "> \"$P.reg\"",
         "! \"$PREFIXCTL\" reg query 'HKLM\\SOFTWARE\\Old' && "
         "\"$PREFIXCTL\" reg query 'HKLM\\SOFTWARE\\Keep' | grep -q stays && "
         "! \"$PREFIXCTL\" reg query 'HKLM\\SOFTWARE\\Keep' | grep -q gone && "
         "\"$PREFIXCTL\" reg query 'HKLM\\SOFTWARE\\Keep' | grep -q new"},
        {1, "reg import \"$P.reg\"",
         "error 13: $P.reg:5: HKEY_USERS is not a root of the machine folder",
         "printf 'REGEDIT4\\n\\n[HKEY_LOCAL_MACHINE\\\\SOFTWARE\\\\First]\\n\\n"
         "[HKEY_USERS\\\\S-1-5-18]\\n' > \"$P.reg\"",
         "! \"$PREFIXCTL\" reg query 'HKLM\\SOFTWARE\\First'"},
        {1, "reg import \"$P\"", "error 13: $P is a folder, not a REGEDIT4 file"},
        {1, "reg import /dev/zero", "error 13: /dev/zero is larger than 64 MiB"},
    };
    // Rows that need a key or a file create it in their own preparing commands, even where an
    // earlier row made the same one. Keep to that when adding a row, so that it does not depend on
    // its place in the table.
    Check(PREFIXCTL_PATH, rows);
}

} // namespace
