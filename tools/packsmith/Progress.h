#pragma once
// A one-line progress display on stderr for long publishes; silent when stderr is
// not a terminal, so logs and scripts get only the summary.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>

class Progress {
public:
    Progress(std::size_t files, std::uint64_t bytes);
    ~Progress();
    Progress(const Progress &) = delete;
    Progress &operator=(const Progress &) = delete;

    // Safe to call from several threads.
    void file_done(std::uint64_t bytes);

private:
    void draw();

    const bool shown_;
    const std::size_t files_;
    const std::uint64_t bytes_;
    std::size_t files_done_ = 0;
    std::uint64_t bytes_done_ = 0;
    std::chrono::steady_clock::time_point last_draw_{};
    std::mutex lock_;
};
