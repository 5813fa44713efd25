#pragma once
// The server's connections each get a thread of their own, up to a bound, so
// that a few clients that take their time (or never finish their request) do
// not hold back the others the way a small fixed pool does.
#include <httplib.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace packsmith {

class ConnectionThreads : public httplib::TaskQueue {
public:
    explicit ConnectionThreads(std::size_t most) : most_(most) {}
    ~ConnectionThreads() override;
    void enqueue(std::function<void()> task) override;
    void shutdown() override;

private:
    void work();

    const std::size_t most_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    std::vector<std::thread> threads_;
    std::size_t idle_ = 0;
    bool stopping_ = false;
};

}  // namespace packsmith
