/*
 * Tests windows that are found by title and receive messages over Unix sockets. Creating an
 * endpoint claims a title and opens a socket in a private folder, FindWindowA turns the title into
 * a handle, and PostMessageA sends one encoded packet that the endpoint's thread passes to a
 * receiver. Inbox is such a receiver, filled on that thread and waited on by the test. The fixture
 * points XDG_RUNTIME_DIR at a folder of its own, and forked children play a killed program or
 * another account.
 */
#include "platform/messages/window_messages.h"
#include "support/machine_folder_fixture.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace {

constexpr const char* kTitle = "Talvo - VNL4420/4410 Gigabit Ethernet Diagnostic Program";

// Collects what an endpoint delivers. The receiver keeps a pointer to this object, so the tests
// declare the inbox before the endpoint: locals are destroyed in reverse order, and the endpoint
// goes first.
struct Inbox {
    std::mutex mutex;
    std::condition_variable arrived;
    // Each entry holds message, wParam and lParam in that order, widened to 64 bits so that one
    // array type fits them.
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
        // The condition is tested before sleeping, so a message that came before the call is not
        // missed. There is no timeout: if fewer than count messages arrive, the test stays here.
        std::unique_lock lock(mutex);
        arrived.wait(lock, [&] { return messages.size() >= count; });
        return messages.size();
    }
};

sockaddr_un AddressOf(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies at most one byte less than the field holds, so the zeroed last byte still ends the
    // path; a longer path is cut short.
    std::memcpy(address.sun_path, path.data(), std::min(path.size(), sizeof address.sun_path - 1));
    return address;
}

// Connects to a window's socket as a bare peer and sends bytes as one packet.
bool SendRaw(const std::string& path, const std::string& bytes) {
    // SOCK_SEQPACKET keeps packet boundaries, so the receiver sees these bytes as one message and
    // not as part of a stream.
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un address = AddressOf(path);
    // A failed connect skips the send. MSG_NOSIGNAL turns a peer that hung up into a false result
    // instead of a SIGPIPE that would end the test program. True means the packet was handed over,
    // not that the window accepted it.
    bool sent =
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    ::close(fd);
    return sent;
}

