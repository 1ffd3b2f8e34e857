/*
 * Writes small INF texts into a temporary machine folder and reads them back through the SetupAPI
 * calls. One test follows a well-formed file from open to close, line by line and field by field;
 * the other checks that broken or unreachable files are refused, with the faulty line's number
 * where there is one.
 */
#include "platform/last_error.h"
#include "platform/machine_folder.h"
#include "platform/setup/inf_file.h"
#include "support/machine_folder_fixture.h"

#include <fstream>

namespace {

class InfFileTest : public testsupport::MachineFolderTest {
protected:
    // The stream is a temporary, closed at the end of its statement, so the text is on disk before
    // the open. The differing case of the two names checks that the lookup ignores it.
    HINF Open(const std::string& text, UINT* errorLine = nullptr) {
        platform::EnsureMachineFolder();
        std::ofstream(Root() / "Windows" / "INF" / "Test.INF") << text;
        return SetupOpenInfFileA("test.inf", nullptr, INF_STYLE_WIN4, errorLine);
    }
    static std::vector<std::string> Fields(const INFCONTEXT& context) {
        std::vector<std::string> fields;
        // Field 0 is the key and the values follow from 1; the first read that fails ends the
        // list.
        for (DWORD i = 0;; ++i) {
            char text[255];
            if (!SetupGetStringFieldA(&context, i, text, sizeof text, nullptr))
                return fields;
            fields.push_back(text);
        }
    }
};

TEST_F(InfFileTest, SectionsKeysQuotesCommentsContinuationsAndStrings) {
    HINF inf = Open(R"(; a comment
[Install.NT]
AddReg = a.reg
copyfiles = "Files One" , %two%, \
            Three ; trailing comment
[install.nt]
Extra = "say ""hi""; not a comment", %missing%, 100%%

[Strings]
TWO = "Files;Two"
)");
    ASSERT_NE(inf, INVALID_HANDLE_VALUE);
    INFCONTEXT line{};
    ASSERT_TRUE(SetupFindFirstLineA(inf, "INSTALL.nt", "CopyFiles", &line));
    EXPECT_EQ(Fields(line),
              (std::vector<std::string>{"copyfiles", "Files One", "Files;Two", "Three"}));
    ASSERT_TRUE(SetupFindNextLine(&line, &line)) << "sections of the same name are one";
    // Inside quotes a doubled quote is one quote and a semicolon starts no comment; an unknown
    // %name% stays as written and %% becomes %.
    EXPECT_EQ(Fields(line), (std::vector<std::string>{"Extra", "say \"hi\"; not a comment",
                                                      "%missing%", "100%"}));
    EXPECT_FALSE(SetupFindNextLine(&line, &line));
    EXPECT_EQ(GetLastError(), ERROR_LINE_NOT_FOUND);

    EXPECT_FALSE(SetupFindFirstLineA(inf, "Install.NT", "DelFiles", &line));
    EXPECT_FALSE(SetupFindFirstLineA(inf, "Nowhere", nullptr, &line));
    ASSERT_TRUE(SetupFindFirstLineA(inf, "Install.NT", nullptr, &line));
    char small[4];
    DWORD needed = 0;
    EXPECT_FALSE(SetupGetStringFieldA(&line, 1, small, sizeof small, &needed));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // "a.reg" has five characters, and the NUL makes six.
    EXPECT_EQ(needed, 6u);
    // The line has a single value, so field 2 does not exist.
    EXPECT_FALSE(SetupGetStringFieldA(&line, 2, small, sizeof small, &needed));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    SetupCloseInfFile(inf);
    EXPECT_FALSE(SetupFindFirstLineA(inf, "Install.NT", nullptr, &line));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(InfFileTest, MalformedFilesNameTheirLine) {
    struct Case {
        std::string text;
        UINT line;
    };
    // In the second case the unclosed bracket stands on the third line, hence 3.
    for (const Case& c : {Case{"key = value\n", 1}, Case{"[Good]\nx=1\n[Bad\n", 3}, Case{"[]\n", 1},
                          Case{"[A] trailing\n", 1}}) {
        UINT errorLine = 0;
        EXPECT_EQ(Open(c.text, &errorLine), INVALID_HANDLE_VALUE) << c.text;
        EXPECT_EQ(errorLine, c.line) << c.text;
    }
    EXPECT_EQ(SetupOpenInfFileA("absent.inf", nullptr, INF_STYLE_WIN4, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // Two steps up from Windows\INF would reach the registry's own file.
    EXPECT_EQ(SetupOpenInfFileA("..\\..\\Registry\\HKLM.reg", nullptr, INF_STYLE_WIN4, nullptr),
              INVALID_HANDLE_VALUE);
}

} // namespace
