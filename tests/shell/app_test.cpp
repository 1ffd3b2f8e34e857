/*
 * Checks how the program starts: which command line hides the window, and when InitInstance
 * refuses to go on. The fixture writes settings into the lab's registry, builds an app with Start,
 * and each test then calls InitInstance itself, so registry values and environment must be in
 * place before that call. A refused start leaves no main frame, and RefusedStartExitCode then
 * tells a harmless refusal (0, the running window was shown) from a failure (1). Message boxes are
 * caught by a recorder, which has to exist before InitInstance runs.
 */
#include "core/probix4420_doc.h"
#include "framework/core/app_quit.h"
#include "platform/windows_api.h"
#include "protocol/driver_protocol.h"
#include "shell/app_command_line_info.h"
#include "shell/main_frame.h"
#include "shell/probix4420_app.h"
#include "support/lab_fixture.h"
#include "support/message_box_recorder.h"

#include <QTest>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

TEST(CommandLineTest, OnlyTheLastParameterCanStartHidden) {
    struct Case {
        std::vector<const char*> arguments;
        BOOL hidden;
    };
    // Only the last argument counts, and case matters: "/hw" followed by "other" stays visible,
    // and so does "/HW". Extra characters after the flag are accepted, so "/hwx" hides just as
    // "/hw" does.
    const Case cases[] = {
        {{"/hw"}, TRUE},      {{"-hw"}, TRUE},  {{"/hwx"}, TRUE}, {{"/hw", "other"}, FALSE},
        {{"x", "/hw"}, TRUE}, {{"/HW"}, FALSE}, {{"hw"}, FALSE},  {{}, FALSE},
    };
    for (const auto& c : cases) {
        // The program name takes the first slot as in a real argv, so the case without arguments
        // still passes a count of 1.
        std::vector<char*> argv{const_cast<char*>("Probix4420")};
        for (const char* argument : c.arguments)
            argv.push_back(const_cast<char*>(argument));
        CAppCommandLineInfo info;
        framework::ParseCommandLine(static_cast<int>(argv.size()), argv.data(), info);
        EXPECT_EQ(info.m_bStartHidden, c.hidden) << (c.arguments.empty() ? "" : c.arguments[0]);
    }
    // A flag that does not match exactly is not swallowed: "/HW" must arrive in m_strFlags without
    // its slash.
    CAppCommandLineInfo info;
    char* argv[] = {const_cast<char*>("Probix4420"), const_cast<char*>("/HW")};
    framework::ParseCommandLine(2, argv, info);
    EXPECT_EQ(info.m_strFlags, std::vector<std::string>{"HW"}) << "handed to the standard parsing";
}

class AppTest : public testsupport::LabTest {
protected:
    // The quit request is not tied to an app object, so it is cleared here to keep one test's
    // closing from reaching into the next.
    void SetUp() override {
        LabTest::SetUp();
        framework::ClearQuitRequest();
    }
    // The argument array is a member because the app receives a pointer into it, which must stay
    // valid after this call returns. Each call refills the same vector.
    std::unique_ptr<CProbix4420App> Start(std::vector<const char*> arguments) {
        m_argv.assign({const_cast<char*>("Probix4420")});
        for (const char* argument : arguments)
            m_argv.push_back(const_cast<char*>(argument));
        return std::make_unique<CProbix4420App>(static_cast<int>(m_argv.size()), m_argv.data());
    }
    // A refused start has no main frame, so there may be nothing to close.
    static void Close(CProbix4420App& app) {
        if (app.MainFrame())
            app.MainFrame()->close();
    }
    // Writes a string when text is given, counting its terminating null in the size, and otherwise
    // the four-byte number. The key is created if it does not exist yet.
    void SetRegistry(const char* key, const char* name, const char* text, DWORD number = 0) {
        HKEY handle = nullptr;
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle,
                        nullptr);
        if (text)
            RegSetValueExA(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                           static_cast<DWORD>(std::strlen(text) + 1));
        else
            RegSetValueExA(handle, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4);
        RegCloseKey(handle);
    }

    std::vector<char*> m_argv;
};