// Uses lstat, so a link is reported itself and not its target. A path that cannot be read gives 0.
mode_t ModeOf(const std::filesystem::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Each test has its own runtime folder, as a desktop session gives each account one.
class WindowMessagesTest : public testsupport::MachineFolderTest {
protected:
    void SetUp() override {
        // The value is copied because the setenv below may invalidate the pointer from getenv.
        if (const char* old = std::getenv("XDG_RUNTIME_DIR"))
            m_oldRuntime = old;
        std::filesystem::create_directory(Runtime());
        // The mode of a new folder depends on the umask, so it is set to 0700 outright.
        std::filesystem::permissions(Runtime(), std::filesystem::perms::owner_all);
        ::setenv("XDG_RUNTIME_DIR", Runtime().c_str(), 1);
    }
    void TearDown() override {
        // An empty optional means the variable was not set, which differs from set but empty, so
        // it is removed and not blanked.
        if (m_oldRuntime)
            ::setenv("XDG_RUNTIME_DIR", m_oldRuntime->c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
    }
    std::filesystem::path Runtime() const { return Root().parent_path() / "runtime"; }

private:
    std::optional<std::string> m_oldRuntime;
};

TEST_F(WindowMessagesTest, APostedMessageReachesTheWindowWithThatExactTitle) {
    EXPECT_EQ(FindWindowA(nullptr, kTitle), nullptr);
    Inbox inbox;
    auto endpoint = platform::WindowEndpoint::Create(kTitle, inbox.Receiver());
    ASSERT_NE(endpoint, nullptr);
    // The start of a title is no match; the lookup compares the whole text.
    EXPECT_EQ(FindWindowA(nullptr, "Talvo - VNL4420/4410"), nullptr);
    HWND window = FindWindowA(nullptr, kTitle);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(PostMessageA(window, WM_USER + 1, 0, 0x5678));
    inbox.WaitFor(1);
    // WM_USER is 0x400, so WM_USER + 1 arrives as 0x401.
    EXPECT_EQ(inbox.messages[0], (std::array<std::int64_t, 3>{0x401, 0, 0x5678}));
    EXPECT_EQ(platform::WindowEndpoint::Create(kTitle, inbox.Receiver()), nullptr)
        << "one window per title";
    // The path is fetched while the window lives, since the handle is of no use for that after the
    // reset.
    const std::string socket = platform::WindowSocketPath(window);
    endpoint.reset();
    EXPECT_FALSE(std::filesystem::exists(socket));
    EXPECT_FALSE(std::filesystem::exists(socket + ".lock")) << "an ended window leaves nothing";
}

TEST_F(WindowMessagesTest, MalformedMessagesAreDroppedAndTheNextOneStillArrives) {
    Inbox inbox;
    auto endpoint = platform::WindowEndpoint::Create(kTitle, inbox.Receiver());
    HWND window = FindWindowA(nullptr, kTitle);
    ASSERT_NE(window, nullptr);
    const std::string good = platform::EncodeWindowMessage(WM_USER + 1, 0, 0x5678);
    // The junk is, in turn, too short, far too long, a good message with bytes after it, and the
    // right length with nothing but zeros. SendRaw still succeeds for each, because the rejection
    // happens on the receiving side.
    for (const std::string& junk : {std::string("abc"), std::string(4096, 'Z'), good + "tail",
                                    std::string(good.size(), '\0')})
        EXPECT_TRUE(SendRaw(platform::WindowSocketPath(window), junk));
    // The good message is posted last, so junk passed on before it would raise the count above 1.
    EXPECT_TRUE(PostMessageA(window, WM_USER + 1, 0, 0x1234));
    inbox.WaitFor(1);
    EXPECT_EQ(inbox.messages.size(), 1u);
}

TEST_F(WindowMessagesTest, AKilledProgramLeavesNoWindowBehind) {
    // The child writes one byte once its window exists, and the parent's read blocks until then,
    // so the lookup cannot run too early.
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
    // SIGKILL lets no destructor run, so the child never removes its socket file. A leftover file
    // must count neither as a window here nor as a claim on the title below.
    EXPECT_EQ(FindWindowA(nullptr, kTitle), nullptr);
    ::close(ready[0]);
    ::close(ready[1]);
    std::string why;
    auto next = platform::WindowEndpoint::Create(
        kTitle, [](UINT, WPARAM, LPARAM) {}, &why);
    EXPECT_NE(next, nullptr) << "the killed program's socket file does not hold the title: " << why;
    EXPECT_NE(FindWindowA(nullptr, kTitle), nullptr);
}

TEST_F(WindowMessagesTest, SocketsLiveInAFolderOnlyThisAccountCanEnter) {
    // Without a runtime folder, one in the account's own state folder: nobody else can make it
    // first, as anybody could in the shared temporary folder.
    const auto state = Root().parent_path() / "state";
    const char* oldState = std::getenv("XDG_STATE_HOME");
    const std::string savedState = oldState ? oldState : "";
    ::setenv("XDG_STATE_HOME", state.c_str(), 1);
    // The order matters: the second pass removes the variable that the first one needs, and
    // TearDown puts it back.
    for (bool runtimeSet : {true, false}) {
        if (!runtimeSet)
            ::unsetenv("XDG_RUNTIME_DIR");
        auto endpoint = platform::WindowEndpoint::Create(kTitle, [](UINT, WPARAM, LPARAM) {});
        ASSERT_NE(endpoint, nullptr);
        const std::filesystem::path socket =
            platform::WindowSocketPath(FindWindowA(nullptr, kTitle));
        struct stat folder {};
        ASSERT_EQ(::lstat(socket.parent_path().c_str(), &folder), 0) << socket;
        EXPECT_TRUE(S_ISDIR(folder.st_mode));
        // Exactly 0700 is expected: wider lets others in, narrower would lock out the owner.
        EXPECT_EQ(folder.st_mode & 0777, 0700u) << socket;
        EXPECT_EQ(folder.st_uid, ::getuid());
        EXPECT_EQ(socket.parent_path(),
                  runtimeSet ? Runtime() / "probix4420" : state / "probix4420" / "windows");
        endpoint.reset();
        EXPECT_FALSE(std::filesystem::exists(socket)) << "a closed window leaves no socket";
    }
    // The state path is two levels deeper than the state folder, so the level in between is
    // checked on its own.
    EXPECT_EQ(ModeOf(state / "probix4420"), 0700u) << "a folder made on the way is private too";
    oldState ? ::setenv("XDG_STATE_HOME", savedState.c_str(), 1) : ::unsetenv("XDG_STATE_HOME");
}

TEST_F(WindowMessagesTest, AFolderOthersCouldUseIsRefusedWithTheReason) {
    const std::filesystem::path folder = Runtime() / "probix4420";
    // make puts an obstacle where the socket folder belongs, and says is a part of the reason that
    // must come back.
    struct Case {
        const char* name;
        std::function<void()> make;
        const char* says;
    };
    // The mode 777 is set in a second step because the umask would trim it at creation. The link
    // points to an ordinary folder, so what is refused is the link itself.
    const Case cases[] = {
        {"open to others",
         [&] {
             std::filesystem::create_directory(folder);
             std::filesystem::permissions(folder, std::filesystem::perms(0777));
         },
         "open to other accounts (mode 777)"},
        {"a symbolic link",
         [&] {
             std::filesystem::create_directory(Runtime() / "elsewhere");
             std::filesystem::create_directory_symlink(Runtime() / "elsewhere", folder);
         },
         "is a symbolic link, not a folder"},
        {"a file", [&] { std::ofstream(folder) << "x"; }, "is not a folder"},
    };
    for (const Case& c : cases) {
        // Clears the previous obstacle, so that each case meets just its own.
        std::filesystem::remove_all(Runtime());
        std::filesystem::create_directory(Runtime());
        c.make();
        std::string why;
        EXPECT_EQ(platform::WindowEndpoint::Create(
                      kTitle, [](UINT, WPARAM, LPARAM) {}, &why),
                  nullptr)
            << c.name;
        EXPECT_NE(why.find(c.says), std::string::npos) << c.name << ": " << why;
        EXPECT_NE(why.find(folder.string()), std::string::npos) << c.name << ": " << why;
    }
}

TEST_F(WindowMessagesTest, AnotherAccountCannotTakeTheNameFirst) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another account";
    // Opens the folders above to others, so that what stops the other account is the socket
    // folder's own mode and not a closed parent.
    std::filesystem::permissions(Root().parent_path(), std::filesystem::perms(0755));
    std::filesystem::permissions(Runtime(), std::filesystem::perms(0755));
    std::string path;
    {
        // The endpoint ends with this block, leaving its folder in place and the socket name free
        // to be taken.
        auto first = platform::WindowEndpoint::Create(kTitle, [](UINT, WPARAM, LPARAM) {});
        path = platform::WindowSocketPath(FindWindowA(nullptr, kTitle));
    }
    pid_t other = ::fork();
    if (other == 0) {
        // The group goes first, because a process that has given up root may no longer change it.
        // Exit status 3 tells a failed switch apart from 1, a successful bind.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
        sockaddr_un address = AddressOf(path);
        bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     ::listen(fd, 1) == 0;
        ::_exit(bound ? 1 : 0);
    }
    int status = 0;
    ::waitpid(other, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the other account bound " << path;
    std::string why;
    auto window = platform::WindowEndpoint::Create(
        kTitle, [](UINT, WPARAM, LPARAM) {}, &why);
    EXPECT_NE(window, nullptr) << why;
}

TEST(WindowMessageDecoding, OnlyExactlyOneWellFormedMessageDecodes) {
    // A negative lParam shows that the sign survives encoding and decoding.
    const std::string good = platform::EncodeWindowMessage(WM_USER + 2, 7, -5);
    auto decoded = platform::DecodeWindowMessage(good);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->message, WM_USER + 2u);
    EXPECT_EQ(decoded->wParam, 7u);
    EXPECT_EQ(decoded->lParam, -5);
    std::string badMagic = good;
    // Flipping one bit of the first byte keeps the length right, so only the check of the content
    // can refuse it.
    badMagic[0] ^= 1;
    for (const std::string& junk : {std::string(), good.substr(1), good + "x", badMagic})
        EXPECT_FALSE(platform::DecodeWindowMessage(junk)) << junk.size();
}

TEST_F(WindowMessagesTest, AnotherAccountCannotPost) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another account";
    Inbox inbox;
    auto endpoint = platform::WindowEndpoint::Create(kTitle, inbox.Receiver());
    std::filesystem::permissions(Root().parent_path(), std::filesystem::perms(0755));
    std::filesystem::permissions(Runtime(), std::filesystem::perms(0755));
    HWND window = FindWindowA(nullptr, kTitle);
    const std::string name = platform::WindowSocketPath(window);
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
    // Posted after the other account has finished, so had its message been let in, it would be
    // expected first in the inbox.
    EXPECT_TRUE(PostMessageA(window, WM_USER + 1, 0, 0x5678));
    inbox.WaitFor(1);
    ASSERT_EQ(inbox.messages.size(), 1u);
    EXPECT_EQ(inbox.messages[0][2], 0x5678) << "the other account's 0x9ABC never arrived";
}

} // namespace
