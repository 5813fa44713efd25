#pragma once
// Runs jobs 0..count-1 on one thread per logical processor.
#include <cstddef>
#include <functional>

namespace packsmith {

// Returns when every job has run. When a job throws, the jobs not yet started
// are dropped and the first exception is thrown again here.
void run_on_all_cores(std::size_t count, const std::function<void(std::size_t)> &job);

}  // namespace packsmith