TEST_F(AppTest, StartsHiddenOnlyWithHwAndTheTrayIconOn) {
    struct Case {
        const char* showTrayIcon;
        bool hw;
        bool visible;
    };
    // Both conditions are needed to start hidden: "/hw" with the icon off shows the window, since
    // no icon would be there to bring it back, and the icon alone does not hide it.
    for (const Case& c : {Case{"1", true, false}, Case{"0", true, true}, Case{"1", false, true}}) {
        SetRegistry("SOFTWARE\\Probix4420", "ShowTrayIcon", c.showTrayIcon);
        auto app = Start(c.hw ? std::vector<const char*>{"/hw"} : std::vector<const char*>{});
        ASSERT_TRUE(app->InitInstance());
        EXPECT_EQ(app->MainFrame()->isVisible(), c.visible)
            << c.showTrayIcon << (c.hw ? " /hw" : "");
        EXPECT_EQ(app->MainFrame()->windowTitle().toStdString(),
                  "Talvo - VNL4420/4410 Gigabit Ethernet Diagnostic Program");
        Close(*app);
        EXPECT_TRUE(app->Document()->IsClosed()) << "closing the window closes the document";
    }
}

TEST_F(AppTest, ASecondStartShowsTheFirstAndEnds) {
    SetRegistry("SOFTWARE\\Probix4420", "ShowTrayIcon", "1");
    // The first instance starts hidden so that its window becoming visible later can only be the
    // work of the second start.
    auto first = Start({"/hw"});
    ASSERT_TRUE(first->InitInstance());
    ASSERT_FALSE(first->MainFrame()->isVisible());
    testsupport::MessageBoxRecorder boxes;
    auto second = Start({});
    EXPECT_FALSE(second->InitInstance());
    EXPECT_EQ(second->MainFrame(), nullptr);
    EXPECT_EQ(second->Document(), nullptr) << "the second start builds nothing";
    // The request reaches the first window through the event loop, which runs only while qWaitFor
    // waits.
    EXPECT_TRUE(QTest::qWaitFor([&] { return first->MainFrame()->isVisible(); }));
    EXPECT_TRUE(boxes.Texts().empty());
    EXPECT_EQ(second->RefusedStartExitCode(), 0) << "showing the first is no failure";
    Close(*first);
}

TEST_F(AppTest, AStartThatCouldNotBeFoundLoadsNoDriversAndFails) {
    // A socket folder another account could use: the window refuses it before loading drivers.
    const auto runtime = Root().parent_path() / "runtime";
    std::filesystem::create_directories(runtime / "probix4420");
    std::filesystem::permissions(runtime / "probix4420", std::filesystem::perms(0777));
    const char* before = std::getenv("XDG_RUNTIME_DIR");
    // The value is copied because the pointer from getenv may no longer be valid once setenv has
    // run.
    const std::string saved = before ? before : "";
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    testsupport::MessageBoxRecorder boxes;
    auto app = Start({});
    EXPECT_FALSE(app->InitInstance());
    // Restored before the assertions, since a failing ASSERT leaves the function at once and would
    // carry the changed variable into later tests. A variable that was unset is removed again, not
    // set to empty text.
    before ? ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1) : ::unsetenv("XDG_RUNTIME_DIR");
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(boxes.Texts()[0].rfind("Probix4420 cannot start: ", 0), 0u) << boxes.Texts()[0];
    EXPECT_EQ(app->Document(), nullptr) << "no drivers were loaded for a refused start";
    EXPECT_EQ(app->RefusedStartExitCode(), 1);
    EXPECT_FALSE(platform::IsServiceRunning(protocol::kPacketServiceName));
    EXPECT_FALSE(platform::IsServiceRunning(protocol::kDiagServiceName));
}

TEST_F(AppTest, UnsupportedSystemsAreRefused) {
    const char* versionKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
    struct Case {
        DWORD platformId, major;
    };
    // The two cases fail for different reasons: the first is the Windows 9x platform, the second
    // is NT with major version 4, just below Windows 2000, which is version 5.
    for (const Case& c : {Case{VER_PLATFORM_WIN32_WINDOWS, 4}, Case{VER_PLATFORM_WIN32_NT, 4}}) {
        SetRegistry(versionKey, "PlatformId", nullptr, c.platformId);
        SetRegistry(versionKey, "CurrentMajorVersionNumber", nullptr, c.major);
        // A fresh recorder for each case keeps the expected list at exactly one text.
        testsupport::MessageBoxRecorder boxes;
        auto app = Start({});
        EXPECT_FALSE(app->InitInstance());
        EXPECT_EQ(boxes.Texts(),
                  std::vector<std::string>{"Only support Windows 2000, XP, and later."});
        EXPECT_EQ(app->MainFrame(), nullptr);
        EXPECT_EQ(app->RefusedStartExitCode(), 1);
    }
}

} // namespace
