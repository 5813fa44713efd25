#pragma once
// A one-line progress display on stderr for long publishes; silent when stderr is
// not a terminal, so logs and scripts get only the summary. Progress counts the
// bytes read, not the files finished, so one big file moves it steadily.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

namespace packsmith {

struct ProgressFigures {
    std::size_t files_done = 0, files = 0;
    std::uint64_t bytes_done = 0, bytes = 0;
    double seconds = 0;  // since the start
};

// "3/10 files, 12.0 of 40.0 MB (30%), 6.0 MB/s, 0:05 left"; the rate and the
// time left read "-" until there is something to go on.
std::string progress_text(const ProgressFigures &figures);

class Progress {
public:
    // `wanted`: shown at all (still only on a terminal).
    Progress(std::size_t files, std::uint64_t bytes, bool wanted);
    ~Progress();
    Progress(const Progress &) = delete;
    Progress &operator=(const Progress &) = delete;

    // Both safe to call from several threads.
    void bytes_read(std::uint64_t bytes);
    void file_done();

private:
    void draw_now_and_then();
    void draw();

    const bool shown_;
    const std::chrono::steady_clock::time_point start_;
    ProgressFigures figures_;
    std::chrono::steady_clock::time_point last_draw_{};
    std::mutex lock_;
};

}  // namespace packsmith
