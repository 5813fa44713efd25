#pragma once
// Carries the engine's Synchronize and Queue calls onto Qt's GUI thread.
#include "Platform/Thread.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

class QtUiDispatcher : public platform::UiDispatcher {
public:
    // Create it on the GUI thread once the application object exists.
    QtUiDispatcher();
    ~QtUiDispatcher() override;

    // Blocks the calling worker until the GUI thread has run `fn`; an exception
    // of `fn` is raised again in the worker. On the GUI thread `fn` runs at once.
    void run_sync(const std::function<void()> &fn) override;
    void post(std::function<void()> fn) override;

    // Waits on the GUI thread for `thread` to finish while still running what it
    // hands over: a worker that reports while its owner waits for it would
    // otherwise never finish.
    void wait_for(platform::TThread &thread);

private:
    struct Task {
        std::function<void()> fn;
        bool waited = false;
        bool done = false;
        std::exception_ptr error;
    };
    void drain();
    void schedule_drain();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::shared_ptr<Task>> queue_;
};

// Waits for `thread` through the installed dispatcher when it is a QtUiDispatcher,
// otherwise with the thread's own WaitFor.
void wait_for_worker(platform::TThread &thread);
