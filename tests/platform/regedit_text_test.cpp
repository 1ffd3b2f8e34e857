// A hive file as people and programs write it: keys in any order and case, a key's path shared
// with the line before or not, and the key lines that are no key at all.
#include "platform/registry/regedit_text.h"
#include "platform/registry/registry_types.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

// Every key below root as "A\B" with its values as "name=text", in the tree's order.
void Flatten(const platform::RegKey& key, const std::string& path, std::vector<std::string>& out) {
    for (const auto& value : key.Values())
        out.push_back(path + ":" + value.name + "=" +
                      std::string(value.data.begin(), value.data.end() - 1));
    for (const auto& [name, sub] : key.subkeys)
        Flatten(*sub, path.empty() ? sub->name : path + "\\" + sub->name, out);
}

TEST(RegeditTextTest, KeysInAnyOrderAndCaseMeetInOneTree) {
    const std::string text = "REGEDIT4\n\n"
                             "[HKEY_LOCAL_MACHINE\\A\\B\\C]\n\"x\"=\"1\"\n"
                             "[HKEY_LOCAL_MACHINE\\A\\B\\D]\n\"y\"=\"2\"\n"
                             "[HKEY_LOCAL_MACHINE\\A]\n\"z\"=\"3\"\n"
                             "[HKEY_LOCAL_MACHINE\\a\\b\\c\\E]\n\"w\"=\"4\"\n"
                             "[HKEY_LOCAL_MACHINE\\A\\BB]\n\"v\"=\"5\"\n"
                             "[HKEY_LOCAL_MACHINE\\A\\B\\C\\]\n\"u\"=\"6\"\n"
                             "[HKEY_LOCAL_MACHINE]\n\"t\"=\"7\"\n";
    std::string error;
    const auto root = platform::ParseRegeditText(text, "HKEY_LOCAL_MACHINE", "test.reg", error);
    ASSERT_TRUE(root) << error;
    std::vector<std::string> keys;
    Flatten(*root, "", keys);
    EXPECT_EQ(keys, (std::vector<std::string>{":t=7", "A:z=3", "A\\B\\C:x=1", "A\\B\\C:u=6",
                                              "A\\B\\C\\E:w=4", "A\\B\\D:y=2", "A\\BB:v=5"}));
}

TEST(RegeditTextTest, KeysInAnyOrderMakeTheTreeTheirPathsMakeOneByOne) {
    // Paths drawn from a few names that are prefixes of each other and differ in case, so that
    // each key line shares some, all or none of the one before.
    const char* names[] = {"A", "a", "AB", "B", "Ab", "C"};
    std::mt19937 random(4420);
    for (int round = 0; round < 300; ++round) {
        std::string text = "REGEDIT4\n";
        platform::RegKey expected;
        for (int key = 0; key < 12; ++key) {
            platform::KeyPath path;
            std::string line = "HKEY_LOCAL_MACHINE";
            for (unsigned depth = random() % 5; path.size() < depth;) {
                path.emplace_back(names[random() % std::size(names)]);
                line += "\\" + path.back();
            }
            bool created = false;
            platform::CreatePath(expected, path, created);
            text += "[" + line + "]\n";
        }
        std::string error;
        const auto root = platform::ParseRegeditText(text, "HKEY_LOCAL_MACHINE", "test.reg", error);
        ASSERT_TRUE(root) << error;
        // The text written lists every key, as the tree spells it, in the tree's order.
        ASSERT_EQ(platform::FormatRegeditText(*root, "HKEY_LOCAL_MACHINE"),
                  platform::FormatRegeditText(expected, "HKEY_LOCAL_MACHINE"))
            << text;
    }
}

TEST(RegeditTextTest, KeyLinesThatNameNoKeyAreRefusedWithTheirLine) {
    const struct {
        const char* keyLine;
        const char* why;
    } cases[] = {
        {"[HKEY_LOCAL_MACHINE\\A\\\\B]", "test.reg:4: a key name is empty"},
        {"[HKEY_LOCAL_MACHINE\\\\]", "test.reg:4: the key name is not valid"},
        {"[HKEY_LOCAL_MACHINE\\A\\B\x01]", "test.reg:4: a key name holds a control character"},
        {"[HKEY_CURRENT_USER\\A]", "test.reg:4: the key does not lie below HKEY_LOCAL_MACHINE"},
    };
    for (const auto& c : cases) {
        // The line before shares the path's start, as a hive's lines do.
        const std::string text =
            std::string("REGEDIT4\n[HKEY_LOCAL_MACHINE\\A\\B]\n\"x\"=\"1\"\n") + c.keyLine + "\n";
        std::string error;
        EXPECT_FALSE(platform::ParseRegeditText(text, "HKEY_LOCAL_MACHINE", "test.reg", error))
            << c.keyLine;
        EXPECT_EQ(error.substr(0, std::string(c.why).size()), c.why) << c.keyLine;
    }
}

} // namespace

