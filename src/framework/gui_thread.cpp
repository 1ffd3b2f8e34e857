#include "framework/gui_thread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

namespace framework {

bool IsGuiThread() {
    auto* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

namespace {

// Work posted from other threads waits here; the GUI thread is only woken through Qt. The hand-
// over is ours, under a standard mutex, so that the thread sanitizer sees it (Qt's own event
// queue is locked where the sanitizer cannot look).
struct PostedWork {
    std::mutex mutex;
    std::deque<std::function<void()>> queue;
};

PostedWork& Posted() {
    static PostedWork posted;
    return posted;
}

void RunPostedWork() {
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard lock(Posted().mutex);
            if (Posted().queue.empty())
                return;
            work = std::move(Posted().queue.front());
            Posted().queue.pop_front();
        }
        work();
    }
}

} // namespace

void PostToGuiThread(std::function<void()> work) {
    auto* app = QCoreApplication::instance();
    if (!app) {
        work();
        return;
    }
    {
        std::lock_guard lock(Posted().mutex);
        Posted().queue.push_back(std::move(work));
    }
    QMetaObject::invokeMethod(app, &RunPostedWork, Qt::QueuedConnection);
}

void RunOnGuiThread(const std::function<void()>& work) {
    if (IsGuiThread()) {
        work();
        return;
    }
    // The work goes through the posted queue and the wait is ours rather than Qt's blocking
    // connection, so that both hand-overs between the threads are ones the thread sanitizer
    // can see.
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
