#pragma once
// A worker thread in the style of the component library the launcher was
// designed for: Execute runs on the thread, Synchronize and Queue carry work
// onto the user-interface thread through an installable dispatcher.
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace platform {

class UiDispatcher {
public:
    virtual ~UiDispatcher() = default;
    // Runs `fn` on the user-interface thread and returns when it has run.
    virtual void run_sync(const std::function<void()> &fn) = 0;
    // Posts `fn` to the user-interface thread without waiting.
    virtual void post(std::function<void()> fn) = 0;
};

// Default dispatcher for programs without an event loop: the calls run on the
// calling thread, one at a time, so the "UI" side is still never entered twice.
class InlineDispatcher : public UiDispatcher {
public:
    void run_sync(const std::function<void()> &fn) override;
    void post(std::function<void()> fn) override;

private:
    std::recursive_mutex mutex_;
};

// Installs the dispatcher (nullptr restores the inline one); returns the previous one.
UiDispatcher *set_ui_dispatcher(UiDispatcher *dispatcher);
UiDispatcher &ui_dispatcher();

class TThread {
public:
    explicit TThread(bool CreateSuspended);
    virtual ~TThread();  // asks a running thread to stop and waits for it
    TThread(const TThread &) = delete;
    TThread &operator=(const TThread &) = delete;

    void Start();
    void WaitFor();
    void Terminate() { terminated_ = true; }
    bool Terminated() const { return terminated_; }
    bool Finished() const { return finished_; }

    static void Synchronize(const std::function<void()> &fn) { ui_dispatcher().run_sync(fn); }

    // Runs on the user-interface thread once Execute has returned, before the
    // thread counts as finished. Set it before Start.
    std::function<void()> OnTerminate;
    static void Queue(std::function<void()> fn) { ui_dispatcher().post(std::move(fn)); }

protected:
    virtual void Execute() = 0;
    // Subclasses whose constructor must finish before the thread runs start it
    // themselves at the end of their constructor.
    void StartIfNotSuspended();

private:
    bool suspended_;
    std::atomic<bool> terminated_{false};
    std::atomic<bool> finished_{false};
    std::thread thread_;
};

class TMutex {
public:
    void Acquire() { mutex_.lock(); }
    void Release() { mutex_.unlock(); }

private:
    std::mutex mutex_;
};

}  // namespace platform