// Values wait in the text until asked for, but a broken one refuses the file at once, and one set
// before the rest are read comes after them, as if they had been read first.
TEST(RegeditTextTest, ValuesLeftInTheTextAreCheckedAtOnceAndReadInTheirOrder) {
    const struct {
        const char* valueLine;
        const char* why;
    } broken[] = {
        {"\"x\"=\"1", "test.reg:5: a text value is not closed by a quote"},
        {"\"x\"=\"", "test.reg:5: a text value is not closed by a quote"},
        {"\"x\"=\"1\"2\"", "test.reg:5: a text value is not closed by a quote"},
        {"\"x\\\"=\"1\"", "test.reg:5: a value name is not followed by ="},
        {"\"x\"=dword:123456789", "test.reg:5: a dword value needs one to eight hex digits"},
        {"\"x\"=hex:0g", "test.reg:5: a hex value is not a list of two-digit hex bytes"},
        {"\"x\"=hex(g):00", "test.reg:5: a hex value type is not written as hex(N)"},
        {"\"x\"=-", "test.reg:5: value deletions are not kept in a hive"},
        {"x=\"1\"", "test.reg:5: a value name is not a quoted text"},
        {"\"x\" \"1\"", "test.reg:5: a value name is not followed by ="},
        {"\"x\"=1", "test.reg:5: the value's data is neither text, dword nor hex"},
    };
    for (const auto& c : broken) {
        std::string error;
        EXPECT_FALSE(platform::ParseRegeditText(
            std::string(
                "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"a\"=\"1\"\n[HKEY_LOCAL_MACHINE\\B]\n") +
                c.valueLine + "\n[HKEY_LOCAL_MACHINE\\C]\n",
            "HKEY_LOCAL_MACHINE", "test.reg", error))
            << c.valueLine;
        EXPECT_EQ(error, c.why) << c.valueLine;
    }

    std::string error;
    auto root = platform::ParseRegeditText("REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"a\"=\"1\"\n"
                                           "\"b\"=hex:01,02,\\\n  03\n; a note\n\"c\"=dword:7\n",
                                           "HKEY_LOCAL_MACHINE", "test.reg", error);
    ASSERT_TRUE(root) << error;
    platform::RegKey& key = *root->Find("A");
    EXPECT_TRUE(key.SetValue("new", REG_SZ, {'n', 0}));
    EXPECT_TRUE(key.SetValue("A", REG_SZ, {'2', 0})) << "the file's value, found without case";
    std::vector<std::string> names;
    for (const auto& value : key.Values())
        names.push_back(value.name);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c", "new"}));
    EXPECT_EQ(key.FindValue("a")->data, (std::vector<BYTE>{'2', 0}));
    EXPECT_EQ(key.FindValue("b")->data, (std::vector<BYTE>{1, 2, 3}));
    EXPECT_EQ(key.FindValue("c")->type, static_cast<DWORD>(REG_DWORD));
}

TEST(RegeditTextTest, ALookAtOneValueFindsWhatTakingThemAllUpWould) {
    // A key met twice, a name set twice, a name with escapes, the default value, hex lists
    // over several lines (one going on after blanks), blanks around a line, and a note.
    const char* text = "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"x\"=\"1\"\n@=\"default\"\n"
                       "\"q\\\"\\\\\"=dword:5\n[HKEY_LOCAL_MACHINE\\A\\B]\n"
                       "[HKEY_LOCAL_MACHINE\\A]\n; a note\n\"X\"=hex:01,\\\n  02\n"
                       "\"y\"=\"2\"\n\"Y\"=\"3\"\n  \"w\"=\"4\"  \n\n"
                       "\"h\"=hex:0a,\\  \n  0b,\\\n  0c\n\"H2\"=\"5\"\n";
    const char* names[] = {"x", "X", "", "q\"\\", "y", "z", "q", "w", "h", "H", "h2"};
    std::string error;
    auto looked = platform::ParseRegeditText(text, "HKEY_LOCAL_MACHINE", "test.reg", error);
    auto taken = platform::ParseRegeditText(text, "HKEY_LOCAL_MACHINE", "test.reg", error);
    ASSERT_TRUE(looked && taken) << error;
    const platform::RegKey& all = *taken->Find("A");
    all.Values();
    for (const char* name : names) {
        const auto copy = looked->Find("A")->CopyValue(name);
        const platform::RegValue* value = all.FindValue(name);
        ASSERT_EQ(copy.has_value(), value != nullptr) << name;
        if (value) {
            EXPECT_EQ(copy->type, value->type) << name;
            EXPECT_EQ(copy->data, value->data) << name;
        }
    }
    EXPECT_EQ(all.FindValue("x")->data, (std::vector<BYTE>{1, 2})) << "the later line wins";
    EXPECT_EQ(all.FindValue("y")->data, (std::vector<BYTE>{'3', 0}));
    EXPECT_EQ(all.FindValue("h")->data, (std::vector<BYTE>{0x0a, 0x0b, 0x0c}));
}
