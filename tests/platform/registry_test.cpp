/*
 * Drives the Reg* calls, and the platform helpers for whole keys and exports, against a hive file
 * in the fixture's machine folder. Most tests create a key, act through its handle and then look
 * at the outcome from another side: a second call, the raw text of HKLM.reg, or a new
 * platform::Hive that parses the file apart from the one behind the calls. Forked children stand
 * in for other processes and other accounts, and hand their result back as an exit status. Names
 * are often asked for in another case than they were created in, because lookups ignore case while
 * the file keeps the spelling.
 */
#include "platform/clock.h"
#include "platform/last_error.h"
#include "platform/machine_folder.h"
#include "platform/registry/hive.h"
#include "platform/registry/reg_tree.h"
#include "platform/registry/registry.h"
#include "support/machine_folder_fixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>

namespace {

class RegistryTest : public testsupport::MachineFolderTest {
protected:
    // A failure is recorded but does not stop the test, and the caller then gets whatever handle
    // the call left, null if it left none. Missing parents on the path are created too.
    HKEY Create(const char* path) {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &key, nullptr),
                  ERROR_SUCCESS);
        return key;
    }
    // The length counts the terminating zero, so "1" is stored as two bytes. The tests that check
    // sizes and bytes rely on this.
    static LONG SetText(HKEY key, const char* name, const std::string& text) {
        return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                              static_cast<DWORD>(text.size() + 1));
    }
    std::filesystem::path HklmFile() const { return Root() / "Registry" / "HKLM.reg"; }
};

// The name checks read a name eight bytes at a time: every byte, at every place of a name of
// every length up to past two steps, gives what a byte-by-byte reading gives.
TEST(RegistryNames, EveryByteAtEveryPlaceIsReadAsOneByOneReadingWould) {
    const platform::NoCaseHash hash;
    // Lengths 17 to 20 leave a tail of one to four bytes after two full steps, and lengths below
    // eight have nothing but a tail.
    for (size_t length = 1; length <= 20; ++length) {
        for (size_t at = 0; at < length; ++at) {
            for (int byte = 0; byte < 256; ++byte) {
                std::string name(length, 'q');
                name[at] = static_cast<char>(byte);
                // Bytes from 0x80 up are not control characters here, so a check that took them as
                // negative chars, and so as less than 0x20, would fail.
                const bool control = byte < 0x20 || byte == 0x7F;
                ASSERT_EQ(platform::IsValidRegistryName(name), !control)
                    << "byte " << byte << " at " << at << " of " << length;
                // Only the ASCII letters are raised, by hand, so that no locale can change a byte
                // above 0x7F. For every other byte both names are equal and the hash is merely
                // compared with itself.
                std::string shouted = name;
                for (char& c : shouted)
                    if (c >= 'a' && c <= 'z')
                        c = static_cast<char>(c - 'a' + 'A');
                ASSERT_EQ(hash(name), hash(shouted)) << "byte " << byte << " at " << at;
                // The result is an upper bound and not an exact count: a backslash at the very
                // start or end, or as the whole name, still gives 2.
                ASSERT_EQ(platform::MostKeyNamesIn(name), byte == '\\' ? 2u : 1u);
            }
        }
    }
    // Bytes past ASCII are no capitals; names that differ only there hash apart here.
    EXPECT_NE(hash("\xC4"
                   "BC"),
              hash("\xE4"
                   "BC"));
    EXPECT_NE(hash("Class\\0001"), hash("Class\\0002"));
    EXPECT_EQ(platform::MostKeyNamesIn(""), 1u);
    // Counting separators alone would give 2 * kMaxKeyDepth + 1 names; the bound stops at the
    // deepest path allowed.
    EXPECT_EQ(platform::MostKeyNamesIn(std::string(2 * platform::kMaxKeyDepth, '\\')),
              platform::kMaxKeyDepth);
}

