/*
 * Spreads numbered jobs over a fixed set of threads that each claim the next unclaimed index from
 * a shared atomic counter.
 */
#include "WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace packsmith {

void run_on_all_cores(std::size_t count, const std::function<void(std::size_t)> &job) {
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr first_error;
    std::mutex error_lock;

    auto work = [&] {
        // The failed flag is checked before each claim, so a job already running when another
        // throws still finishes, but no new index is taken.
        for (std::size_t i; !failed && (i = next++) < count;) {
            try {
                job(i);
            } catch (...) {
                std::lock_guard<std::mutex> hold(error_lock);
                if (!first_error) first_error = std::current_exception();
                failed = true;
            }
        }
    };
    // At least one thread even when hardware_concurrency reports 0, and never more than count; a
    // count of 0 starts no thread.
    std::size_t threads = std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), count);
    std::vector<std::thread> workers;
    for (std::size_t t = 0; t < threads; ++t) workers.emplace_back(work);
    for (std::thread &worker : workers) worker.join();
    if (first_error) std::rethrow_exception(first_error);
}

}  // namespace packsmith
