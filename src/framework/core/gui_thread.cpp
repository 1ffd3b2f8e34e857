#include "framework/core/gui_thread.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace framework {
namespace {

// Work posted from other threads waits here; the GUI thread is only woken through its loop.
// The hand-over is ours, under a standard mutex, so that the thread sanitizer sees it (Qt's
// own event queue is locked where the sanitizer cannot look).
struct GuiThread {
    std::mutex mutex;
    std::deque<std::function<void()>> queue;
    std::function<void()> wake;
    std::thread::id id;
};

GuiThread& Gui() {
    static GuiThread gui;
    return gui;
}

} // namespace

void InstallGuiThread(std::function<void()> wake) {
    std::lock_guard lock(Gui().mutex);
    Gui().wake = std::move(wake);
    Gui().id = std::this_thread::get_id();
}

void RunPostedGuiWork() {
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard lock(Gui().mutex);
            if (Gui().queue.empty())
                return;
            work = std::move(Gui().queue.front());
            Gui().queue.pop_front();
        }
        work();
    }
}

bool IsGuiThread() {
    std::lock_guard lock(Gui().mutex);
    return !Gui().wake || std::this_thread::get_id() == Gui().id;
}

void PostToGuiThread(std::function<void()> work) {
    std::function<void()> wake;
    {
        std::lock_guard lock(Gui().mutex);
        wake = Gui().wake;
        if (wake)
            Gui().queue.push_back(std::move(work));
    }
    if (!wake) {
        work();
        return;
    }
    wake();
}

void RunOnGuiThread(const std::function<void()>& work) {
    if (IsGuiThread()) {
        work();
        return;
    }
    // The wait is ours rather than Qt's blocking connection, so that both hand-overs between
    // the threads are ones the thread sanitizer can see.
    struct Handover {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
    };
    auto handover = std::make_shared<Handover>();
    PostToGuiThread([handover, &work] {
        work();
        std::lock_guard lock(handover->mutex);
        handover->finished = true;
        handover->done.notify_all();
    });
    std::unique_lock lock(handover->mutex);
    handover->done.wait(lock, [&] { return handover->finished; });
}

} // namespace framework