TEST_F(RegistryTest, MissingKeysAndValuesAnswerFileNotFound) {
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Nothing", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
    key = Create("SOFTWARE\\Probix4420");
    DWORD size = 0;
    // A null buffer with a size asks only how large the data is, and a missing value must be
    // reported for that question too.
    EXPECT_EQ(RegQueryValueExA(key, "AppDir", nullptr, nullptr, nullptr, &size),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValueA(key, "AppDir"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST_F(RegistryTest, NamesCompareWithoutCaseAndKeepTheirCase) {
    HKEY key = Create("SOFTWARE\\Probix4420");
    ASSERT_EQ(SetText(key, "ShowTrayIcon", "1"), ERROR_SUCCESS);
    RegCloseKey(key);
    // The key is opened again in another case, so the path lookup is tested as well as the value
    // lookup that follows.
    ASSERT_EQ(RegOpenKeyA(HKEY_LOCAL_MACHINE, "software\\PROBIX4420", &key), ERROR_SUCCESS);
    char text[8] = {};
    DWORD size = sizeof text, type = 0;
    ASSERT_EQ(
        RegQueryValueExA(key, "showtrayicon", nullptr, &type, reinterpret_cast<BYTE*>(text), &size),
        ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, 2u) << "REG_SZ data keeps its terminating zero";
    EXPECT_STREQ(text, "1");
    // Only the data may change here. The enumeration below finds one value at index 0 and nothing
    // at index 1, which shows that the other spelling did not add a second one.
    ASSERT_EQ(SetText(key, "SHOWTRAYICON", "0"), ERROR_SUCCESS);
    char name[32];
    DWORD cch = sizeof name;
    ASSERT_EQ(RegEnumValueA(key, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_STREQ(name, "ShowTrayIcon") << "a value set again keeps the case it was created with";
    // The call uses cch both for the room it is given and for the length it returns, so it is set
    // back before the next call.
    cch = sizeof name;
    EXPECT_EQ(RegEnumValueA(key, 1, name, &cch, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
    RegCloseKey(key);
    EXPECT_NE(ReadText(HklmFile()).find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Probix4420]"),
              std::string::npos);
}

TEST_F(RegistryTest, SmallBuffersGetMoreDataAndAreNotOverrun) {
    HKEY key = Create("SOFTWARE\\Probix4420");
    ASSERT_EQ(SetText(key, "AppDir", "C:\\Program Files\\Probix"), ERROR_SUCCESS);
    ASSERT_EQ(RegCreateKeyExA(key, "LongSubkeyName", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_EQ(RegOpenKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Probix4420", &key), ERROR_SUCCESS);

    // The buffer is larger than the size the call is told and filled with a known letter, so a
    // write inside or past the stated eight bytes would be seen.
    char buffer[16];
    std::memset(buffer, 'x', sizeof buffer);
    DWORD size = 8;
    EXPECT_EQ(
        RegQueryValueExA(key, "AppDir", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size),
        ERROR_MORE_DATA);
    // On ERROR_MORE_DATA the size becomes what the data needs: 23 characters and the zero make 24.
    // A caller can allocate that much and ask again.
    EXPECT_EQ(size, 24u);
    EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(16, 'x'));

    DWORD cch = 14; // "LongSubkeyName" needs 15 with its zero
    EXPECT_EQ(RegEnumKeyExA(key, 0, buffer, &cch, nullptr, nullptr, nullptr, nullptr),
              ERROR_MORE_DATA);
    EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(16, 'x'));
    cch = 15;
    EXPECT_EQ(RegEnumKeyExA(key, 0, buffer, &cch, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    // For names the returned length leaves out the zero: 15 went in as room and 14 comes back.
    // Data sizes, in contrast, include it.
    EXPECT_EQ(cch, 14u);
    EXPECT_EQ(RegEnumKeyExA(key, 1, buffer, &cch, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
    RegCloseKey(key);
}

TEST_F(RegistryTest, WrongHandlesAndOverlongNamesAreRefused) {
    HKEY bogus = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x77777));
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(bogus, "x", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(bogus), ERROR_INVALID_HANDLE);
    HKEY key = Create("SOFTWARE\\A");
    RegCloseKey(key);
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE) << "a handle used after close";
    EXPECT_EQ(RegSetValueExA(key, "x", 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1),
              ERROR_INVALID_HANDLE);

    // Key names may have up to 255 characters and value names up to 16383, so both names used here
    // are one too long.
    const std::string longKey(256, 'k');
    EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, longKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_INVALID_PARAMETER);
    key = Create("SOFTWARE\\A");
    const std::string longValue(16384, 'v');
    EXPECT_EQ(SetText(key, longValue.c_str(), "x"), ERROR_INVALID_PARAMETER);
    // Null data is refused when the size is not zero, since there are no five bytes to copy.
    EXPECT_EQ(RegSetValueExA(key, "big", 0, REG_BINARY, nullptr, 5), ERROR_INVALID_PARAMETER);
    RegCloseKey(key);
}

TEST_F(RegistryTest, EveryKindOfDataSurvivesTheFile) {
    HKEY key = Create("SOFTWARE\\Data");
    const DWORD number = 0xDEADBEEF;
    // The last 26 bytes are zeros, so a reader or writer that took binary data for text would cut
    // it short.
    const BYTE binary[30] = {0, 1, 2, 0xFF};
    // The array has five bytes, a 0 b 0 0, because the literal adds its own zero. That gives the
    // list the empty string that ends a REG_MULTI_SZ.
    const char multi[] = "a\0b\0";
    // This text holds quotes and ends in a backslash, characters that have a meaning of their own
    // in the file. Unescaped, the last backslash would run into the closing quote.
    ASSERT_EQ(SetText(key, "quoted", "say \"hi\" C:\\dir\\"), ERROR_SUCCESS);
    ASSERT_EQ(SetText(key, "lines", "one\ntwo"), ERROR_SUCCESS);
    ASSERT_EQ(SetText(key, "", "default"), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, "n", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, "bin", 0, REG_BINARY, binary, sizeof binary), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, "multi", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(multi),
                             sizeof multi),
              ERROR_SUCCESS);
    // Three bytes are passed without the zero, and the same three must come back: the hive may
    // neither add a terminator nor drop the last byte.
    ASSERT_EQ(
        RegSetValueExA(key, "unterminated", 0, REG_SZ, reinterpret_cast<const BYTE*>("abc"), 3),
        ERROR_SUCCESS);
    RegCloseKey(key);

    // Another reader of the same file: parse it afresh and compare every byte.
    platform::Hive fresh(HklmFile(), "HKEY_LOCAL_MACHINE");
    ASSERT_EQ(fresh.Read([&](const platform::RegKey& root) -> DWORD {
        const auto* data = platform::Walk(root, {"SOFTWARE", "Data"});
        EXPECT_NE(data, nullptr);
        auto bytes = [&](const char* name) { return data->FindValue(name)->data; };
        auto text = [](const std::string& s) { return platform::TextData(s); };
        EXPECT_EQ(bytes("quoted"), text("say \"hi\" C:\\dir\\"));
        EXPECT_EQ(bytes("lines"), text("one\ntwo"));
        EXPECT_EQ(bytes(""), text("default"));
        // A DWORD is held as its bytes in little-endian order, so 0xDEADBEEF reads back as EF BE
        // AD DE.
        EXPECT_EQ(bytes("n"), std::vector<BYTE>({0xEF, 0xBE, 0xAD, 0xDE}));
        EXPECT_EQ(bytes("bin"), std::vector<BYTE>(binary, binary + sizeof binary));
        EXPECT_EQ(bytes("multi"), std::vector<BYTE>(multi, multi + sizeof multi));
        EXPECT_EQ(bytes("unterminated"), std::vector<BYTE>({'a', 'b', 'c'}));
        EXPECT_EQ(data->FindValue("multi")->type, REG_MULTI_SZ);
        return ERROR_SUCCESS;
    }),
              ERROR_SUCCESS);
}

TEST_F(RegistryTest, NamesWithControlCharactersAreRefusedBeforeAnythingIsWritten) {
    HKEY key = Create("SOFTWARE\\X");
    // Taken after the key exists, so the file is there and any difference later can only come from
    // the refused calls.
    const std::string before = ReadText(HklmFile());
    for (const char* name : {"a\nb", "a\rb", "tab\there", "bell\a", "del\x7f"}) {
        EXPECT_EQ(SetText(key, name, "x"), ERROR_INVALID_PARAMETER) << name;
        HKEY sub = nullptr;
        EXPECT_EQ(RegCreateKeyExA(key, name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr),
                  ERROR_INVALID_PARAMETER)
            << name;
    }
    EXPECT_EQ(ReadText(HklmFile()), before);
    // Names with every other character survive the file and the next write.
    ASSERT_EQ(SetText(key, "odd \"name\" [with] = \\ and \xE9", "x"), ERROR_SUCCESS);
    ASSERT_EQ(SetText(key, "next", "y"), ERROR_SUCCESS);
    RegCloseKey(key);
    platform::Hive fresh(HklmFile(), "HKEY_LOCAL_MACHINE");
    // Read hands back what the callback returns, so a missing key or value turns into a status
    // that fails the comparison.
    EXPECT_EQ(fresh.Read([](const platform::RegKey& root) -> DWORD {
        const auto* x = platform::Walk(root, {"SOFTWARE", "X"});
        return x && x->FindValue("odd \"name\" [with] = \\ and \xE9") && x->FindValue("next")
                   ? ERROR_SUCCESS
                   : ERROR_FILE_NOT_FOUND;
    }),
              ERROR_SUCCESS);
}

TEST_F(RegistryTest, DeletingKeys) {
    HKEY key = Create("SOFTWARE\\Parent\\Child");
    RegCloseKey(key);
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Parent"), ERROR_ACCESS_DENIED)
        << "a key with subkeys";
    // The child is opened before the tree goes, to have a live handle on a key that is then
    // deleted from above.
    ASSERT_EQ(RegOpenKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Parent\\Child", &key), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteTreeA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Parent"), ERROR_SUCCESS);
    DWORD size = 0;
    // The handle itself is still open, so the answer is ERROR_KEY_DELETED and not
    // ERROR_INVALID_HANDLE, and it must still be closed.
    EXPECT_EQ(RegQueryValueExA(key, "x", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
    RegCloseKey(key);
    // The tree delete takes the named key along with its subkeys; had it only emptied Parent, this
    // call would succeed.
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Parent"), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, KeysOpenedOneAfterAnotherAreFoundAfterTheirParentsWentAndCameBack) {
    // Opens below one parent look up only the names after it, in the tree they were found in.
    RegCloseKey(Create("SOFTWARE\\Parent\\First"));
    RegCloseKey(Create("SOFTWARE\\Parent\\Second"));
    HKEY key = nullptr;
    // This successful open comes before the delete so that anything remembered about Parent
    // belongs to the old tree when the next lookups run.
    ASSERT_EQ(RegOpenKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Parent\\First", &key), ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_EQ(RegDeleteTreeA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Parent"), ERROR_SUCCESS);
    EXPECT_EQ(RegOpenKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Parent\\Second", &key),
              ERROR_FILE_NOT_FOUND);
    // Parent comes back in another spelling and with Second alone. First must then stay missing,
    // and the export must show PARENT, which tells the new tree from the old one.
    RegCloseKey(Create("SOFTWARE\\PARENT\\Second"));
    ASSERT_EQ(RegOpenKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Parent\\Second", &key), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(RegOpenKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Parent\\First", &key),
              ERROR_FILE_NOT_FOUND);
    std::string text;
    ASSERT_EQ(platform::ExportRegistryKey(HKEY_LOCAL_MACHINE, "software\\parent\\second", text),
              ERROR_SUCCESS);
    EXPECT_NE(text.find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\PARENT\\Second]"), std::string::npos)
        << "the names as the hive spells them now";
}

TEST_F(RegistryTest, KeysOpenedBelowAnOpenKeyAreTheKeysTheirWholePathNames) {
    RegCloseKey(Create("SOFTWARE\\Class\\0000"));
    RegCloseKey(Create("SOFTWARE\\Class\\Sub\\Deep"));
    HKEY parent = nullptr, key = nullptr;
    ASSERT_EQ(RegOpenKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Class", &parent), ERROR_SUCCESS);
    // Each call exports again, so the text shows the hive as it is at that moment. The path is in
    // lower case to leave the spelling to the hive.
    const auto exported = [] {
        std::string text;
        EXPECT_EQ(platform::ExportRegistryKey(HKEY_LOCAL_MACHINE, "software\\class", text),
                  ERROR_SUCCESS);
        return text;
    };
    ASSERT_EQ(RegOpenKeyA(parent, "SUB\\deep", &key), ERROR_SUCCESS);
    ASSERT_EQ(SetText(key, "Desc", "first"), ERROR_SUCCESS);
    RegCloseKey(key);
    // The header and the value line are searched for as one piece, so the value must be the first
    // one in exactly this key and not in some other.
    EXPECT_NE(exported().find("\\Class\\Sub\\Deep]\n\"Desc\"=\"first\""), std::string::npos)
        << "the value is in the key as the hive spells it: " << exported();
    EXPECT_EQ(RegOpenKeyA(parent, "0001", &key), ERROR_FILE_NOT_FOUND);
    // The tree changes under the open parent: its subkeys are looked for in the new one.
    ASSERT_EQ(RegDeleteTreeA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Class"), ERROR_SUCCESS);
    // The parent's own key is gone, yet opening below it answers ERROR_FILE_NOT_FOUND, where a
    // query through a handle to a deleted key gives ERROR_KEY_DELETED.
    EXPECT_EQ(RegOpenKeyA(parent, "0000", &key), ERROR_FILE_NOT_FOUND);
    RegCloseKey(Create("SOFTWARE\\CLASS\\Sub\\Deep"));
    // The handle opened before the delete works again once a key with the same path exists, even
    // though that key is now spelled CLASS.
    ASSERT_EQ(RegOpenKeyA(parent, "sub\\deep", &key), ERROR_SUCCESS);
    ASSERT_EQ(SetText(key, "Desc", "second"), ERROR_SUCCESS);
    RegCloseKey(key);
    RegCloseKey(parent);
    EXPECT_NE(exported().find("\\CLASS\\Sub\\Deep]\n\"Desc\"=\"second\""), std::string::npos)
        << exported();
}

TEST_F(RegistryTest, ABrokenHiveFailsEveryCallNamesItsLineAndStaysUntouched) {
    HKEY key = Create("SOFTWARE\\Probix4420");
    RegCloseKey(key);
    {
        // Appending keeps the valid keys above the broken one, so the test can ask for a key that
        // is itself intact and still expect a refusal.
        std::ofstream out(HklmFile(), std::ios::app);
        out << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Broken]\n\"Value\"=garbage\n";
    }
    const std::string before = ReadText(HklmFile());
    const int brokenLine = static_cast<int>(std::count(before.begin(), before.end(), '\n'));
    Sleep(200); // a hand edit is noticed within 100 ms

    EXPECT_EQ(RegOpenKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Probix4420", &key), ERROR_BADDB);
    const std::string detail = platform::DescribeError(ERROR_BADDB);
    EXPECT_NE(detail.find(HklmFile().string() + ":" + std::to_string(brokenLine)),
              std::string::npos)
        << detail;
    // Writes must fail as well: saving a tree that was read only in part would drop the rest of
    // the hand-edited file.
    EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\New", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_BADDB);
    EXPECT_EQ(RegDeleteTreeA(HKEY_LOCAL_MACHINE, "SOFTWARE"), ERROR_BADDB);
    EXPECT_EQ(ReadText(HklmFile()), before);
}

TEST_F(RegistryTest, ReadsOfAnUnchangedHiveDoNotParseAgainButSeeOtherWriters) {
    HKEY key = Create("SOFTWARE\\Probix4420");
    ASSERT_EQ(SetText(key, "ShowTrayIcon", "1"), ERROR_SUCCESS);
    char text[8];
    DWORD size = sizeof text;
    ASSERT_EQ(RegQueryValueExA(key, "ShowTrayIcon", nullptr, nullptr, reinterpret_cast<BYTE*>(text),
                               &size),
              ERROR_SUCCESS);
    // Taken after one successful query, so a parse needed for the first read is not counted
    // against the hundred that follow.
    const auto parses = platform::Hive::ParseCount();
    for (int i = 0; i < 100; ++i) {
        size = sizeof text;
        ASSERT_EQ(RegQueryValueExA(key, "ShowTrayIcon", nullptr, nullptr,
                                   reinterpret_cast<BYTE*>(text), &size),
                  ERROR_SUCCESS);
    }
    EXPECT_EQ(platform::Hive::ParseCount(), parses);

    pid_t child = ::fork();
    if (child == 0) {
        // A separate process, with a cache of its own, changes the value.
        HKEY other = nullptr;
        bool ok =
            RegOpenKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Probix4420", &other) == ERROR_SUCCESS &&
            SetText(other, "ShowTrayIcon", "0") == ERROR_SUCCESS;
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    size = sizeof text;
    // No wait precedes this read, unlike after the hand edit in the broken hive test: a change
    // made through the registry calls must be seen at once.
    ASSERT_EQ(RegQueryValueExA(key, "ShowTrayIcon", nullptr, nullptr, reinterpret_cast<BYTE*>(text),
                               &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(text, "0");
    RegCloseKey(key);
}

TEST_F(RegistryTest, AReadOnlyMachineFolderRefusesWritesWithAccessDenied) {
    HKEY key = Create("SOFTWARE\\Probix4420");
    ASSERT_EQ(SetText(key, "AppDir", "x"), ERROR_SUCCESS);
    RegCloseKey(key);
    const std::string before = ReadText(HklmFile());
    // The folder above must let the ordinary account pass through, or the child would fail at
    // opening the key and never reach the write.
    std::filesystem::permissions(Root().parent_path(), std::filesystem::perms(0755));
    // Without write permission on the directory no file can be created or replaced in it, while
    // reading the hive still works.
    std::filesystem::permissions(Root() / "Registry", std::filesystem::perms(0555));
    pid_t child = ::fork();
    // The group is changed first, because after setuid has given up root setgid would be refused.
    // Each step has its own exit code, 3 to 6, so the status seen by the parent tells which one
    // failed.
    if (child == 0) {
        // Root may write anywhere; the refusal is tried as an ordinary account.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(3);
        HKEY k = nullptr;
        if (RegOpenKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Probix4420", &k) != ERROR_SUCCESS)
            ::_exit(4);
        if (SetText(k, "AppDir", "y") != ERROR_ACCESS_DENIED)
            ::_exit(5);
        // What the process reads next is what the file holds, not the change it was refused.
        char text[8] = {};
        DWORD size = sizeof text;
        ::_exit(RegQueryValueExA(k, "AppDir", nullptr, nullptr, reinterpret_cast<BYTE*>(text),
                                 &size) == ERROR_SUCCESS &&
                        std::string(text) == "x"
                    ? 0
                    : 6);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // Write access is given back before the expectations, so the folder can be changed again
    // whatever their outcome.
    std::filesystem::permissions(Root() / "Registry", std::filesystem::perms(0755));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadText(HklmFile()), before);
}

} // namespace

namespace {

TEST_F(RegistryTest, AKeyMadeWithItsValuesIsWholeOrAbsent) {
    const std::vector<BYTE> one = {1, 0, 0, 0};
    // The good value stands before the bad one, so code that stored values as it checked them
    // would leave a half-made key behind.
    EXPECT_EQ(
        platform::CreateKeyWithValues(HKEY_LOCAL_MACHINE, "SOFTWARE\\Made\\Here",
                                      {{"Good", REG_DWORD, one}, {"Bad\nName", REG_DWORD, one}}),
        ERROR_INVALID_PARAMETER);
    HKEY key = nullptr;
    // The lookup is for Made and not Made\Here, so a parent created on the way would be noticed
    // too.
    EXPECT_EQ(RegOpenKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Made", &key), ERROR_FILE_NOT_FOUND)
        << "a refused value leaves no key";
    ASSERT_EQ(platform::CreateKeyWithValues(HKEY_LOCAL_MACHINE, "SOFTWARE\\Made\\Here",
                                            {{"Good", REG_DWORD, one}}),
              ERROR_SUCCESS);
    // A key that exists under another case counts as existing, and is refused even when there are
    // no values to set.
    EXPECT_EQ(platform::CreateKeyWithValues(HKEY_LOCAL_MACHINE, "software\\made\\here", {}),
              ERROR_ALREADY_EXISTS);
    ASSERT_EQ(RegOpenKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Made\\Here", &key), ERROR_SUCCESS);
    DWORD value = 0, size = sizeof value;
    EXPECT_EQ(
        RegQueryValueExA(key, "Good", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
        ERROR_SUCCESS);
    EXPECT_EQ(value, 1u);
    RegCloseKey(key);
}

} // namespace

namespace {

using platform::TextData;

// The values of the key in their order, as "name=data", read by a fresh parse of the file.
std::vector<std::string> ValuesInTheFile(const std::filesystem::path& file,
                                         const platform::KeyPath& path) {
    // The list stays empty when the key is missing, so the caller's comparison fails. Data is read
    // up to its first zero, which suits only terminated text.
    std::vector<std::string> values;
    platform::Hive fresh(file, "HKEY_LOCAL_MACHINE");
    fresh.Read([&](const platform::RegKey& root) -> DWORD {
        if (const auto* key = platform::Walk(root, path))
            for (const auto& value : key->Values())
                values.push_back(value.name + "=" +
                                 reinterpret_cast<const char*>(value.data.data()));
        return ERROR_SUCCESS;
    });
    return values;
}

TEST_F(RegistryTest, AKeyOfManyValuesKeepsItsOrderThroughDeletesAndLookupsInAnyCase) {
    std::vector<platform::NewRegValue> values;
    std::vector<std::string> expected;
    for (int i = 0; i < 24; ++i) {
        values.push_back({"Value" + std::to_string(i), REG_SZ, TextData(std::to_string(i))});
        expected.push_back("Value" + std::to_string(i) + "=" + std::to_string(i));
    }
    ASSERT_EQ(platform::CreateKeyWithValues(HKEY_LOCAL_MACHINE, "SOFTWARE\\Many", values),
              ERROR_SUCCESS);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Many", &key), ERROR_SUCCESS);
    // Deleted from the front, the middle and the end; set again in another case; added.
    for (const char* gone : {"VALUE0", "value11", "Value12", "vAlUe23"}) {
        ASSERT_EQ(RegDeleteValueA(key, gone), ERROR_SUCCESS) << gone;
        // The second delete of the same name must find nothing, which shows that the first one
        // removed the value and that no lookup still leads to it.
        EXPECT_EQ(RegDeleteValueA(key, gone), ERROR_FILE_NOT_FOUND) << gone;
    }
    for (const std::string gone : {"Value0=0", "Value11=11", "Value12=12", "Value23=23"})
        std::erase(expected, gone);
    ASSERT_EQ(SetText(key, "VALUE13", "thirteen"), ERROR_SUCCESS);
    // Replaced in place, since a value set again keeps both its position and the spelling Value13.
    // With four of 24 values erased and one added, 21 remain.
    std::replace(expected.begin(), expected.end(), std::string("Value13=13"),
                 std::string("Value13=thirteen"));
    ASSERT_EQ(SetText(key, "Added", "new"), ERROR_SUCCESS);
    expected.push_back("Added=new");

    // Lookups by name are checked here, after deletes have moved later values forward; a stale
    // position would return a neighbour's data. The order itself is compared only in the file at
    // the end.
    for (const std::string& entry : expected) {
        const std::string name = entry.substr(0, entry.find('='));
        std::string upper = name;
        std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
        char text[16] = {};
        DWORD size = sizeof text;
        ASSERT_EQ(RegQueryValueExA(key, upper.c_str(), nullptr, nullptr,
                                   reinterpret_cast<BYTE*>(text), &size),
                  ERROR_SUCCESS)
            << upper;
        EXPECT_EQ(name + "=" + text, entry);
    }
    RegCloseKey(key);
    EXPECT_EQ(ValuesInTheFile(HklmFile(), {"SOFTWARE", "Many"}), expected);
}

TEST_F(RegistryTest, SettingWhatIsThereAlreadyWritesNothing) {
    HKEY key = Create("SOFTWARE\\Probix4420");
    ASSERT_EQ(SetText(key, "ShowTrayIcon", "1"), ERROR_SUCCESS);
    // The file's modification time serves as the sign of a write, as the content alone would not
    // show a rewrite with equal text.
    auto written = [&] { return std::filesystem::last_write_time(HklmFile()); };
    const auto before = written();
    const std::vector<platform::NewRegValue> same = {{"ShowTrayIcon", REG_SZ, TextData("1")}};
    const std::vector<platform::NewRegValue> changed = {{"ShowTrayIcon", REG_SZ, TextData("0")},
                                                        {"AppDir", REG_SZ, TextData("/opt")}};
    // The name differs in case but the data is equal, so this counts as no change; the stored
    // spelling stays as it is.
    EXPECT_EQ(SetText(key, "showtrayicon", "1"), ERROR_SUCCESS);
    EXPECT_EQ(platform::SetKeyValues(HKEY_LOCAL_MACHINE, "SOFTWARE\\Probix4420", same),
              ERROR_SUCCESS);
    EXPECT_EQ(written(), before) << "nothing changed, nothing was written";

    // One value changes and one is new, so the list as a whole must be written, with ShowTrayIcon
    // keeping its place before AppDir.
    EXPECT_EQ(platform::SetKeyValues(HKEY_LOCAL_MACHINE, "SOFTWARE\\Probix4420", changed),
              ERROR_SUCCESS);
    EXPECT_NE(written(), before);
    EXPECT_EQ(ValuesInTheFile(HklmFile(), {"SOFTWARE", "Probix4420"}),
              (std::vector<std::string>{"ShowTrayIcon=0", "AppDir=/opt"}));
    // Neither New nor Key exists yet, so the call has to create the path before it sets the value,
    // unlike CreateKeyWithValues, which refuses a key that is already there.
    EXPECT_EQ(platform::SetKeyValues(HKEY_LOCAL_MACHINE, "SOFTWARE\\New\\Key", same),
              ERROR_SUCCESS);
    EXPECT_EQ(ValuesInTheFile(HklmFile(), {"SOFTWARE", "New", "Key"}),
              (std::vector<std::string>{"ShowTrayIcon=1"}));
    RegCloseKey(key);
}

} // namespace
