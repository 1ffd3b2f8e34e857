/*
 * Posts one message to the window with the given title. The command keeps its arguments as text
 * until Post runs, which parses the three numbers, looks the window up and posts, reporting the
 * first step that fails.
 */
#include "prefixctl/post_command.h"

#include "platform/last_error.h"
#include "platform/messages/window_messages.h"
#include "prefixctl/tool_output.h"

namespace prefixctl {
namespace {

struct PostArgs {
    std::string title, message, wParam, lParam;
};

int Post(const PostArgs& args) {
    // All three numbers are parsed before the lookup, so a bad number is reported even when no
    // such window runs.
    auto message = ParseNumber(args.message);
    auto wParam = ParseNumber(args.wParam);
    auto lParam = ParseNumber(args.lParam);
    if (!message || !wParam || !lParam)
        return ReportError(ERROR_INVALID_PARAMETER,
                           "MESSAGE, WPARAM and LPARAM are numbers, decimal or 0x hex");
    HWND window = FindWindowA(nullptr, args.title.c_str());
    if (!window)
        return ReportError(ERROR_INVALID_WINDOW_HANDLE,
                           "no window titled \"" + args.title + "\" runs");
    if (!PostMessageA(window, static_cast<UINT>(*message), static_cast<WPARAM>(*wParam),
                      static_cast<LPARAM>(*lParam)))
        return ReportError(GetLastError());
    return 0;
}

} // namespace

void AddPostCommand(CLI::App& app, int& exitCode) {
    // The callback's copy of the pointer keeps the parsed text alive after this function returns.
    auto args = std::make_shared<PostArgs>();
    auto* post = app.add_subcommand("post", "post a message to the window with that exact title");
    post->add_option("TITLE", args->title)->required();
    post->add_option("MESSAGE", args->message)->required();
    post->add_option("WPARAM", args->wParam)->required();
    post->add_option("LPARAM", args->lParam)->required();
    post->callback([args, &exitCode] { exitCode = Post(*args); });
}

} // namespace prefixctl
