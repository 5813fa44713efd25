#include "QtUiDispatcher.h"

#include "QtMessageBox.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <chrono>

namespace {
bool on_gui_thread() { return QThread::currentThread() == QCoreApplication::instance()->thread(); }
}  // namespace

QtUiDispatcher::QtUiDispatcher() = default;

QtUiDispatcher::~QtUiDispatcher() {
    // Nobody may stay blocked on a dispatcher that is going away.
    drain();
}

void QtUiDispatcher::schedule_drain() {
    QMetaObject::invokeMethod(QCoreApplication::instance(), [this] { drain(); }, Qt::QueuedConnection);
}

void QtUiDispatcher::run_sync(const std::function<void()> &fn) {
    if (on_gui_thread()) {
        fn();
        return;
    }
    auto task = std::make_shared<Task>();
    task->fn = fn;
    task->waited = true;
    std::unique_lock lock(mutex_);
    queue_.push_back(task);
    changed_.notify_all();
    schedule_drain();
    changed_.wait(lock, [&] { return task->done; });
    if (task->error) std::rethrow_exception(task->error);
}

void QtUiDispatcher::post(std::function<void()> fn) {
    auto task = std::make_shared<Task>();
    task->fn = std::move(fn);
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
    changed_.notify_all();
    schedule_drain();
}

void QtUiDispatcher::drain() {
    // One task at a time, so that a task that opens a modal loop (a message
    // box) lets the tasks behind it run from that loop, in their order.
    while (true) {
        std::shared_ptr<Task> task;
        {
            std::lock_guard lock(mutex_);
            if (queue_.empty()) return;
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        try {
            task->fn();
        } catch (const std::exception &error) {
            // Nobody waits for a posted task: its error is reported like any
            // other error that reaches the top of the event loop.
            if (task->waited)
                task->error = std::current_exception();
            else
                show_exception(error);
        }
        std::lock_guard lock(mutex_);
        task->done = true;
        changed_.notify_all();
    }
}

void QtUiDispatcher::wait_for(platform::TThread &thread) {
    thread.Terminate();
    while (!thread.Finished()) {
        drain();
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::milliseconds(20), [&] { return !queue_.empty(); });
    }
    thread.WaitFor();
}

void wait_for_worker(platform::TThread &thread) {
    if (auto *qt = dynamic_cast<QtUiDispatcher *>(&platform::ui_dispatcher()))
        qt->wait_for(thread);
    else
        thread.WaitFor();
}
