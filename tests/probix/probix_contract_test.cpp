// What probix answers to each command line a script or a person may type.
#include "support/command_line_contract.h"

#include "platform/program_version.h"

namespace {

using testsupport::CommandLineContractTest;
using testsupport::Row;

const std::string kMac = "00:1D:9A:44:20:01";
const std::string kLab = "\"$PREFIXCTL\" lab set " + kMac;

TEST_F(CommandLineContractTest, Probix) {
    const std::vector<Row> rows = {
        // Exit codes: 0, 1 an error, 2 hardware errors found by diag, 64 usage.
        {0, "--help",
         "Exit codes: 0 success, 1 an error (said on standard error), 2 hardware "
         "errors found by probix diag, 64 a command line that is not understood."},
        {64, "", "A subcommand is required"},
        {64, "list --bogus", "--bogus"},
        {64, "diag 0 --repeat 0", "--repeat: the count starts at 1 (got 0)"},
        {64, "diag 0 --repeat 1 --until-stopped", "excludes"},
        {64, "diag 0 --cable --repeat 2", "excludes"},
        {64, "identify 0 0", "SECONDS: Value 0 not in range 1 to 600"},
        {64, "identify 0 601", "not in range"},
        {64, "set 0 RegVlanid", "RegVlanid: a value is missing (write RegVlanid=VALUE)"},
        // A run of no test is no success; a list is checked before the drivers load.
        {64, "diag 0 --tests ''", "names no test (register,eeprom,loopback,link)"},
        {64, "diag 0 --tests ,,,", "names no test"},
        {64, "diag 0 --tests register,smoke", "no test is called smoke"},
        // Numbers outside what the program can honour.
        {64, "show 0 --watch nan", "takes a number from 0.1 to 86400 (got nan)"},
        {64, "show 0 --watch 1e308", "takes a number from 0.1 to 86400 (got 1e308)"},
        {64, "show 0 --watch 0", "(got 0)"},
        {0, "list", "* 0  00:1D:9A:44:20:01  io 0xE800  flags 0x09  VNL4420"},
        {0, "list", "  2  00:1B:21:3A:4F:10  io 0x0000  flags 0x01  Intel"},
        {1, "show 9",
         "no adapter 9; the adapters are: 0 (00:1D:9A:44:20:01); 1 (00:1D:9A:44:20:02); "
         "2 (00:1B:21:3A:4F:10)"},
        // An adapter goes by its index or its MAC address in any case and spelling.
        {0, "show 00-1d-9a-44-20-02", "Adapter 1: VNL4410"},
        {0, "params 001D9A442001", "DuplexMode"},
        {1, "show 00:1D:9A:44:20:09", "no adapter 00:1D:9A:44:20:09; the adapters are: 0 ("},
        {0, "--version", std::string("probix ") + platform::kProgramVersion},
        // Numbers as numbers under stable keys, beside the pages' texts.
        {0, "show 0 --json", "\"speed_mbps\": 1000"},
        {0, "show 0 --json", "\"link_up\": false", kLab + " cable=unplugged"},
        {0, "show 0 --json", "", "",
         "\"" PROBIX_PATH
         "\" show 0 --json | python3 -c 'import json, sys; d = json.load(sys.stdin); "
         "assert d[\"counters\"][\"rx_packets\"] > 0 and d[\"io_base\"] == 0xE800 and "
         "d[\"ipv4\"] == [{\"address\": \"192.168.20.21\", \"prefix_length\": None}]'"},
        // The export for monitoring: to standard output or whole into a file.
        {64, "export", "--prometheus is required"},
        {0, "export --prometheus -",
         "probix_adapter_info{index=\"0\",interface=\"\",mac=\"00:1d:9a:44:20:01\""},
        {0, "export --prometheus \"$P/out.prom\"", "", "",
         "grep -q '^probix_link_up{interface=\"\",mac=\"00:1d:9a:44:20:01\"} 1$' \"$P/out.prom\""},
        {1, "export --prometheus /nonexistent/x.prom",
         "cannot write /nonexistent/x.prom.tmp: No such file"},
        // What was printed is checked at the end; a device or a pipe is written into, never
        // replaced, and a link is refused as it is.
        {1, "list --json >/dev/full", "write error: No space left on device"},
        {1, "show 0 >/dev/full", "write error: No space left on device"},
        {1, "export --prometheus /dev/full", "write error: No space left on device", "",
         "[ -c /dev/full ]"},
        {0, "export --prometheus /dev/stdout", "probix_adapter_info{", "", "[ -L /dev/stdout ]"},
        {1, "export --prometheus \"$P/link.prom\"", "$P/link.prom is a symbolic link",
         "ln -s \"$P/elsewhere\" \"$P/link.prom\"",
         "[ -L \"$P/link.prom\" ] && [ ! -e \"$P/elsewhere\" ]"},
        {1, "export --prometheus \"$P\"", "$P is not a regular file", "", "[ -d \"$P\" ]"},
        // A diag result is kept for the export; a record another program mangled is ignored.
        {0, "export --prometheus -",
         "probix_diag_last_ok{interface=\"\",mac=\"00:1d:9a:44:20:01\",test=\"register\"} 1",
         "echo '{\"00:1D:9A:44:20:01\": 7, \"x\": [1, {\"test\": 2}]}' > \"$P/diag-results.json\" "
         "&& "
         "\"" PROBIX_PATH "\" diag 0 --tests register >/dev/null"},
        // The advanced properties.
        {1, "set 0 NoSuch=1", "NoSuch: no such property (known: DuplexMode"},
        {1, "set 0 NetworkAddress=\"$(printf 'A\\377')\"",
         "NetworkAddress: the value is not UTF-8 text; nothing changed"},
        {1, "set 0 NumRxDesc=9999", "NumRxDesc: \"9999\" is refused; it takes range 64..512"},
        {1, "set 0 NetworkAddress=" + std::string(128, 'A'),
         "it takes any text of at most 127 characters"},
        {0, "set 0 NetworkAddress=" + std::string(127, 'A'), "", "",
         "\"$PREFIXCTL\" reg export | grep -q '\"NetworkAddress\"=\"" + std::string(127, 'A') +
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
        // The tests of other makes are a host adapter's; the lab's run the family's four.
        {1, "diag 0 --offline", "--offline and --cable are for adapters of other makes"},
        {1, "diag 0 --cable", "runs the family's own tests"},
        {2, "diag 0 --tests register", "An hardware error occurs, try again please.",
         kLab + " fault=register"},
        {1, "diag 0 --tests register --json", "\"device_restarted\": false",
         kLab + " fault=restart-call"},
        {1, "diag 0 --tests register", "The driver could not be reloaded.",
         kLab + " fault=restart-call"},
        // The environment and the machine folder.
        {1, "list", "PROBIX_HARDWARE=bogus: takes sim (the lab, the default) or linux",
         "export PROBIX_HARDWARE=bogus"},
        // The option stands anywhere and wins over the variable.
        {0, "list --lab", "VNL4420", "export PROBIX_HARDWARE=bogus"},
        {0, "--lab show 1", "Adapter 1: VNL4410", "export PROBIX_HARDWARE=linux"},
        {1, "list", "PROBIX_TIME_SCALE=0: not a positive number", "export PROBIX_TIME_SCALE=0"},
        {1, "list", "PROBIX_TIME_SCALE=fast: not a positive number",
         "export PROBIX_TIME_SCALE=fast"},
        {1, "list", "PROBIX_TIME_SCALE=1e-9: not a positive number from 0.1 to 100000",
         "export PROBIX_TIME_SCALE=1e-9"},
        {1, "list", "PROBIX_TIME_SCALE=1e308: not a positive number from 0.1 to 100000",
         "export PROBIX_TIME_SCALE=1e308"},
        {1, "list", "error 1009: $P/Registry/HKLM.reg:",
         "echo '\"orphan\"=dword:xyz' >> \"$P/Registry/HKLM.reg\""},
        {1, "list", "error 1009: $P/Registry/HKCU.reg: a folder stands where the hive file belongs",
         "rm -f \"$P/Registry/HKCU.reg\" && mkdir \"$P/Registry/HKCU.reg\""},
        {1, "list", "error 5: cannot write in $P: Permission denied", "", "", true},
        // A folder of somebody else's things is refused and left exactly as it was.
        {1, "list", "error 145: $P is not empty and is not a machine folder",
         "mkdir -p \"$P\" && echo mine > \"$P/notes.txt\"", "[ \"$(ls -A \"$P\")\" = notes.txt ]",
         false, true},
        // Nor is its mode touched, nor those of the parts a machine folder would have.
        {1, "list", "error 145: $P is not empty and is not a machine folder",
         "mkdir -p \"$P/Registry\" \"$P/Run\" \"$P/Windows\" && echo mine > \"$P/notes.txt\" && "
         "chmod 755 \"$P\" \"$P/Registry\" \"$P/Run\" \"$P/Windows\"",
         "[ \"$(stat -c %a \"$P\" \"$P/Registry\" \"$P/Run\" \"$P/Windows\" | sort -u)\" = 755 ]",
         false, true},
        // Every folder made on the way to the default machine folder is private whatever the
        // umask; the home above it keeps its mode.
        {0, "list", "VNL4420",
         "unset PROBIX_PREFIX XDG_STATE_HOME; export HOME=\"$P/home\"; mkdir -p \"$HOME\"; "
         "chmod 755 \"$HOME\"; umask 000",
         "cd \"$P/home\" && [ \"$(stat -c %a .)\" = 755 ] && [ -d "
         ".local/state/probix4420/lab/Run/services ] && "
         "[ -z \"$(find .local -type d -perm /077)\" ]",
         false, true},
        {1, "list",
         "error 1060: Fail to load VNL4420 protocol driver. Please uninstall and then install "
         "this program again.",
         "\"$PREFIXCTL\" sc delete NetXfr"},
    };
    Check(PROBIX_PATH, rows);
}

} // namespace
