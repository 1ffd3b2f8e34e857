/*
 * Queries, adds, deletes and exports registry keys and values, and hands imports to ImportRegFile.
 * A key name is first split into a root and a path under it; a name without a known root ends in
 * RefuseKeyName. Each command returns 0 or the exit code from ReportError, and the callbacks set
 * up in AddRegCommands store it in exitCode. Query prints as it goes, while Export builds its
 * whole text before it writes.
 */
#include "prefixctl/reg_commands.h"

#include "platform/registry/opened_key.h"
#include "platform/registry/reg_tree.h"
#include "platform/registry/registry.h"
#include "platform/registry/text_encoding.h"
#include "prefixctl/reg_import.h"
#include "prefixctl/tool_output.h"

#include <cstdio>
#include <vector>

namespace prefixctl {
namespace {

const char* TypeName(DWORD type) {
    switch (type) {
    case REG_SZ:
        return "REG_SZ";
    case REG_EXPAND_SZ:
        return "REG_EXPAND_SZ";
    case REG_BINARY:
        return "REG_BINARY";
    case REG_DWORD:
        return "REG_DWORD";
    case REG_MULTI_SZ:
        return "REG_MULTI_SZ";
    default:
        // A type without a case above prints under this name too.
        return "REG_NONE";
    }
}

std::string FormatData(DWORD type, const std::vector<BYTE>& data) {
    // The four bytes are read lowest first: 2A 01 00 00 prints as 0x12a. A REG_DWORD of another
    // size falls through to the hex dump at the end.
    if (type == REG_DWORD && data.size() == 4) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%x",
                      static_cast<unsigned>(data[0] | (data[1] << 8) | (data[2] << 16) |
                                            (static_cast<DWORD>(data[3]) << 24)));
        return text;
    }
    if (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ) {
        std::string text(data.begin(), data.end());
        // Trailing zeros are terminators and go first, so that only separators are left to become
        // bars: the bytes a, zero, b, zero, zero print as a|b.
        while (!text.empty() && text.back() == '\0')
            text.pop_back();
        for (auto& c : text)
            if (c == '\0')
                c = '|';
        return text;
    }
    std::string text;
    char hex[4];
    for (BYTE b : data) {
        std::snprintf(hex, sizeof hex, "%02X", b);
        text += hex;
    }
    return text;
}

// A key name that does not begin with a root the machine folder has.
int RefuseKeyName(const std::string& name) {
    return ReportError(ERROR_INVALID_PARAMETER, "a key begins with HKLM\\ or HKCU\\: " + name);
}

// Opens a key written as HKLM\... or HKCU\...; reports and returns the exit code on failure.
// To read, a machine key that lives only while programs run (a driver's registration for the
// run) is found under HKLM too, as Windows shows its volatile keys.
enum class KeyUse { kChange, kRead };
int OpenNamedKey(const std::string& name, HKEY& key, KeyUse use = KeyUse::kChange) {
    HKEY root = nullptr;
    std::string sub;
    if (!platform::ParseRootedKeyName(name, root, sub))
        return RefuseKeyName(name);
    LONG status = RegOpenKeyExA(root, sub.c_str(), 0, KEY_ALL_ACCESS, &key);
    // The hive is tried first, and only a missing key leads on to the run-only keys, which are
    // opened with KEY_READ. A caller with kChange gets the not-found error instead.
    if (status == ERROR_FILE_NOT_FOUND && use == KeyUse::kRead && root == HKEY_LOCAL_MACHINE)
        status = RegOpenKeyExA(platform::RunOnlyMachineKey(), sub.c_str(), 0, KEY_READ, &key);
    return status == ERROR_SUCCESS ? 0 : ReportError(static_cast<DWORD>(status));
}

