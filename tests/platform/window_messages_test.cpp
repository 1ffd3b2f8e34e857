#include "platform/window_messages.h"
#include "support/machine_folder_fixture.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

constexpr const char* kTitle = "Talvo - VNL4420/4410 Gigabit Ethernet Diagnostic Program";

struct Inbox {
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::array<std::int64_t, 3>> messages;

    platform::WindowEndpoint::Receiver Receiver() {
        return [this](UINT message, WPARAM wParam, LPARAM lParam) {
            std::lock_guard lock(mutex);
            messages.push_back({message, static_cast<std::int64_t>(wParam), lParam});
            arrived.notify_all();
        };
    }
    // Delivery is synchronous with the endpoint's thread; this waits for that thread, not for time.
    size_t WaitFor(size_t count) {
        std::unique_lock lock(mutex);
        arrived.wait(lock, [&] { return messages.size() >= count; });
        return messages.size();
    }
};

// Connects to a window's socket as a bare peer and sends bytes as one packet.
bool SendRaw(const std::string& name, const std::string& bytes) {
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    bool sent =
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
        ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    ::close(fd);
    return sent;
}

using WindowMessagesTest = testsupport::MachineFolderTest;

TEST_F(WindowMessagesTest, APostedMessageReachesTheWindowWithThatExactTitle) {
    EXPECT_EQ(FindWindowA(nullptr, kTitle), nullptr);
    Inbox inbox;
    auto endpoint = platform::WindowEndpoint::Create(kTitle, inbox.Receiver());
    ASSERT_NE(endpoint, nullptr);
    EXPECT_EQ(FindWindowA(nullptr, "Talvo - VNL4420/4410"), nullptr);
    HWND window = FindWindowA(nullptr, kTitle);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(PostMessageA(window, WM_USER + 1, 0, 0x5678));
    inbox.WaitFor(1);
    EXPECT_EQ(inbox.messages[0], (std::array<std::int64_t, 3>{0x401, 0, 0x5678}));
    EXPECT_EQ(platform::WindowEndpoint::Create(kTitle, inbox.Receiver()), nullptr)
        << "one window per title";
}

TEST_F(WindowMessagesTest, MalformedMessagesAreDroppedAndTheNextOneStillArrives) {
    Inbox inbox;
    auto endpoint = platform::WindowEndpoint::Create(kTitle, inbox.Receiver());
    HWND window = FindWindowA(nullptr, kTitle);
    ASSERT_NE(window, nullptr);
    const std::string good = platform::EncodeWindowMessage(WM_USER + 1, 0, 0x5678);
    for (const std::string& junk : {std::string("abc"), std::string(4096, 'Z'), good + "tail",
                                    std::string(good.size(), '\0')})
        EXPECT_TRUE(SendRaw(platform::WindowSocketName(window), junk));
    EXPECT_TRUE(PostMessageA(window, WM_USER + 1, 0, 0x1234));
    inbox.WaitFor(1);
    EXPECT_EQ(inbox.messages.size(), 1u);
}

TEST_F(WindowMessagesTest, AKilledProgramLeavesNoWindowBehind) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t program = ::fork();
    if (program == 0) {
        auto endpoint = platform::WindowEndpoint::Create(kTitle, [](UINT, WPARAM, LPARAM) {});
        char one = 1;
        [[maybe_unused]] auto written = ::write(ready[1], &one, 1);
        ::pause();
        ::_exit(0);
    }
    char one = 0;
    ASSERT_EQ(::read(ready[0], &one, 1), 1);
    EXPECT_NE(FindWindowA(nullptr, kTitle), nullptr);
    ::kill(program, SIGKILL);
    ::waitpid(program, nullptr, 0);
    EXPECT_EQ(FindWindowA(nullptr, kTitle), nullptr);
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST_F(WindowMessagesTest, AnotherAccountCannotPost) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another account";
    Inbox inbox;
    auto endpoint = platform::WindowEndpoint::Create(kTitle, inbox.Receiver());
    std::filesystem::permissions(Root().parent_path(), std::filesystem::perms(0755));
    HWND window = FindWindowA(nullptr, kTitle);
    const std::string name = platform::WindowSocketName(window);
    pid_t other = ::fork();
    if (other == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        // Straight to our socket with a well-formed request to end the program; the receiver
        // may hang up before the packet is even sent.
        SendRaw(name, platform::EncodeWindowMessage(WM_USER + 1, 0, 0x9ABC));
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(other, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(PostMessageA(window, WM_USER + 1, 0, 0x5678));
    inbox.WaitFor(1);
    ASSERT_EQ(inbox.messages.size(), 1u);
    EXPECT_EQ(inbox.messages[0][2], 0x5678) << "the other account's 0x9ABC never arrived";
}

} // namespace
