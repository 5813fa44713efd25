/*
 * Runs a TThread's Execute on a std::thread, then hands OnTerminate to the installed dispatcher
 * before marking the thread finished. InlineDispatcher runs both posted and synchronous work at
 * once under one recursive lock.
 */
#include "Thread.h"

namespace platform {

void InlineDispatcher::run_sync(const std::function<void()> &fn) {
    // The lock is recursive, so work that calls Synchronize again does not deadlock.
    std::lock_guard lock(mutex_);
    fn();
}

void InlineDispatcher::post(std::function<void()> fn) {
    std::lock_guard lock(mutex_);
    fn();
}

namespace {
InlineDispatcher inline_dispatcher;
std::atomic<UiDispatcher *> installed{&inline_dispatcher};
}  // namespace

UiDispatcher *set_ui_dispatcher(UiDispatcher *dispatcher) {
    return installed.exchange(dispatcher ? dispatcher : &inline_dispatcher);
}

UiDispatcher &ui_dispatcher() { return *installed.load(); }

TThread::TThread(bool CreateSuspended) : suspended_(CreateSuspended) {}

TThread::~TThread() {
    Terminate();
    WaitFor();
}

void TThread::Start() {
    if (thread_.joinable() || finished_) return;
    thread_ = std::thread([this] {
        Execute();
        if (OnTerminate) Synchronize(OnTerminate);
        finished_ = true;
    });
}

void TThread::StartIfNotSuspended() {
    if (!suspended_) Start();
}

void TThread::WaitFor() {
    // A thread cannot join itself, so WaitFor called from Execute returns at once.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

}  // namespace platform