// The value's name as the hive spells it.
std::string StoredValueName(HKEY key, const std::string& name) {
    // Walks the values until one matches without regard to case, so a query for path shows Path if
    // it is stored that way. When the enumeration ends or fails, the name comes back as it was
    // asked for.
    for (DWORD index = 0;; ++index) {
        char stored[16384];
        DWORD cch = sizeof stored;
        if (RegEnumValueA(key, index, stored, &cch, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            return name;
        if (platform::NoCaseEquals(std::string_view(stored, cch), name))
            return std::string(stored, cch);
    }
}

int PrintValue(HKEY key, const std::string& name, const std::string& header = {}) {
    DWORD type = 0, size = 0;
    // The first call asks only for the type and size, the second fills a buffer of that size, and
    // data is then set to the size the second call gave.
    LONG status = RegQueryValueExA(key, name.c_str(), nullptr, &type, nullptr, &size);
    std::vector<BYTE> data(size);
    if (status == ERROR_SUCCESS)
        status = RegQueryValueExA(key, name.c_str(), nullptr, &type, data.data(), &size);
    if (status != ERROR_SUCCESS)
        return ReportError(static_cast<DWORD>(status));
    data.resize(size);
    // Printed only after the value was read, so a failed lookup leaves no key line in the output.
    if (!header.empty())
        std::printf("%s\n", header.c_str());
    const std::string shown = StoredValueName(key, name);
    std::printf("    %s    %s    %s\n", shown.empty() ? "(Default)" : shown.c_str(), TypeName(type),
                FormatData(type, data).c_str());
    return 0;
}

int Query(const std::string& keyName, const std::vector<std::string>& valueName) {
    platform::OpenedKey key;
    if (int failed = OpenNamedKey(keyName, *key.Receive(), KeyUse::kRead))
        return failed;
    int result = 0;
    // For a single value, PrintValue prints the key line itself. Otherwise the key line comes
    // first, then the values, then the full names of the direct subkeys.
    if (!valueName.empty()) {
        result = PrintValue(key.Get(), valueName.front(), keyName);
    } else {
        std::printf("%s\n", keyName.c_str());
        for (DWORD index = 0;; ++index) {
            char name[16384];
            // Set again in each round, because RegEnumValueA takes the buffer size in cch and
            // gives back the length of the name.
            DWORD cch = sizeof name;
            LONG status =
                RegEnumValueA(key.Get(), index, name, &cch, nullptr, nullptr, nullptr, nullptr);
            if (status == ERROR_NO_MORE_ITEMS)
                break;
            if (status != ERROR_SUCCESS) {
                result = ReportError(static_cast<DWORD>(status));
                break;
            }
            // A value that cannot be printed ends this loop, and the nonzero result keeps the
            // subkey loop from starting.
            if ((result = PrintValue(key.Get(), std::string(name, cch))) != 0)
                break;
        }
        for (DWORD index = 0; result == 0; ++index) {
            char name[256];
            DWORD cch = sizeof name;
            LONG status =
                RegEnumKeyExA(key.Get(), index, name, &cch, nullptr, nullptr, nullptr, nullptr);
            if (status == ERROR_NO_MORE_ITEMS)
                break;
            if (status != ERROR_SUCCESS)
                result = ReportError(static_cast<DWORD>(status));
            else
                std::printf("%s\\%s\n", keyName.c_str(), name);
        }
    }
    return result;
}

// The shortest leading part of path that names no key yet; empty when the whole path exists.
std::string FirstMissingKey(HKEY root, const std::string& path) {
    // Each round moves end to the next backslash, or to the end of the path, and tries to open the
    // part before it. With only Software present, Software\Acme\Tool is tried at length 8, which
    // opens, then at 13, which does not, so Software\Acme is returned.
    size_t end = 0;
    while (end < path.size()) {
        end = path.find('\\', end + 1);
        if (end == std::string::npos)
            end = path.size();
        const std::string part = path.substr(0, end);
        platform::OpenedKey key;
        if (RegOpenKeyExA(root, part.c_str(), 0, KEY_READ, key.Receive()) != ERROR_SUCCESS)
            return part;
    }
    return {};
}

int Add(const std::string& keyName, const std::string& valueName, const std::string& data,
        bool dword) {
    HKEY root = nullptr;
    std::string sub;
    if (!platform::ParseRootedKeyName(keyName, root, sub))
        return RefuseKeyName(keyName);
    std::vector<BYTE> bytes;
    DWORD type = REG_SZ;
    if (dword) {
        auto number = ParseNumber(data);
        // The range is checked while the number is still wider than a DWORD: -1 and 4294967296 are
        // refused here instead of being cut to 32 bits.
        if (!number || *number < 0 || *number > 0xFFFFFFFFLL)
            return ReportError(ERROR_INVALID_PARAMETER, "not a 32-bit number: " + data);
        type = REG_DWORD;
        // Lowest byte first, the order FormatData reads: 0x12a becomes 2A 01 00 00.
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<BYTE>(*number >> (8 * i)));
    } else {
        bytes.assign(data.begin(), data.end());
        // The stored text includes its terminating zero, so an empty DATA still writes one byte.
        bytes.push_back(0);
    }
    // Has to run before RegCreateKeyExA, which makes the missing parts of the path. Afterwards
    // nothing would be missing, and the undo below would not know where to start.
    const std::string created = FirstMissingKey(root, sub);
    platform::OpenedKey key;
    LONG status = RegCreateKeyExA(root, sub.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  key.Receive(), nullptr);
    if (status != ERROR_SUCCESS)
        return ReportError(static_cast<DWORD>(status));
    status = RegSetValueExA(key.Get(), valueName.c_str(), 0, type, bytes.data(),
                            static_cast<DWORD>(bytes.size()));
    // The handle is closed before the undo, which may delete the very key it refers to.
    key.Close();
    if (status == ERROR_SUCCESS)
        return 0;
    // A refused value leaves the registry as it was: the keys made for it go again.
    if (!created.empty())
        RegDeleteTreeA(root, created.c_str());
    return ReportError(static_cast<DWORD>(status));
}

int Delete(const std::string& keyName, const std::vector<std::string>& valueName) {
    HKEY root = nullptr;
    std::string sub;
    if (!platform::ParseRootedKeyName(keyName, root, sub))
        return RefuseKeyName(keyName);
    LONG status;
    if (!valueName.empty()) {
        platform::OpenedKey key;
        status = RegOpenKeyExA(root, sub.c_str(), 0, KEY_ALL_ACCESS, key.Receive());
        if (status == ERROR_SUCCESS)
            status = RegDeleteValueA(key.Get(), valueName.front().c_str());
    } else {
        // Trailing backslashes go before the check, so a path made of nothing else counts as the
        // whole hive and is refused.
        while (!sub.empty() && sub.back() == '\\')
            sub.pop_back();
        if (sub.empty())
            return ReportError(ERROR_INVALID_PARAMETER, "a whole hive cannot be deleted");
        status = RegDeleteTreeA(root, sub.c_str());
    }
    return status == ERROR_SUCCESS ? 0 : ReportError(static_cast<DWORD>(status));
}

int Export(const std::vector<std::string>& keyName, bool ansi) {
    std::string text;
    if (keyName.empty()) {
        std::string machine, user;
        LONG status = platform::ExportRegistryKey(HKEY_LOCAL_MACHINE, "", machine);
        if (status == ERROR_SUCCESS)
            status = platform::ExportRegistryKey(HKEY_CURRENT_USER, "", user);
        if (status != ERROR_SUCCESS)
            return ReportError(static_cast<DWORD>(status));
        // The second export is joined without its first line: the cut drops that line, its newline
        // and one more character. If the text begins with REGEDIT4 and an empty line, the newline
        // is at 8 and the copy starts at 10.
        text = machine + user.substr(user.find('\n') + 2);
    } else {
        HKEY root = nullptr;
        std::string sub;
        if (!platform::ParseRootedKeyName(keyName.front(), root, sub))
            return RefuseKeyName(keyName.front());
        LONG status = platform::ExportRegistryKey(root, sub, text);
        if (status != ERROR_SUCCESS)
            return ReportError(static_cast<DWORD>(status));
    }
    // The conversion comes before any output, so a character that Windows-1252 lacks leaves stdout
    // empty.
    if (ansi) {
        auto converted = platform::Utf8ToWindows1252(text);
        if (!converted)
            return ReportError(ERROR_NO_UNICODE_TRANSLATION,
                               "the text holds a character that Windows-1252 lacks; export it "
                               "without --ansi (UTF-8)");
        text = std::move(*converted);
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}

} // namespace

void AddRegCommands(CLI::App& app, int& exitCode) {
    auto* reg = app.add_subcommand("reg", "read and edit the registry of the machine folder");
    reg->require_subcommand(1);

    // One Args serves all the reg commands, as exactly one of them runs per parse. The callbacks
    // share ownership of it because they run after this function has returned. An empty
    // optionalValue or optionalKey means the argument was left out, which selects the whole key
    // or, for export, both hives.
    struct Args {
        std::string key, value, data;
        std::vector<std::string> optionalValue, optionalKey;
        bool dword = false;
        bool ansi = false;
        std::string file;
    };
    auto args = std::make_shared<Args>();

    auto* query = reg->add_subcommand("query", "print a key's values and subkeys, or one value");
    query->add_option("KEY", args->key, "HKLM\\... or HKCU\\...")->required();
    query->add_option("VALUE", args->optionalValue, "one value")->expected(0, 1);
    query->callback([args, &exitCode] { exitCode = Query(args->key, args->optionalValue); });

    auto* add = reg->add_subcommand("add", "set a value, creating the key");
    add->add_option("KEY", args->key)->required();
    add->add_option("VALUE", args->value)->required();
    add->add_option("DATA", args->data)->required();
    add->add_flag("--dword", args->dword, "store a 32-bit number instead of text");
    add->callback(
        [args, &exitCode] { exitCode = Add(args->key, args->value, args->data, args->dword); });

    auto* del = reg->add_subcommand("delete", "delete a value, or a key with all below it");
    del->add_option("KEY", args->key)->required();
    del->add_option("VALUE", args->optionalValue)->expected(0, 1);
    del->callback([args, &exitCode] { exitCode = Delete(args->key, args->optionalValue); });

    auto* exp = reg->add_subcommand(
        "export", "print a key (or both hives) as REGEDIT4 text, UTF-8 as the hives hold it");
    exp->add_option("KEY", args->optionalKey)->expected(0, 1);
    exp->add_flag("--ansi", args->ansi, "in Windows-1252, as Windows tools read REGEDIT4 files");
    exp->callback([args, &exitCode] { exitCode = Export(args->optionalKey, args->ansi); });

    auto* import = reg->add_subcommand(
        "import", "merge a REGEDIT4 file (UTF-8) into the hives; nothing is written when any "
                  "of it is refused");
    import->add_option("FILE", args->file)->required();
    import->add_flag("--ansi", args->ansi, "the file is in Windows-1252, as Windows tools write");
    import->callback([args, &exitCode] { exitCode = ImportRegFile(args->file, args->ansi);
});
} // namespace prefixctl

} // namespace prefixctl
